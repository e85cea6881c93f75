#pragma once
// A thin layer over SQLite with exactly what the dictionary needs: a database opened shared or
// exclusively, its indexes, and a walk over a table in the order of one named index.
// Every SQLite call's result is checked.
//
// Index order is the key, then the row id among equal keys. Text keys compare as binary UTF-8
// (SQLite's BINARY collation), which is code-point order, so a key sorts before every longer
// key that begins with it. Every engine failure throws DbError.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace kirimo {

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& what) : std::runtime_error(what) {}
};

// Code-point comparison of two UTF-16 texts: the same order as the BINARY collation on the
// UTF-8 text SQLite stores (plain UTF-16 unit order differs above U+FFFF). <0, 0 or >0.
int CompareKeys(std::u16string_view a, std::u16string_view b);
// A unit's place in that order (0..65535, one for one): the surrogates moved above U+E000..U+FFFF.
inline std::uint32_t KeyRank(char16_t u) {
  if (u >= 0xE000) return u - 0x800u;
  if (u >= 0xD800) return u + 0x2000u;
  return u;
}

// A column value: null, an integer, a text, or something else (a real or a blob, which the
// dictionary never stores: a damaged file).
class FieldValue {
 public:
  struct OtherKind {
    bool operator==(const OtherKind&) const = default;
  };
  FieldValue() = default;
  static FieldValue Other() {
    FieldValue v;
    v.value_ = OtherKind{};
    return v;
  }
  FieldValue(std::int64_t v) : value_(v) {}                 // NOLINT: implicit by design
  FieldValue(std::u16string v) : value_(std::move(v)) {}    // NOLINT
  FieldValue(std::u16string_view v) : value_(std::u16string(v)) {}  // NOLINT
  FieldValue(const char16_t* v) : value_(std::u16string(v)) {}      // NOLINT

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsText() const { return std::holds_alternative<std::u16string>(value_); }
  std::int64_t Integer() const { return std::get<std::int64_t>(value_); }
  const std::u16string& Text() const { return std::get<std::u16string>(value_); }

  bool operator==(const FieldValue&) const = default;

 private:
  std::variant<std::monostate, std::int64_t, std::u16string, OtherKind> value_;
};

struct IndexSpec {
  std::u16string name;
  std::u16string column;
};

class TableRow;

class Database {
 public:
  // Opens an existing database file. Shared: others may read and write. Exclusive: from the
  // open until Close no other connection may read or write the file. Opened with SQLite's
  // defensive settings: no schema writes through SQL, untrusted schema (no triggers or views
  // from the file run functions), no attached files.
  static std::unique_ptr<Database> Open(const std::filesystem::path& path, bool exclusive);
  // Opens an existing database file for reading only, with the same defensive settings; the
  // file and its neighbours are never written. Other programs may use the file meanwhile.
  static std::unique_ptr<Database> OpenReadOnly(const std::filesystem::path& path);
  // A read-only database held in memory: a copy of `image`, the bytes of a database file.
  // `shownPath` only names it in messages.
  static std::unique_ptr<Database> OpenImage(std::string_view image, const std::filesystem::path& shownPath);
  // The same without a copy: SQLite reads `image` in place, and `owner` (what keeps those
  // bytes alive, such as a mapping of the file) is released only after the database closes.
  static std::unique_ptr<Database> OpenImage(std::span<const unsigned char> image, std::shared_ptr<void> owner,
                                             const std::filesystem::path& shownPath);
  // Creates a new, empty database file (the builder's output). Fails when the file exists.
  static std::unique_ptr<Database> Create(const std::filesystem::path& path);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  bool Exclusive() const { return exclusive_; }

  bool HasTable(std::u16string_view table);
  // Column names in table order; empty when the table does not exist.
  std::vector<std::u16string> Columns(std::u16string_view table);
  // Names of the indexes on the table (SQLite's automatic ones excluded).
  std::vector<std::u16string> Indexes(std::u16string_view table);
  int IndexCount(std::u16string_view table) { return static_cast<int>(Indexes(table).size()); }
  // The column an index orders by, or nothing when there is no such index.
  std::optional<std::u16string> IndexColumn(std::u16string_view index);
  void CreateIndex(std::u16string_view table, const IndexSpec& index);

  // One transaction; a failure or a kill before Commit leaves the file as it was.
  void Begin();
  void Commit();
  void Rollback();  // never throws: a failed rollback leaves a journal the next open rolls back
  bool InTransaction() const;

  // Runs a statement that returns no rows. Only for the program's own fixed texts.
  void Execute(std::string_view sql);

  // Hands every row of `table` to `visit`, in the order of `index`. `visit` may update the row
  // it is given; the walk goes on behind it and meets every row once.
  void ForEachRow(std::u16string_view table, std::u16string_view index, const std::function<void(TableRow&)>& visit);

  // The file change counter of the database header. SQLite moves it on for every session that
  // writes the file (in exclusive locking mode once, at the session's first write), so an
  // unchanged value shows that nobody has written the file since it was read.
  std::uint32_t ChangeCounter() const;

  sqlite3* Handle() const { return db_; }
  // Throws DbError carrying SQLite's message and the file name when rc is an error.
  void Check(int rc, std::string_view what) const;

 private:
  Database(sqlite3* db, std::filesystem::path path, bool exclusive);
  sqlite3* db_ = nullptr;
  std::shared_ptr<void> imageOwner_;  // outlives db_: the bytes of an image read in place
  std::filesystem::path path_;
  bool exclusive_ = false;
};

// The row a walk (Database::ForEachRow) stands on: its values, and an update in place.
// Statements are prepared once per walk; each step is one step of the index.
class TableRow {
 public:
  ~TableRow();
  TableRow(const TableRow&) = delete;
  TableRow& operator=(const TableRow&) = delete;

  // Column position of a name in the values (-1 when the table has no such column).
  int ColumnIndex(std::u16string_view column) const;
  std::int64_t RowId() const { return rowid_; }
  const FieldValue& Field(int column) const;

  // Rewrites columns of this row in place.
  void Update(const std::vector<std::pair<std::u16string, FieldValue>>& values);

 private:
  friend class Database;
  TableRow(Database& db, std::u16string table, std::u16string index, std::u16string keyColumn,
           std::vector<std::u16string> columns);
  void Prepare();
  void Load(sqlite3_stmt* stmt);
  // Each false when the table has no further row.
  bool StepFrom(sqlite3_stmt* stmt);
  bool First();
  bool Next();

  Database& db_;
  std::u16string table_;
  std::u16string index_;
  std::u16string keyColumn_;
  std::vector<std::u16string> columns_;
  int keyPos_ = 0;

  sqlite3_stmt* first_ = nullptr;   // ascending from the start
  sqlite3_stmt* after_ = nullptr;   // ascending from (key, rowid) > (?, ?)
  sqlite3_stmt* active_ = nullptr;  // the statement the next move continues

  std::int64_t rowid_ = 0;
  std::vector<FieldValue> values_;  // values_[keyPos_] re-positions the walk after an update
  std::vector<std::pair<std::u16string, sqlite3_stmt*>> updates_;  // by column set
};

}  // namespace kirimo
