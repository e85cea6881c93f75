// The decoded address order kept in the dictionary file.
//
// Decoding every record through the address index takes far longer than a lookup; the copy,
// written once with the indexes, is read in one go instead. It is used only when it proves
// to be taken from the file as it is: its format and the decoding rules it was made with are
// this program's, its checksum holds, and the file's change counter is the one it was sealed
// with (any later write to the file moves the counter on). Anything else, and the order is
// decoded record by record as before: a copy can make opening slower, never a code wrong.

#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "dictionary/address_order.h"

#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Changes whenever the layout below or the decoding of a record (DecodeRecord, the trimming)
// changes, so that a copy made by another version is never taken for a current one.
constexpr std::int64_t kFormat = 1;
// A copy not sealed yet (or whose sealing failed) carries this change counter: never a real one.
constexpr std::int64_t kUnsealed = -1;

constexpr char kMagic[8] = {'K', 'I', 'R', 'I', 'M', 'O', 'A', 'O'};
// Head: magic, record count, pool length in UTF-16 units, checksum of all that follows.
constexpr std::size_t kHeadBytes = 8 + 4 + 4 + 8;
static_assert(kHeadBytes == kCompactHeadBytes);
// Record: Code7, Code5, PrefCode, then key, MatchKey, Address and Note as (offset, length)
// in UTF-16 units of the pool.
constexpr std::size_t kRecordBytes = 4 + 4 + 2 + 4 * (4 + 4);

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t GetU64(const unsigned char* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | static_cast<std::uint64_t>(GetU32(p + 4)) << 32;
}

}  // namespace

// A fast 64-bit checksum for damage (not for an adversary): four lanes of multiply and rotate.
namespace {

constexpr std::uint64_t kMul1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

// The checksum's four lanes over whole blocks of 32 bytes.
struct ChecksumLanes {
  std::uint64_t lane[4] = {kMul1, kMul2, ~kMul1, ~kMul2};
  // Takes the whole blocks of p[0, n); returns how many bytes that was.
  std::size_t Add(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
      for (int l = 0; l < 4; ++l) {
        std::uint64_t v = GetU64(p + i + 8 * static_cast<std::size_t>(l));
        lane[l] = std::rotl(lane[l] ^ (v * kMul2), 31) * kMul1;
      }
    }
    return i;
  }
  // The checksum of `total` bytes whose last `tailSize` (fewer than 32) are at `tail`.
  std::uint64_t Finish(std::size_t total, const unsigned char* tail, std::size_t tailSize) const {
    std::uint64_t h = static_cast<std::uint64_t>(total) * kMul1;
    for (std::uint64_t l : lane) h = std::rotl(h ^ l, 27) * kMul2 + kMul1;
    for (std::size_t i = 0; i < tailSize; ++i) h = std::rotl(h ^ (tail[i] * kMul1), 11) * kMul2;
    return h ^ (h >> 29);
  }
};

}  // namespace

std::uint64_t ContentChecksum(const unsigned char* p, std::size_t n) {
  ChecksumLanes lanes;
  const std::size_t whole = lanes.Add(p, n);
  return lanes.Finish(n, p + whole, n - whole);
}

std::optional<std::uint64_t> ContentChecksumOfFile(int fd, std::uint64_t offset, std::size_t n,
                                                   const StretchLook& look, std::size_t unit) {
  // Read a stretch at a time (a multiple of the blocks), never mapped: a file checked this way
  // takes none of the process's memory for the parts nobody reads afterwards.
  if (unit == 0 || unit % 32 != 0) return std::nullopt;
  std::vector<unsigned char> buffer(std::max<std::size_t>((std::size_t{256} << 10) / unit, 1) * unit);
  ChecksumLanes lanes;
  std::size_t done = 0;
  while (true) {
    const std::size_t want = std::min(buffer.size(), n - done);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(fd, buffer.data() + got, want - got, static_cast<off_t>(offset + done + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      got += static_cast<std::size_t>(r);
    }
    if (look && !look(done, {buffer.data(), got})) return std::nullopt;
    if (done + got == n) {
      const std::size_t whole = lanes.Add(buffer.data(), got);
      return lanes.Finish(n, buffer.data() + whole, got - whole);
    }
    lanes.Add(buffer.data(), got);  // a whole number of blocks
    done += got;
  }
}

namespace {

class Pool {
 public:
  // Appends `s`, or points at the previous text when it is the same.
  std::pair<std::uint32_t, std::uint32_t> Add(const std::u16string& s) {
    if (s.empty()) return {0, 0};
    if (s == last_) return lastAt_;
    const auto at = std::pair{static_cast<std::uint32_t>(units_.size()), static_cast<std::uint32_t>(s.size())};
    units_ += s;
    last_ = s;
    lastAt_ = at;
    return at;
  }
  const std::u16string& Units() const { return units_; }

 private:
  std::u16string units_;
  std::u16string last_;
  std::pair<std::uint32_t, std::uint32_t> lastAt_{0, 0};
};

}  // namespace

// Whole pages, and on Linux large ones where the system offers them: the copy is written
// once from end to end, and a few large pages cost far less to set up than thousands of
// small ones.
CompactBuffer NewCompactBuffer(std::size_t bytes) {
  constexpr std::size_t kLargePage = 2u << 20;
  const std::size_t rounded = (std::max<std::size_t>(bytes, 2) + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return CompactBuffer(static_cast<char16_t*>(p), std::free);
}

namespace {

std::string Quoted(std::u16string_view name) { return "\"" + ToUtf8(name) + "\""; }

class Statement {
 public:
  Statement(Database& db, const std::string& sql) {
    db.Check(sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt_, nullptr), "prepare");
  }
  // Finalizing only repeats the result of the last step, checked where it was taken.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The copy's table: row kFormatRow holds kFormat, kCounterRow the change counter it was
// sealed with, kBytesRow the compact form (apart, so that sealing rewrites one small row).
constexpr std::int64_t kFormatRow = 1;
constexpr std::int64_t kCounterRow = 2;
constexpr std::int64_t kBytesRow = 3;

using Blob = std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)>;

// The copy as it stands in the file, opened for reading, or nothing when it cannot be used:
// another format, or not sealed with the file's change counter as it is now.
std::optional<Blob> OpenCurrentCopy(Database& db) {
  if (!db.HasTable(kAddressOrderTable)) return std::nullopt;
  const std::string table = Quoted(kAddressOrderTable);
  auto row = [&](std::int64_t n) {
    return "(SELECT \"値\" FROM " + table + " WHERE \"番号\" = " + std::to_string(n) + ")";
  };
  Statement select(db, "SELECT " + row(kFormatRow) + ", " + row(kCounterRow) + ", (SELECT count(*) FROM " + table +
                           ")");
  const int rc = sqlite3_step(select.get());
  if (rc != SQLITE_ROW) {
    db.Check(rc, "read address order");
    return std::nullopt;
  }
  if (sqlite3_column_type(select.get(), 0) != SQLITE_INTEGER || sqlite3_column_int64(select.get(), 0) != kFormat ||
      sqlite3_column_int64(select.get(), 2) != 3) {
    return std::nullopt;
  }
  // Read while the statement holds its read lock, so that counter and copy are of one moment.
  if (sqlite3_column_type(select.get(), 1) != SQLITE_INTEGER ||
      sqlite3_column_int64(select.get(), 1) != static_cast<std::int64_t>(db.ChangeCounter())) {
    return std::nullopt;
  }
  sqlite3_blob* raw = nullptr;
  const std::string tableName = ToUtf8(kAddressOrderTable);
  db.Check(sqlite3_blob_open(db.Handle(), "main", tableName.c_str(), "値", kBytesRow, 0, &raw),
           "read address order");
  return Blob(raw, sqlite3_blob_close);
}

// The copy as it stands in the file, or nothing when it cannot be used.
std::optional<AddressOrder> ReadCopy(Database& db) {
  std::optional<Blob> blob = OpenCurrentCopy(db);
  if (!blob) return std::nullopt;
  sqlite3_blob* raw = blob->get();
  // Straight into the buffer the order keeps: one copy of the pages, none of SQLite's own.
  const auto size = static_cast<std::size_t>(sqlite3_blob_bytes(raw));
  if (size % 2 != 0) return std::nullopt;
  CompactBuffer units = NewCompactBuffer(size);
  db.Check(sqlite3_blob_read(raw, units.get(), static_cast<int>(size), 0), "read address order");
  db.Check(sqlite3_blob_close(blob->release()), "read address order");
  return AddressOrder::FromCompact(std::move(units), size);
}

}  // namespace

// ---- AddressOrder ----------------------------------------------------------------------

struct AddressOrder::Store {
  std::vector<IndexedEntry> decoded;  // records given decoded; then the rest stays empty
  // The compact form, checked, in UTF-16 units so that the pool at its end is read in place.
  CompactBuffer compact{nullptr, std::free};
  std::shared_ptr<const void> keep;  // or the memory it is read from in place
  std::span<const unsigned char> bytes;  // the whole compact form
  const unsigned char* records = nullptr;
  std::u16string_view pool;
  // Filled on first use, in pages the system hands out zeroed: only those used are touched.
  IndexedEntry** slots = nullptr;
  std::size_t slotBytes = 0;
  // Every record decoded so far, to be freed without looking at every slot.
  struct Made {
    IndexedEntry entry;
    Made* next = nullptr;
  };
  mutable std::atomic<Made*> made{nullptr};
  std::size_t count = 0;

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    for (Made* m = made.load(); m != nullptr;) {
      Made* next = m->next;
      delete m;
      m = next;
    }
    if (slots) ::munmap(slots, slotBytes);
  }
  std::atomic_ref<IndexedEntry*> Slot(std::size_t i) const {
    return std::atomic_ref<IndexedEntry*>(slots[i]);
  }
  std::u16string_view Text(std::size_t i, int part) const {
    const unsigned char* at = records + i * kRecordBytes + 10 + 8 * static_cast<std::size_t>(part);
    return pool.substr(GetU32(at), GetU32(at + 4));
  }
};

AddressOrder::AddressOrder() : store_(std::make_shared<Store>()) {}

AddressOrder::AddressOrder(std::vector<IndexedEntry> records) : size_(records.size()) {
  auto store = std::make_shared<Store>();
  store->decoded = std::move(records);
  store_ = std::move(store);
}

namespace {

// True when `p` holds a whole and sound compact form of `n` bytes: its counts, its checksum,
// and every text within the pool, so that no later use can fail.
// True when a record's four texts lie within a pool of `poolUnits` units.
bool RecordIsSound(const unsigned char* record, std::uint64_t poolUnits) {
  for (std::size_t part = 0; part < 4; ++part) {
    const unsigned char* at = record + 10 + 8 * part;
    if (static_cast<std::uint64_t>(GetU32(at)) + GetU32(at + 4) > poolUnits) return false;
  }
  return true;
}

// True when `p` holds a whole and sound compact form of `n` bytes: its counts, its checksum,
// and every text within the pool, so that no later use can fail. A `checksum` given stands for
// the sum and the records' check of the bytes (CompactChecksumOfFile read them from the file).
bool CompactIsSound(const unsigned char* p, std::size_t n, std::uint64_t& count, std::uint64_t& poolUnits,
                    std::optional<std::uint64_t> checksum = std::nullopt) {
  if (n < kHeadBytes || std::memcmp(p, kMagic, sizeof kMagic) != 0) return false;
  count = GetU32(p + 8);
  poolUnits = GetU32(p + 12);
  if (n - kHeadBytes != count * kRecordBytes + poolUnits * 2) return false;
  if (checksum) return *checksum == GetU64(p + 16);
  if (ContentChecksum(p + kHeadBytes, n - kHeadBytes) != GetU64(p + 16)) return false;
  const unsigned char* records = p + kHeadBytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!RecordIsSound(records + i * kRecordBytes, poolUnits)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> CompactChecksumOfFile(int fd, std::uint64_t offset, std::size_t n) {
  unsigned char head[kHeadBytes];
  for (std::size_t got = 0; got < kHeadBytes;) {
    if (n < kHeadBytes) return std::nullopt;
    const ssize_t r = ::pread(fd, head + got, kHeadBytes - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    got += static_cast<std::size_t>(r);
  }
  const std::uint64_t count = GetU32(head + 8);
  const std::uint64_t poolUnits = GetU32(head + 12);
  if (n - kHeadBytes != count * kRecordBytes + poolUnits * 2) return std::nullopt;
  // Stretches of whole records (and of whole checksum blocks): the records come first.
  constexpr std::size_t kUnit = 32 * kRecordBytes / std::gcd(std::size_t{32}, kRecordBytes);
  const std::size_t recordBytes = static_cast<std::size_t>(count) * kRecordBytes;
  auto records = [&](std::size_t at, std::span<const unsigned char> bytes) {
    for (std::size_t i = 0; i + kRecordBytes <= bytes.size() && at + i < recordBytes; i += kRecordBytes) {
      if (!RecordIsSound(bytes.data() + i, poolUnits)) return false;
    }
    return true;
  };
  return ContentChecksumOfFile(fd, offset + kHeadBytes, n - kHeadBytes, records, kUnit);
}

namespace {

}  // namespace

std::optional<AddressOrder> AddressOrder::FromCompact(CompactBuffer units, std::size_t byteCount) {
  const auto* p = reinterpret_cast<const unsigned char*>(units.get());
  std::uint64_t count = 0, poolUnits = 0;
  if (!CompactIsSound(p, byteCount, count, poolUnits)) return std::nullopt;
  static_assert(kHeadBytes % 2 == 0 && kRecordBytes % 2 == 0);
  char16_t* pool = units.get() + (kHeadBytes + count * kRecordBytes) / 2;
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint64_t i = 0; i < poolUnits; ++i) pool[i] = static_cast<char16_t>((pool[i] >> 8) | (pool[i] << 8));
  }
  std::optional<AddressOrder> order = InPlace({p, byteCount}, count, pool, static_cast<std::size_t>(poolUnits));
  std::const_pointer_cast<Store>(order->store_)->compact = std::move(units);
  return order;
}

std::optional<AddressOrder> AddressOrder::FromCompactInPlace(std::span<const unsigned char> bytes,
                                                             std::shared_ptr<const void> keep,
                                                             std::optional<std::uint64_t> checksum) {
  // The pool is read as UTF-16 units where it lies: only where they are in the machine's order
  // and aligned for it.
  if constexpr (std::endian::native == std::endian::big) return std::nullopt;
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(char16_t) != 0) return std::nullopt;
  std::uint64_t count = 0, poolUnits = 0;
  if (!CompactIsSound(bytes.data(), bytes.size(), count, poolUnits, checksum)) return std::nullopt;
  const auto* pool = reinterpret_cast<const char16_t*>(bytes.data() + kHeadBytes + count * kRecordBytes);
  std::optional<AddressOrder> order = InPlace(bytes, count, pool, static_cast<std::size_t>(poolUnits));
  std::const_pointer_cast<Store>(order->store_)->keep = std::move(keep);
  return order;
}

std::optional<AddressOrder> AddressOrder::InPlace(std::span<const unsigned char> bytes, std::uint64_t count,
                                                  const char16_t* pool, std::size_t poolUnits) {
  auto store = std::make_shared<Store>();
  store->slotBytes = std::max<std::size_t>(static_cast<std::size_t>(count), 1) * sizeof(IndexedEntry*);
  void* slots = ::mmap(nullptr, store->slotBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (slots == MAP_FAILED) throw std::bad_alloc();
  store->slots = static_cast<IndexedEntry**>(slots);
  store->count = static_cast<std::size_t>(count);
  store->bytes = bytes;
  store->records = bytes.data() + kHeadBytes;
  store->pool = std::u16string_view(pool, poolUnits);
  AddressOrder order;
  order.store_ = std::move(store);
  order.size_ = static_cast<std::size_t>(count);
  return order;
}

std::span<const unsigned char> AddressOrder::CompactBytes() const { return store_->bytes; }

std::optional<AddressOrder> AddressOrder::FromCompact(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  CompactBuffer units = NewCompactBuffer(bytes.size());
  std::memcpy(units.get(), bytes.data(), bytes.size());
  return FromCompact(std::move(units), bytes.size());
}

const IndexedEntry& AddressOrder::operator[](std::size_t i) const {
  const Store& s = *store_;
  if (!s.slots) return s.decoded[i];
  if (IndexedEntry* done = s.Slot(i).load(std::memory_order_acquire)) return *done;
  const unsigned char* rec = s.records + i * kRecordBytes;
  auto node = std::make_unique<Store::Made>();
  IndexedEntry& made = node->entry;
  made.key = s.Text(i, 0);
  made.entry.code7 = static_cast<std::int32_t>(GetU32(rec));
  made.entry.code5 = static_cast<std::int32_t>(GetU32(rec + 4));
  made.entry.prefCode = static_cast<std::int16_t>(static_cast<std::uint16_t>(rec[8] | rec[9] << 8));
  made.entry.matchKey = s.Text(i, 1);
  made.entry.address = s.Text(i, 2);
  made.entry.note = s.Text(i, 3);
  IndexedEntry* expected = nullptr;
  if (s.Slot(i).compare_exchange_strong(expected, &made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    node->next = s.made.load(std::memory_order_relaxed);
    while (!s.made.compare_exchange_weak(node->next, node.get(), std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
    node.release();
    return made;
  }
  return *expected;  // another thread was first
}

std::u16string_view AddressOrder::Key(std::size_t i) const {
  const Store& s = *store_;
  return s.slots ? s.Text(i, 0) : std::u16string_view(s.decoded[i].key);
}

std::u16string_view AddressOrder::MatchKey(std::size_t i) const {
  const Store& s = *store_;
  return s.slots ? s.Text(i, 1) : std::u16string_view(s.decoded[i].entry.matchKey);
}

std::int32_t AddressOrder::Code7(std::size_t i) const {
  const Store& s = *store_;
  return s.slots ? static_cast<std::int32_t>(GetU32(s.records + i * kRecordBytes)) : s.decoded[i].entry.code7;
}

std::int16_t AddressOrder::PrefCode(std::size_t i) const {
  const Store& s = *store_;
  if (!s.slots) return s.decoded[i].entry.prefCode;
  const unsigned char* rec = s.records + i * kRecordBytes;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rec[8] | rec[9] << 8));
}

std::string EncodeAddressOrder(const std::vector<IndexedEntry>& records) {
  Pool pool;
  std::string body;
  body.reserve(records.size() * kRecordBytes);
  for (const IndexedEntry& r : records) {
    PutU32(body, static_cast<std::uint32_t>(r.entry.code7));
    PutU32(body, static_cast<std::uint32_t>(r.entry.code5));
    const auto pref = static_cast<std::uint16_t>(r.entry.prefCode);
    body.push_back(static_cast<char>(pref & 0xFF));
    body.push_back(static_cast<char>(pref >> 8));
    for (const std::u16string* s : {&r.key, &r.entry.matchKey, &r.entry.address, &r.entry.note}) {
      const auto [at, length] = pool.Add(*s);
      PutU32(body, at);
      PutU32(body, length);
    }
  }
  for (char16_t c : pool.Units()) {
    body.push_back(static_cast<char>(c & 0xFF));
    body.push_back(static_cast<char>(c >> 8));
  }
  std::string out(kMagic, sizeof kMagic);
  PutU32(out, static_cast<std::uint32_t>(records.size()));
  PutU32(out, static_cast<std::uint32_t>(pool.Units().size()));
  PutU64(out, ContentChecksum(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
  out += body;
  return out;
}

std::vector<IndexedEntry> Dictionary::ReadAddressOrderFromTable() {
  std::vector<IndexedEntry> records;
  try {
    Db().ForEachRow(kDictionaryTable, kIndexByAddress, [&](TableRow& row) {
      StoredRecord stored = ReadStoredRecord(row);
      AddressEntry entry = DecodeStoredRecord(stored, row);
      records.push_back({std::move(stored.address), std::move(entry)});
    });
  } catch (const DbError& e) {
    // A damaged page shows only when the walk reaches it: the caller hears of it as of any
    // other damage, with the file named.
    throw DictionaryFailure(kCannotRead, FilePath(), e);
  }
  return records;
}

std::optional<std::string> Dictionary::ReadAddressOrderCopyHead(std::size_t& size) {
  Database& db = Db();
  try {
    std::optional<Blob> blob = OpenCurrentCopy(db);
    if (!blob) return std::nullopt;
    size = static_cast<std::size_t>(sqlite3_blob_bytes(blob->get()));
    if (size < kHeadBytes) return std::nullopt;
    std::string head(kHeadBytes, '\0');
    db.Check(sqlite3_blob_read(blob->get(), head.data(), static_cast<int>(head.size()), 0), "read address order");
    return head;
  } catch (const DbError&) {
    return std::nullopt;
  }
}

std::optional<AddressOrder> Dictionary::ReadAddressOrderCopy() {
  Database& db = Db();
  try {
    return ReadCopy(db);
  } catch (const DbError&) {
    // A copy that cannot be read is no worse than none: the table still answers.
    return std::nullopt;
  }
}

AddressOrder Dictionary::ReadAddressOrder() {
  if (std::optional<AddressOrder> copy = ReadAddressOrderCopy()) return std::move(*copy);
  return AddressOrder(ReadAddressOrderFromTable());
}

void StoreAddressOrder(Dictionary& dictionary) {
  Database& db = dictionary.Db();
  const std::vector<IndexedEntry> records = dictionary.ReadAddressOrderFromTable();
  const std::string table = Quoted(kAddressOrderTable);
  db.Execute("DROP TABLE IF EXISTS " + table);
  // An order the lookup cannot rely on is not kept: the load refuses it from the table.
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (CompareKeys(records[i - 1].key, records[i].key) > 0) return;
  }
  const std::string bytes = EncodeAddressOrder(records);
  db.Execute("CREATE TABLE " + table + " (\"番号\" INTEGER PRIMARY KEY, \"値\" NOT NULL)");
  Statement insert(db, "INSERT INTO " + table + " VALUES (?1, ?2)");
  auto put = [&](std::int64_t n, auto bind) {
    db.Check(sqlite3_reset(insert.get()), "store address order");
    db.Check(sqlite3_bind_int64(insert.get(), 1, n), "bind");
    db.Check(bind(), "bind");
    db.Check(sqlite3_step(insert.get()), "store address order");
  };
  put(kFormatRow, [&] { return sqlite3_bind_int64(insert.get(), 2, kFormat); });
  put(kCounterRow, [&] { return sqlite3_bind_int64(insert.get(), 2, kUnsealed); });
  put(kBytesRow, [&] { return sqlite3_bind_blob64(insert.get(), 2, bytes.data(), bytes.size(), SQLITE_STATIC); });
}

void SealAddressOrder(Dictionary& dictionary) {
  try {
    Database& db = dictionary.Db();
    if (!db.Exclusive() || db.InTransaction()) return;
    // In exclusive locking mode the counter moved on at this session's first write and stays
    // until the file is written by another session: the value now is the one to expect.
    const std::uint32_t counter = db.ChangeCounter();
    db.Begin();
    try {
      Statement update(db, "UPDATE " + Quoted(kAddressOrderTable) + " SET \"値\" = ?1 WHERE \"番号\" = ?2");
      db.Check(sqlite3_bind_int64(update.get(), 1, counter), "bind");
      db.Check(sqlite3_bind_int64(update.get(), 2, kCounterRow), "bind");
      db.Check(sqlite3_step(update.get()), "seal address order");
    } catch (...) {
      db.Rollback();
      throw;
    }
    db.Commit();
    // Should this write have moved the counter after all, the copy no longer matches and is
    // simply never used: slower, never wrong.
  } catch (const DbError&) {
    // The indexes are built and committed; only the shortcut is lost.
    return;
  }
  // The lookup's arrays made once, beside the dictionary, from the copy as now sealed (only
  // when it reads back as current). A folder that cannot take the file costs only speed.
  AddressSearch::WritePrepared(dictionary);
}

}  // namespace kirimo
