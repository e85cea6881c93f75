#pragma once
// Japan Post's offices with codes of their own (jigyosyo.zip): read from its CSV, kept in the
// dictionary file in a table of their own beside 郵便番号辞書, which stays as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kirimo {

class Database;

struct Office {
  std::int32_t code7 = 0;     // the office's own code
  std::int32_t code5 = 0;     // its old code, a 3-digit one times 100
  std::int16_t prefCode = 0;  // the program's numbering
  std::u16string name;        // as Japan Post writes it
  std::u16string address;     // municipality, town and the rest, without the prefecture
  bool operator==(const Office&) const = default;
};

inline constexpr std::u16string_view kOfficeTable = u"事業所";

struct OfficesResult {
  std::vector<Office> offices;
  std::optional<std::u16string> error;  // with the line number when it is about one line
};

// Whether `bytes` (a CSV of Japan Post's, plain) is the office file rather than the town list:
// its first row has 13 fields with a 7-digit code in the 8th.
bool LooksLikeOfficeFile(std::string_view bytes);

// Parses JIGYOSYO.CSV (code page 932, or UTF-8).
OfficesResult ParseOffices(std::string_view bytes);

// Writes the table (replacing one there) into an open database, inside the caller's transaction
// or its own. Throws DbError.
void WriteOfficeTable(Database& db, const std::vector<Office>& offices);

// The table's rows, in their order; empty when the file has no such table. Throws DbError
// when it is there and cannot be read.
std::vector<Office> ReadOfficeTable(Database& db);

}  // namespace kirimo
