/*
 * Reads the postal-code dictionary's SQLite table and turns its stored records into address
 * entries and back. A stored record keeps code7 masked and byte-swapped, code5 as its difference
 * from code7/100, the prefecture code XORed with a byte drawn from a Random reseeded by code7, and
 * the match key as the address, with a differing shown address folded into the note as
 * "@address@note". Dictionary opens the working file shared or exclusive, opens it read-only, or
 * maps the stored file privately and undoes its scrambled head before SQLite reads it in place.
 * Every open ends in CheckTable, whose column positions ReadStoredRecord then reads by. Open
 * failures come back as message text; read failures throw DictionaryError.
 */
#include "dictionary/dictionary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "app/constants.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Fixed with the file format: changing it makes every existing dictionary unreadable.
constexpr std::uint32_t kCode7Mask = 0x6B3D;

// Swaps the two low bytes and keeps the high 16 bits, so applying it twice gives back the value
// and both directions use it: 0x00123456 becomes 0x00125634.
std::int32_t SwapLowBytes(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  u = (u & 0xFFFF0000u) | ((u & 0x00FFu) << 8) | ((u & 0xFF00u) >> 8);
  return static_cast<std::int32_t>(u);
}

}  // namespace

DictionaryError::DictionaryError(const std::u16string& message)
    : DbError(ToUtf8(message)), message_(message) {}

DictionaryError DictionaryFailure(std::u16string_view head, const std::filesystem::path& file, const DbError& e) {
  return DictionaryError(std::u16string(head) + FromPath(file) + std::u16string(kCRLF) + FromUtf8(e.what()));
}

// Only code7's low byte matters: code7 1000001 (0xF4241) has low byte 0x41, so the seed is ~65 =
// -66. Encoding and decoding both pass the decoded code7, so both draw after the same reseed.
int PrefKeyByte(std::int32_t code7, Random& random) {
  // ~(Code7 AND 255) lies between -256 and -1.
  random.Reseed(~(code7 & 255));
  return static_cast<int>(random.Next() * 256.0);
}

// Undoes EncodeEntry in reverse order: mask out, then swap. code5 adds back code7/100; with code7
// 1000001 and stored code5 50 it is 10000 + 50 = 10050.
AddressEntry DecodeRecord(const StoredRecord& record, Random& random) {
  AddressEntry e;
  e.code7 = SwapLowBytes(static_cast<std::int32_t>(static_cast<std::uint32_t>(record.code7) ^ kCode7Mask));
  e.code5 = static_cast<std::int32_t>(static_cast<std::int64_t>(record.code5) + e.code7 / 100);
  e.prefCode = static_cast<std::int16_t>(record.prefCode ^ PrefKeyByte(e.code7, random));
  e.address = Trim(record.address);
  // The match key is always the trimmed stored address; a folded note replaces only the shown
  // address.
  e.matchKey = e.address;
  if (record.note && !record.note->empty()) {
    std::u16string n = Trim(*record.note);
    // A trimmed note not starting with '@' is an ordinary note; "@Main St@rear" gives address
    // "Main St" and note "rear".
    if (n.empty() || n.front() != u'@') {
      e.note = std::move(n);
    } else {
      std::size_t p = n.find(u'@', 1);
      if (p == std::u16string::npos) {
        // Never written by this program; take the rest as the address.
        e.address = n.substr(1);
      } else {
        e.address = n.substr(1, p - 1);
        e.note = n.substr(p + 1);
      }
    }
  }
  return e;
}

// The address column always stores matchKey. The shown address goes into the note when it differs,
// or when a plain note starting with '@' would otherwise decode as folded. Address "A", matchKey
// "B" and an empty note store "@A@", which decodes to address "A" and an empty note.
StoredRecord EncodeEntry(const AddressEntry& entry, Random& random) {
  StoredRecord r;
  r.code7 = static_cast<std::int32_t>(static_cast<std::uint32_t>(SwapLowBytes(entry.code7)) ^ kCode7Mask);
  r.code5 = entry.code5 - entry.code7 / 100;
  r.prefCode = static_cast<std::int16_t>(entry.prefCode ^ PrefKeyByte(entry.code7, random));
  r.address = entry.matchKey;
  bool noteLooksFolded = !entry.note.empty() && entry.note.front() == u'@';
  if (entry.address != entry.matchKey || noteLooksFolded) {
    r.note = u"@" + entry.address + u"@" + entry.note;
  } else if (!entry.note.empty()) {
    r.note = entry.note;
  }
  return r;
}

// ---- Dictionary ------------------------------------------------------------------------

Dictionary::~Dictionary() { CloseDictionary(); }

std::filesystem::path Dictionary::FilePath() const {
  return db_ ? db_->Path() : ToPath(dir_ + std::u16string(kWorkingFileName));
}

// Throws DictionaryError, not a plain DbError, so IndexCount's first catch passes it on unchanged.
Database& Dictionary::Db() {
  if (!db_) throw DictionaryError(u"郵便番号辞書が開かれていません");
  return *db_;
}

// Whatever was open is closed first, so a failed open leaves no database. An empty result means
// success; served_ is set only once the table check passes.
std::u16string Dictionary::OpenDictionary(std::u16string_view dir, bool exclusive) {
  CloseDictionary();
  dir_ = dir;
  const std::filesystem::path path = FilePath();
  const std::u16string head = u"郵便番号辞書を開けません: " + FromPath(path) + std::u16string(kCRLF);
  try {
    db_ = Database::Open(path, exclusive);
  } catch (const DbError& e) {
    CloseDictionary();
    return head + FromUtf8(e.what());
  }
  std::u16string failure = CheckTable(head);
  if (failure.empty()) served_ = true;
  return failure;
}

std::u16string Dictionary::OpenDictionaryReadOnly(std::u16string_view dir) {
  CloseDictionary();
  dir_ = dir;
  const std::filesystem::path working = ToPath(dir_ + std::u16string(kWorkingFileName));
  const std::filesystem::path stored = ToPath(dir_ + std::u16string(kStoredFileName));
  std::error_code ec;
  // A present working file is opened read-only in place; only a missing one sends the read to the
  // stored file's private mapping.
  const bool inPlace = std::filesystem::exists(working, ec);
  const std::filesystem::path path = inPlace ? working : stored;
  const std::u16string head = u"郵便番号辞書を開けません: " + FromPath(path) + std::u16string(kCRLF);
  try {
    if (inPlace) {
      db_ = Database::OpenReadOnly(path);
    } else {
      // Mapped privately rather than read: SQLite reads only the pages it needs, and restoring
      // the head changes the program's copy of one page, never the file.
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return head + (errno == EACCES ? u"読み込めません（アクセス権がありません）" : u"ファイルがありません");
      struct stat st {};
      const bool statOk = ::fstat(fd, &st) == 0;
      const auto size = statOk ? static_cast<std::size_t>(st.st_size) : 0;
      // The mapping is made only when fstat succeeded and the file holds at least
      // kScrambledHeadBytes. The descriptor is closed at once because the mapping outlives it; the
      // error text is then chosen in the same order as the conditions.
      void* map = statOk && size >= kScrambledHeadBytes
                      ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0)
                      : MAP_FAILED;
      ::close(fd);
      if (!statOk) return head + u"読み込めません";
      if (size < kScrambledHeadBytes) return head + u"郵便番号辞書ではありません";
      if (map == MAP_FAILED) return head + u"読み込めません";
      // The unmapping runs when the last owner lets go, which the Database does only after SQLite
      // has closed.
      std::shared_ptr<void> mapping(map, [size](void* p) { ::munmap(p, size); });
      auto* bytes = static_cast<unsigned char*>(map);
      // The head becomes the program's own copy in any case: a start-up of the window program
      // restoring or scrambling the file's head meanwhile must not change what SQLite reads.
      volatile unsigned char* first = bytes;
      // A volatile store cannot be dropped, so the first page is copied here, before memcmp reads
      // it.
      first[0] = first[0];
      // A file renamed but never scrambled is used as it is, as a start-up would.
      if (std::memcmp(bytes, "SQLite format 3", 16) != 0) {
        const std::vector<std::uint16_t> stream = ScrambleStream();
        for (std::size_t i = 0; i < stream.size(); ++i) {
          // Each stream unit XORs two bytes, its low byte into the first.
          bytes[2 * i] = static_cast<unsigned char>(bytes[2 * i] ^ (stream[i] & 0xFF));
          bytes[2 * i + 1] = static_cast<unsigned char>(bytes[2 * i + 1] ^ (stream[i] >> 8));
        }
      }
      db_ = Database::OpenImage(std::span<const unsigned char>(bytes, size), std::move(mapping), path);
    }
  } catch (const DbError& e) {
    CloseDictionary();
    return head + FromUtf8(e.what());
  }
  return CheckTable(head);
}

// Returns empty on success; every failure closes the database, so Db() throws afterwards. The
// positions are indexes into Columns' table order, which ReadStoredRecord uses through
// TableRow::Field.
std::u16string Dictionary::CheckTable(const std::u16string& head) {
  try {
    if (!db_->HasTable(kDictionaryTable)) {
      CloseDictionary();
      return head + u"表「" + std::u16string(kDictionaryTable) + u"」がありません";
    }
    auto columns = db_->Columns(kDictionaryTable);
    auto find = [&](std::u16string_view name) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) return static_cast<int>(i);
      }
      return -1;
    };
    col7_ = find(kColumnCode7);
    col5_ = find(kColumnCode5);
    colPref_ = find(kColumnPrefCode);
    colAddress_ = find(kColumnAddress);
    colNote_ = find(kColumnNote);
    for (auto [pos, name] : {std::pair{col7_, kColumnCode7}, {col5_, kColumnCode5}, {colPref_, kColumnPrefCode},
                             {colAddress_, kColumnAddress}, {colNote_, kColumnNote}}) {
      if (pos < 0) {
        CloseDictionary();
        return head + u"列「" + std::u16string(name) + u"」がありません";
      }
    }
  } catch (const DbError& e) {
    CloseDictionary();
    return head + FromUtf8(e.what());
  }
  return {};
}

void Dictionary::CloseDictionary() {
  db_.reset();
}

// DictionaryError derives from DbError, so it must be caught first to escape rewrapping; other
// engine errors become kCannotRead with the file path.
int Dictionary::IndexCount() {
  try {
    return Db().IndexCount(kDictionaryTable);
  } catch (const DictionaryError&) {
    throw;
  } catch (const DbError& e) {
    throw DictionaryFailure(kCannotRead, FilePath(), e);
  }
}

// The visitor gets the raw record and its row so that it can Update the row in place; a damaged
// field throws from ReadStoredRecord and ends the walk.
void Dictionary::ForEachRecord(std::u16string_view index,
                               const std::function<void(StoredRecord&, TableRow&)>& visit) {
  Db().ForEachRow(kDictionaryTable, index, [&](TableRow& row) {
    StoredRecord record = ReadStoredRecord(row);
    visit(record, row);
  });
}

namespace {

[[noreturn]] void Damaged(const std::filesystem::path& path, const TableRow& row, std::u16string_view column) {
  throw DictionaryError(u"郵便番号辞書の記録が壊れています: " + FromPath(path) + u" (記録 " +
                        FromUtf8(std::to_string(row.RowId())) + u", 列「" + std::u16string(column) + u"」)");
}

// Null, text, another kind or a value outside [lo, hi] all count as damage, reported with the row
// id and column name.
std::int64_t IntegerField(const std::filesystem::path& path, const TableRow& row, int col, std::u16string_view name,
                          std::int64_t lo, std::int64_t hi) {
  const FieldValue& v = row.Field(col);
  if (!v.IsInteger() || v.Integer() < lo || v.Integer() > hi) Damaged(path, row, name);
  return v.Integer();
}

}  // namespace

// Each range matches the width the value is narrowed to, so the casts keep every accepted value.
// The note may be null (no note) but no other non-text kind.
StoredRecord Dictionary::ReadStoredRecord(const TableRow& rs) const {
  const std::filesystem::path path = FilePath();
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
  StoredRecord r;
  r.code7 = static_cast<std::int32_t>(IntegerField(path, rs, col7_, kColumnCode7, i32min, i32max));
  r.code5 = static_cast<std::int32_t>(IntegerField(path, rs, col5_, kColumnCode5, i32min, i32max));
  r.prefCode = static_cast<std::int16_t>(IntegerField(path, rs, colPref_, kColumnPrefCode,
                                                      std::numeric_limits<std::int16_t>::min(),
                                                      std::numeric_limits<std::int16_t>::max()));
  const FieldValue& address = rs.Field(colAddress_);
  if (!address.IsText()) Damaged(path, rs, kColumnAddress);
  r.address = address.Text();
  const FieldValue& note = rs.Field(colNote_);
  if (note.IsText()) {
    r.note = note.Text();
  } else if (!note.IsNull()) {
    Damaged(path, rs, kColumnNote);
  }
  return r;
}

// DecodeRecord narrows code5 to 32 bits, so the sum is redone in 64 bits: stored code5 2147483000
// with code7 9999999 gives 2147483000 + 99999 = 2147582999, above the 32-bit maximum, and the
// record is reported damaged.
AddressEntry Dictionary::DecodeStoredRecord(const StoredRecord& r, const TableRow& row) {
  // Code5 is held as a 32-bit number: a sum that leaves that range is a damaged record.
  AddressEntry e = DecodeRecord(r, random);
  std::int64_t code7 = e.code7;
  std::int64_t code5 = static_cast<std::int64_t>(r.code5) + code7 / 100;
  if (code5 < std::numeric_limits<std::int32_t>::min() || code5 > std::numeric_limits<std::int32_t>::max()) {
    Damaged(FilePath(), row, kColumnCode5);
  }
  return e;
}


// Entries keep the order ReadAddressOrderFromTable returns; only each record's entry is kept.
std::vector<AddressEntry> Dictionary::ReadAllInAddressOrder() {
  std::vector<IndexedEntry> records = ReadAddressOrderFromTable();
  std::vector<AddressEntry> all;
  all.reserve(records.size());
  for (IndexedEntry& r : records) all.push_back(std::move(r.entry));
  return all;
}

}  // namespace kirimo
