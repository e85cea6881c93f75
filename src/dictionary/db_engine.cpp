#include "dictionary/db_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace kirimo {

namespace {

// Fixed-text SQL only ever carries identifiers through this.
std::string QuoteIdent(std::u16string_view name) {
  std::u16string quoted = u"\"";
  for (char16_t c : name) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  // Identifiers are the program's own names; converting them through SQLite keeps this file
  // free of an encoding table of its own.
  std::string out;
  out.reserve(quoted.size() * 3);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char32_t cp = quoted[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < quoted.size()) {
      char32_t lo = quoted[i + 1];
      if (lo >= 0xDC00 && lo < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string ColumnText16(sqlite3_stmt* stmt, int col) {
  const void* p = sqlite3_column_text16(stmt, col);
  int bytes = sqlite3_column_bytes16(stmt, col);
  if (!p) return {};
  return std::u16string(static_cast<const char16_t*>(p), static_cast<std::size_t>(bytes) / 2);
}

FieldValue ColumnValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return FieldValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_TEXT:
      return FieldValue(ColumnText16(stmt, col));
    default:
      return FieldValue::Other();
  }
}

int BindText(sqlite3_stmt* stmt, int pos, std::u16string_view text) {
  return sqlite3_bind_text16(stmt, pos, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

void BindValue(const Database& db, sqlite3_stmt* stmt, int pos, const FieldValue& v) {
  int rc;
  if (v.IsInteger()) {
    rc = sqlite3_bind_int64(stmt, pos, v.Integer());
  } else if (v.IsText()) {
    rc = BindText(stmt, pos, v.Text());
  } else {
    rc = sqlite3_bind_null(stmt, pos);
  }
  db.Check(rc, "bind");
}

// sqlite3_reset returns the error of the step before it, which its caller has checked
// already; it has nothing new to say.
void ResetAfterStep(sqlite3_stmt* stmt) { static_cast<void>(sqlite3_reset(stmt)); }

// A statement finalized however its scope is left. Finalizing only repeats the error of the
// last step, which is checked where it is taken.
struct Finalizer {
  sqlite3_stmt* stmt = nullptr;
  ~Finalizer() { sqlite3_finalize(stmt); }
};

std::vector<std::u16string> TextColumn(Database& db, const char* sql, std::u16string_view arg) {
  Finalizer f;
  db.Check(sqlite3_prepare_v2(db.Handle(), sql, -1, &f.stmt, nullptr), "prepare");
  db.Check(BindText(f.stmt, 1, arg), "bind");
  std::vector<std::u16string> out;
  int rc;
  while ((rc = sqlite3_step(f.stmt)) == SQLITE_ROW) out.push_back(ColumnText16(f.stmt, 0));
  if (rc != SQLITE_DONE) db.Check(rc, "read schema");
  return out;
}

}  // namespace

int CompareKeys(std::u16string_view a, std::u16string_view b) {
  // UTF-16 unit order differs from code-point order only for surrogates versus U+E000..U+FFFF;
  // moving the surrogates above that range restores code-point (= UTF-8 byte) order.
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return KeyRank(a[i]) < KeyRank(b[i]) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---- Database --------------------------------------------------------------------------

Database::Database(sqlite3* db, std::filesystem::path path, bool exclusive)
    : db_(db), path_(std::move(path)), exclusive_(exclusive) {}

Database::~Database() {
  // sqlite3_close_v2 always succeeds: what is still open is closed as soon as it is released.
  if (db_) sqlite3_close_v2(db_);
}

void Database::Check(int rc, std::string_view what) const {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  std::string msg(what);
  msg += ": ";
  msg += db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  msg += " (" + path_.string() + ")";
  throw DbError(msg);
}

namespace {

std::unique_ptr<sqlite3, int (*)(sqlite3*)> OpenHandle(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    std::string msg = "open: ";
    msg += raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    throw DbError(msg + " (" + path.string() + ")");
  }
  // A file from outside is data, never code: refuse schema tricks, do not run triggers or
  // views it may carry, and keep extensions off. A library that refused one of these settings
  // would leave the file's code free to run: then the file is not opened at all.
  auto set = [&](int option, int value, const char* what) {
    int now = -1;
    const int configured = sqlite3_db_config(raw, option, value, &now);
    if (configured != SQLITE_OK || now != value)
      throw DbError(std::string("open: cannot set ") + what + " (" + path.string() + ")");
  };
  set(SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode");
  set(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "untrusted schema");
  set(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, "triggers off");
  set(SQLITE_DBCONFIG_ENABLE_VIEW, 0, "views off");
  set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "extensions off");
  // sqlite3_limit returns the former limit, not a result code: read it back instead.
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  if (sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, -1) != 0)
    throw DbError("open: cannot forbid attached files (" + path.string() + ")");
  if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK)
    throw DbError("open: cannot set result codes (" + path.string() + ")");
  return db;
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::filesystem::path& path, bool exclusive) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw DbError("open: no such file (" + path.string() + ")");
  auto handle = OpenHandle(path, SQLITE_OPEN_READWRITE);
  std::unique_ptr<Database> db(new Database(handle.release(), path, exclusive));
  db->Check(sqlite3_busy_timeout(db->db_, 1000), "open");
  if (exclusive) {
    // Locking mode EXCLUSIVE keeps every lock once taken; BEGIN EXCLUSIVE takes the strongest,
    // so from here on no other connection reads or writes the file.
    db->Execute("PRAGMA locking_mode=EXCLUSIVE");
    db->Execute("BEGIN EXCLUSIVE");
    db->Execute("COMMIT");
  }
  // Reading the schema shows at once whether the file is a database at all.
  db->Execute("SELECT count(*) FROM sqlite_master");
  return db;
}

std::unique_ptr<Database> Database::OpenReadOnly(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw DbError("open: no such file (" + path.string() + ")");
  auto handle = OpenHandle(path, SQLITE_OPEN_READONLY);
  std::unique_ptr<Database> db(new Database(handle.release(), path, false));
  db->Check(sqlite3_busy_timeout(db->db_, 1000), "open");
  db->Execute("SELECT count(*) FROM sqlite_master");
  return db;
}

std::unique_ptr<Database> Database::OpenImage(std::string_view image, const std::filesystem::path& shownPath) {
  auto handle = OpenHandle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  std::unique_ptr<Database> db(new Database(handle.release(), shownPath, false));
  // SQLite takes ownership of a buffer from its own allocator and frees it on close.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(image.size() ? image.size() : 1));
  if (!buffer) throw DbError("open: out of memory (" + shownPath.string() + ")");
  if (!image.empty()) std::memcpy(buffer, image.data(), image.size());
  const auto size = static_cast<sqlite3_int64>(image.size());
  db->Check(sqlite3_deserialize(db->db_, "main", buffer, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY),
            "open");
  db->Execute("SELECT count(*) FROM sqlite_master");
  return db;
}

std::unique_ptr<Database> Database::OpenImage(std::span<const unsigned char> image, std::shared_ptr<void> owner,
                                             const std::filesystem::path& shownPath) {
  auto handle = OpenHandle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  std::unique_ptr<Database> db(new Database(handle.release(), shownPath, false));
  db->imageOwner_ = std::move(owner);
  // Read-only and without FREEONCLOSE: SQLite neither writes, resizes nor frees the bytes.
  const auto size = static_cast<sqlite3_int64>(image.size());
  db->Check(sqlite3_deserialize(db->db_, "main", const_cast<unsigned char*>(image.data()), size, size,
                                SQLITE_DESERIALIZE_READONLY),
            "open");
  // Pages are then read where they lie instead of being copied into SQLite's page cache.
  db->Execute("PRAGMA mmap_size=" + std::to_string(image.size()));
  db->Execute("SELECT count(*) FROM sqlite_master");
  return db;
}

std::unique_ptr<Database> Database::Create(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) throw DbError("create: file exists (" + path.string() + ")");
  auto handle = OpenHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  return std::unique_ptr<Database>(new Database(handle.release(), path, false));
}

std::uint32_t Database::ChangeCounter() const {
  // Read through SQLite's own handle of the file: opening the file a second time would drop
  // the process's locks on it.
  sqlite3_file* file = nullptr;
  Check(sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file), "read header");
  if (!file || !file->pMethods) throw DbError("read header: no file (" + path_.string() + ")");
  unsigned char bytes[4] = {};
  Check(file->pMethods->xRead(file, bytes, sizeof bytes, 24), "read header");
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void Database::Execute(std::string_view sql) {
  Finalizer f;
  Check(sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &f.stmt, nullptr), "prepare");
  int rc;
  while ((rc = sqlite3_step(f.stmt)) == SQLITE_ROW) {
  }
  Check(rc, sql);
}

bool Database::HasTable(std::u16string_view table) {
  return !TextColumn(*this, "SELECT name FROM sqlite_master WHERE type='table' AND name=?1", table).empty();
}

std::vector<std::u16string> Database::Columns(std::u16string_view table) {
  return TextColumn(*this, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
}

std::vector<std::u16string> Database::Indexes(std::u16string_view table) {
  return TextColumn(*this,
                    "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?1 AND sql IS NOT NULL "
                    "ORDER BY name",
                    table);
}

std::optional<std::u16string> Database::IndexColumn(std::u16string_view index) {
  auto cols = TextColumn(*this, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", index);
  if (cols.empty()) return std::nullopt;
  return cols.front();
}

void Database::CreateIndex(std::u16string_view table, const IndexSpec& index) {
  std::string sql = "CREATE INDEX ";
  sql += QuoteIdent(index.name) + " ON " + QuoteIdent(table) + "(" + QuoteIdent(index.column) + ")";
  Execute(sql);
}

void Database::Begin() { Execute("BEGIN IMMEDIATE"); }
void Database::Commit() { Execute("COMMIT"); }
void Database::Rollback() {
  if (sqlite3_get_autocommit(db_)) return;
  if (sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Nothing better to do from a failure path: the journal stays, and SQLite rolls the file
    // back when it is next opened, so no half-done change survives.
  }
}
bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Database::ForEachRow(std::u16string_view table, std::u16string_view index,
                          const std::function<void(TableRow&)>& visit) {
  auto keyColumn = IndexColumn(index);
  if (!keyColumn) throw DbError("no index " + QuoteIdent(index) + " (" + path_.string() + ")");
  auto columns = Columns(table);
  if (columns.empty()) throw DbError("no table " + QuoteIdent(table) + " (" + path_.string() + ")");
  TableRow row(*this, std::u16string(table), std::u16string(index), *keyColumn, std::move(columns));
  row.Prepare();
  for (bool more = row.First(); more; more = row.Next()) visit(row);
}

// ---- TableRow --------------------------------------------------------------------------

TableRow::TableRow(Database& db, std::u16string table, std::u16string index, std::u16string keyColumn,
                   std::vector<std::u16string> columns)
    : db_(db),
      table_(std::move(table)),
      index_(std::move(index)),
      keyColumn_(std::move(keyColumn)),
      columns_(std::move(columns)) {
  auto it = std::find(columns_.begin(), columns_.end(), keyColumn_);
  keyPos_ = static_cast<int>(it - columns_.begin());
}

TableRow::~TableRow() {
  // sqlite3_finalize only repeats the error of the statement's last step, checked there.
  for (sqlite3_stmt* s : {first_, after_}) sqlite3_finalize(s);
  for (auto& u : updates_) sqlite3_finalize(u.second);
}

void TableRow::Prepare() {
  std::string select = "SELECT rowid";
  for (const auto& c : columns_) select += ", " + QuoteIdent(c);
  select += " FROM " + QuoteIdent(table_) + " INDEXED BY " + QuoteIdent(index_);
  const std::string k = QuoteIdent(keyColumn_);
  const std::string asc = " ORDER BY " + k + ", rowid";
  auto prep = [&](const std::string& sql, sqlite3_stmt** out) {
    db_.Check(sqlite3_prepare_v3(db_.Handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr),
              "prepare walk");
  };
  prep(select + asc, &first_);
  prep(select + " WHERE (" + k + ", rowid) > (?1, ?2)" + asc, &after_);
}

void TableRow::Load(sqlite3_stmt* stmt) {
  rowid_ = sqlite3_column_int64(stmt, 0);
  values_.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) values_[i] = ColumnValue(stmt, static_cast<int>(i) + 1);
}

// Steps `stmt` (already reset and bound when it starts anew) and takes its row as current.
bool TableRow::StepFrom(sqlite3_stmt* stmt) {
  if (active_ && active_ != stmt) ResetAfterStep(active_);
  active_ = stmt;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    Load(stmt);
    return true;
  }
  ResetAfterStep(stmt);
  active_ = nullptr;
  values_.clear();
  if (rc != SQLITE_DONE) db_.Check(rc, "walk step");
  return false;
}

bool TableRow::First() {
  ResetAfterStep(first_);
  return StepFrom(first_);
}

bool TableRow::Next() {
  if (active_) return StepFrom(active_);
  // After an update: on from this row's key and row id.
  ResetAfterStep(after_);
  BindValue(db_, after_, 1, values_[static_cast<std::size_t>(keyPos_)]);
  db_.Check(sqlite3_bind_int64(after_, 2, rowid_), "bind");
  return StepFrom(after_);
}

int TableRow::ColumnIndex(std::u16string_view column) const {
  auto it = std::find(columns_.begin(), columns_.end(), column);
  return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

const FieldValue& TableRow::Field(int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= values_.size()) throw DbError("no such column");
  return values_[static_cast<std::size_t>(column)];
}

void TableRow::Update(const std::vector<std::pair<std::u16string, FieldValue>>& values) {
  std::vector<int> positions;
  std::u16string signature;
  for (const auto& [name, value] : values) {
    int i = ColumnIndex(name);
    if (i < 0) throw DbError("no column " + QuoteIdent(name));
    positions.push_back(i);
    signature += name;
    signature += u'\0';
  }
  // One prepared UPDATE per set of columns, kept for the whole walk.
  sqlite3_stmt* stmt = nullptr;
  for (auto& u : updates_) {
    if (u.first == signature) stmt = u.second;
  }
  if (!stmt) {
    std::string sql = "UPDATE " + QuoteIdent(table_) + " SET ";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) sql += ", ";
      sql += QuoteIdent(values[i].first) + " = ?" + std::to_string(i + 1);
    }
    sql += " WHERE rowid = ?" + std::to_string(values.size() + 1);
    db_.Check(sqlite3_prepare_v3(db_.Handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr),
              "prepare update");
    updates_.emplace_back(signature, stmt);
  }
  // A statement that is part-way through the table must not step over rows changed under it:
  // release it, and let the next step re-position from this row's key.
  if (active_) ResetAfterStep(active_);
  active_ = nullptr;

  ResetAfterStep(stmt);
  for (std::size_t i = 0; i < values.size(); ++i) BindValue(db_, stmt, static_cast<int>(i) + 1, values[i].second);
  db_.Check(sqlite3_bind_int64(stmt, static_cast<int>(values.size()) + 1, rowid_), "bind");
  int rc = sqlite3_step(stmt);
  ResetAfterStep(stmt);
  db_.Check(rc, "update");

  for (std::size_t i = 0; i < values.size(); ++i) {
    values_[static_cast<std::size_t>(positions[i])] = values[i].second;
  }
}

}  // namespace kirimo
