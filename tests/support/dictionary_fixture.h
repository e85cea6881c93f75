#pragma once
// Small dictionary files and a scripted user for the dictionary tests.

#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/user_port.h"
#include "dictionary/address_order.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "text/text.h"

namespace kirimo::test {

// A prepared index's bytes with the 32-bit number at `at` set to `value` and the checksum of its
// head and arrays made to hold again, as a file written by other code would be.
inline std::string PreparedIndexChanged(std::string file, std::size_t at, std::int32_t value) {
  std::memcpy(file.data() + at, &value, 4);
  std::uint64_t compactAt = 0;
  std::memcpy(&compactAt, file.data() + 32, 8);
  auto* p = reinterpret_cast<const unsigned char*>(file.data());
  const std::uint64_t sum = ContentChecksum(p, 48) ^ std::rotl(ContentChecksum(p + 64, compactAt - 64), 17);
  std::memcpy(file.data() + 48, &sum, 8);
  return file;
}

// A fresh directory under the system temp dir, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kirimo-dict-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // The directory as the program keeps it: UTF-16, ending in the separator.
  std::u16string dir() const { return FromPath(path_) + u"/"; }
  std::filesystem::path operator/(std::u16string_view name) const { return path_ / ToPath(name); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline AddressEntry Entry(std::int32_t code7, std::int16_t pref, std::u16string address, std::u16string note = {},
                          std::int32_t code5 = -1) {
  AddressEntry e;
  e.code7 = code7;
  e.code5 = code5 < 0 ? code7 / 100 : code5;
  e.prefCode = pref;
  e.address = address;
  e.matchKey = address;
  e.note = std::move(note);
  return e;
}

// Writes a plain database file holding the table with `records` (and the listed indexes).
inline void MakeDatabase(const std::filesystem::path& file, const std::vector<StoredRecord>& records,
                         const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE \"郵便番号辞書\" (\"郵便番号７\" INTEGER NOT NULL, \"郵便番号５\" INTEGER NOT NULL,"
               " \"県コード\" INTEGER NOT NULL, \"住所\" TEXT NOT NULL, \"備考\" TEXT); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"郵便番号辞書\" VALUES (?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
  for (const auto& r : records) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, r.code7);
    sqlite3_bind_int64(st, 2, r.code5);
    sqlite3_bind_int64(st, 3, r.prefCode);
    std::string a = ToUtf8(r.address);
    sqlite3_bind_text(st, 4, a.c_str(), -1, SQLITE_TRANSIENT);
    if (r.note) {
      std::string n = ToUtf8(*r.note);
      sqlite3_bind_text(st, 5, n.c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(st, 5);
    }
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  for (const auto& [name, column] : indexes) {
    std::string sql = "CREATE INDEX \"" + name + "\" ON \"郵便番号辞書\"(\"" + column + "\")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

inline std::vector<StoredRecord> Encode(const std::vector<AddressEntry>& entries) {
  Random random;
  std::vector<StoredRecord> out;
  for (const auto& e : entries) out.push_back(EncodeEntry(e, random));
  return out;
}

// One entry (千代田区千代田, 100-0001) stored as `dir` + YUBINDIC.DAT, as a start finds it, with
// its indexes or without. Returns "" or an error text.
inline std::u16string WriteOneEntryDictionary(std::u16string_view dir, bool withIndexes) {
  AddressEntry e;
  e.code7 = 1000001;
  e.code5 = 100;
  e.prefCode = 13;
  e.address = u"千代田区千代田";
  e.matchKey = e.address;
  UnwatchedProgress quiet;
  return WriteStoredDictionary({e}, dir, withIndexes, quiet);
}

}  // namespace kirimo::test
