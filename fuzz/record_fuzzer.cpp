// A dictionary row whose columns hold anything SQLite can store (any integer, a real, a text
// that is not UTF-8, a blob, null): decoding either gives an entry or refuses the record with
// a message naming the file, and never crashes.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "text/text.h"

namespace {

using namespace kirimo;

void Check(bool ok) {
  if (!ok) std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::int64_t Integer() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
    return static_cast<std::int64_t>(v);
  }
  std::string Bytes() {
    const std::size_t n = std::min<std::size_t>(Byte(), static_cast<std::size_t>(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// A dictionary file with the five columns and the address index, built once per process.
struct Scratch {
  std::filesystem::path dir;
  sqlite3* writer = nullptr;
  sqlite3_stmt* insert = nullptr;
  Dictionary dictionary;

  Scratch() {
    char pattern[] = "/dev/shm/kirimo-record-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr);
    dir = pattern;
    const std::string file = (dir / "YUBINDIC.MDB").string();
    Check(sqlite3_open(file.c_str(), &writer) == SQLITE_OK);
    // Scratch data: one row rewritten per input, never worth a disk flush.
    Check(sqlite3_exec(writer, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr) ==
          SQLITE_OK);
    const std::string table = ToUtf8(kDictionaryTable);
    const std::string schema = "CREATE TABLE \"" + table + "\"(\"" + ToUtf8(kColumnCode7) + "\", \"" +
                               ToUtf8(kColumnCode5) + "\", \"" + ToUtf8(kColumnPrefCode) + "\", \"" +
                               ToUtf8(kColumnAddress) + "\", \"" + ToUtf8(kColumnNote) + "\");" +
                               "CREATE INDEX \"" + ToUtf8(kIndexByAddress) + "\" ON \"" + table + "\"(\"" +
                               ToUtf8(kColumnAddress) + "\");" + "CREATE INDEX \"" + ToUtf8(kIndexByCode) +
                               "\" ON \"" + table + "\"(\"" + ToUtf8(kColumnCode7) + "\");";
    Check(sqlite3_exec(writer, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
    const std::string sql = "INSERT INTO \"" + table + "\" VALUES (?1, ?2, ?3, ?4, ?5)";
    Check(sqlite3_prepare_v2(writer, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK);
    Check(dictionary.OpenDictionary(FromPath(dir) + kDirSeparator, false).empty());
  }
  ~Scratch() {
    dictionary.CloseDictionary();
    sqlite3_finalize(insert);
    sqlite3_close(writer);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BindAny(sqlite3_stmt* stmt, int pos, Input& in) {
  switch (in.Byte() % 6) {
    case 0: sqlite3_bind_null(stmt, pos); break;
    case 1: sqlite3_bind_int64(stmt, pos, in.Integer()); break;
    case 2: {
      double d;
      const std::int64_t bits = in.Integer();
      std::memcpy(&d, &bits, sizeof d);
      sqlite3_bind_double(stmt, pos, d);
      break;
    }
    case 3: {  // bytes stored as text, valid UTF-8 or not
      const std::string s = in.Bytes();
      sqlite3_bind_text(stmt, pos, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case 4: {
      const std::string s = in.Bytes();
      sqlite3_bind_blob(stmt, pos, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    default: sqlite3_bind_int64(stmt, pos, static_cast<std::int8_t>(in.Byte()) * 1000003LL); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  Input in(data, size);

  // The decoding itself over arbitrary stored numbers and texts.
  {
    StoredRecord r;
    r.code7 = static_cast<std::int32_t>(in.Integer());
    r.code5 = static_cast<std::int32_t>(in.Integer());
    r.prefCode = static_cast<std::int16_t>(in.Integer());
    r.address = FromUtf8(in.Bytes());
    if (in.Byte() & 1) r.note = FromUtf8(in.Bytes());
    Random random;
    const AddressEntry e = DecodeRecord(r, random);
    Check(e.matchKey == Trim(r.address));
  }

  // The same through the table: one row of arbitrary column values.
  Check(sqlite3_exec(scratch.writer, "DELETE FROM \"郵便番号辞書\"", nullptr, nullptr, nullptr) == SQLITE_OK);
  sqlite3_reset(scratch.insert);
  for (int column = 1; column <= 5; ++column) BindAny(scratch.insert, column, in);
  Check(sqlite3_step(scratch.insert) == SQLITE_DONE);

  Dictionary& d = scratch.dictionary;
  try {
    Recordset& rs = d.OpenRecordset(kIndexByAddress);
    rs.MoveFirst();
    Check(rs.HasCurrent());
    d.DecodeEntry();
  } catch (const DictionaryError& e) {
    Check(e.Message().find(u"YUBINDIC.MDB") != std::u16string::npos);
  }
  d.CloseRecordset();
  return 0;
}
