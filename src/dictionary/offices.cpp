/*
 * Reads Japan Post's office CSV into Office records and copies them into and out of an SQLite
 * table. The bytes are decoded as UTF-8 (with or without a BOM) or else as code page 932, then
 * split into lines and fields, and each 13-field row gives one Office. The first bad row throws
 * away every row already read and reports its line. WriteOfficeTable replaces the table, inserting
 * one row per office, and ReadOfficeTable reads the rows back in rowid order, skipping any whose
 * numbers are out of range or whose texts are empty.
 */
#include "dictionary/offices.h"

#include <sqlite3.h>

#include <memory>

#include "dictionary/db_engine.h"
#include "dictionary/ken_all.h"
#include "text/text.h"

namespace kirimo {

namespace {

// The fields of one line of the office file (none for a quote left open, which the field
// count then refuses).
std::vector<std::u16string> Fields(std::u16string_view line) {
  std::vector<std::u16string> fields;
  // Clearing the fields after a false return gives a count of 0, so a line with an open quote
  // fails every field-count check.
  if (!SplitCsv(line, fields)) fields.clear();
  return fields;
}

int Digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'０' && c <= u'９') return c - u'０';
  return -1;
}

// The number the digits of `text` make (spaces ignored); -1 when anything else is there or
// there are more than `maxDigits`.
std::int32_t Number(std::u16string_view text, std::size_t maxDigits, std::size_t* digits = nullptr) {
  std::int32_t n = 0;
  std::size_t count = 0;
  for (const char16_t c : text) {
    if (c == u' ') continue;
    const int d = Digit(c);
    // The count is checked as each digit is added, so n never holds more than maxDigits digits (7
    // at most here) and cannot overflow. This early return leaves `digits` untouched. For example,
    // "１２ 3" gives 123 with 3 digits.
    if (d < 0 || ++count > maxDigits) return -1;
    n = n * 10 + d;
  }
  if (digits) *digits = count;
  return count == 0 ? -1 : n;
}

std::u16string Decode(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return FromUtf8(bytes.substr(3));
  if (IsValidUtf8(bytes)) return FromUtf8(bytes);
  return FromCp932(bytes);
}

std::string_view FirstLine(std::string_view bytes) {
  const std::size_t end = bytes.find_first_of("\r\n");
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

std::string Quoted(std::u16string_view name) { return "\"" + ToUtf8(name) + "\""; }

}  // namespace

bool LooksLikeOfficeFile(std::string_view bytes) {
  // Only the first line within the first 4096 bytes is decoded, so a whole town list is never
  // decoded just to tell the two files apart.
  const std::u16string line = Decode(FirstLine(bytes.substr(0, 4096)));
  const std::vector<std::u16string> f = Fields(line);
  std::size_t digits = 0;
  // The test counts digits rather than checking the value, so a code with leading zeros such as
  // 0600000 still passes.
  return f.size() == 13 && Number(f[7], 7, &digits) >= 0 && digits == 7;
}

OfficesResult ParseOffices(std::string_view bytes) {
  OfficesResult result;
  const std::u16string text = Decode(bytes);
  std::size_t start = 0;
  long lineNumber = 0;
  while (start < text.size()) {
    // A CR, an LF or a CR LF each ends one line, and a CR LF is stepped over as a single break, so
    // lineNumber counts blank lines but not the halves of a pair.
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    start = end + 1;
    if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    ++lineNumber;
    if (line.empty()) continue;
    const std::vector<std::u16string> f = Fields(line);
    auto fail = [&](std::u16string_view why) {
      result.offices.clear();
      result.error = FromUtf8(std::to_string(lineNumber)) + u"行目: " + std::u16string(why);
      return result;
    };
    if (f.size() != 13) return fail(u"日本郵便の事業所データではありません (項目の数が違います)");
    const std::int32_t jis = Number(f[0], 5);
    std::size_t digits = 0;
    const std::int32_t code7 = Number(f[7], 7, &digits);
    if (jis < 0 || code7 < 0 || digits != 7) return fail(u"日本郵便の事業所データではありません (番号が読めません)");
    std::size_t oldDigits = 0;
    const std::int32_t old = Number(f[8], 5, &oldDigits);
    Office office;
    office.code7 = code7;
    // If the old code is blank or unreadable, code5 takes the first five of the seven digits
    // (1008799 gives 10087). A 3-digit old code is padded (100 gives 10000), and 4 or 5 digits are
    // kept as read.
    office.code5 = old < 0 ? code7 / 100 : oldDigits == 3 ? old * 100 : old;
    // jis / 1000 drops the last three digits of the local code, so 13101 gives 13.
    office.prefCode = PrefCodeFromJis(jis / 1000);
    if (office.prefCode <= 0) return fail(u"都道府県コードが読めません");
    office.name = Trim(f[2]);
    office.address = f[4] + f[5] + f[6];
    result.offices.push_back(std::move(office));
  }
  if (result.offices.empty()) result.error = u"日本郵便の事業所データではありません (行がありません)";
  return result;
}

void WriteOfficeTable(Database& db, const std::vector<Office>& offices) {
  const std::string table = Quoted(kOfficeTable);
  // Dropping the table first makes this a replacement. The column names and their order match the
  // SELECT in ReadOfficeTable.
  db.Execute("DROP TABLE IF EXISTS " + table);
  db.Execute("CREATE TABLE " + table + " (\"郵便番号７\" INTEGER NOT NULL, \"郵便番号５\" INTEGER NOT NULL, " +
             "\"県コード\" INTEGER NOT NULL, \"名称\" TEXT NOT NULL, \"住所\" TEXT NOT NULL)");
  const std::string insert = "INSERT INTO " + table + " VALUES (?1, ?2, ?3, ?4, ?5)";
  sqlite3_stmt* stmt = nullptr;
  db.Check(sqlite3_prepare_v2(db.Handle(), insert.c_str(), -1, &stmt, nullptr), "prepare insert");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
  for (const Office& o : offices) {
    // One prepared statement serves every row, and it is reset before each new set of bindings.
    static_cast<void>(sqlite3_reset(stmt));
    db.Check(sqlite3_bind_int64(stmt, 1, o.code7), "bind");
    db.Check(sqlite3_bind_int64(stmt, 2, o.code5), "bind");
    db.Check(sqlite3_bind_int64(stmt, 3, o.prefCode), "bind");
    // The lengths are in bytes, two per UTF-16 unit. SQLITE_STATIC leaves the text uncopied, and
    // `o` stays in `offices` through the step below.
    db.Check(sqlite3_bind_text16(stmt, 4, o.name.data(), static_cast<int>(o.name.size() * 2), SQLITE_STATIC), "bind");
    db.Check(sqlite3_bind_text16(stmt, 5, o.address.data(), static_cast<int>(o.address.size() * 2), SQLITE_STATIC),
             "bind");
    db.Check(sqlite3_step(stmt), "insert");
  }
}

std::vector<Office> ReadOfficeTable(Database& db) {
  std::vector<Office> offices;
  if (!db.HasTable(kOfficeTable)) return offices;
  const std::string select = "SELECT \"郵便番号７\", \"郵便番号５\", \"県コード\", \"名称\", \"住所\" FROM " +
                             Quoted(kOfficeTable) + " ORDER BY rowid";
  sqlite3_stmt* stmt = nullptr;
  db.Check(sqlite3_prepare_v2(db.Handle(), select.c_str(), -1, &stmt, nullptr), "read offices");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) db.Check(rc, "read offices");
    Office o;
    const sqlite3_int64 code7 = sqlite3_column_int64(stmt, 0);
    const sqlite3_int64 code5 = sqlite3_column_int64(stmt, 1);
    const sqlite3_int64 pref = sqlite3_column_int64(stmt, 2);
    // A row out of range is someone else's: it is left out rather than trusted.
    if (code7 < 0 || code7 > 9999999 || code5 < 0 || code5 > 99999 || pref < 1 || pref > 47) continue;
    o.code7 = static_cast<std::int32_t>(code7);
    o.code5 = static_cast<std::int32_t>(code5);
    o.prefCode = static_cast<std::int16_t>(pref);
    auto text = [&](int column) {
      // sqlite3_column_text16 is called before sqlite3_column_bytes16, so the byte count is that
      // of the UTF-16 form. A NULL column gives an empty string, and the row is then skipped
      // below.
      const void* p = sqlite3_column_text16(stmt, column);
      const int bytes = sqlite3_column_bytes16(stmt, column);
      return p ? std::u16string(static_cast<const char16_t*>(p), static_cast<std::size_t>(bytes) / 2) : std::u16string();
    };
    o.name = text(3);
    o.address = text(4);
    if (o.name.empty() || o.address.empty()) continue;
    offices.push_back(std::move(o));
  }
  return offices;
}

}  // namespace kirimo
