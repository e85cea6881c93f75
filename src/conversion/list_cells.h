#pragma once
// A line of a CSV or tab-separated list read as cells (RFC 4180 quoting). A record may run
// over several lines when a quoted cell holds a line break; such a record is handled as one
// text with its inner breaks as they are.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kirimo {

struct ListCell {
  std::size_t begin = 0;  // where the cell's text begins in the record, its quotes included
  std::size_t end = 0;    // where it ends (at the separator or the record's end)
  bool quoted = false;
};

// The cells of a record; an empty record has one empty cell.
std::vector<ListCell> SplitRecord(std::u16string_view record, char16_t separator);

// What a cell holds: without its quotes, "" read as ".
std::u16string CellValue(std::u16string_view record, const ListCell& cell);

// Whether a quoted cell is still open at the end of `text`, read from a record's start.
bool QuoteOpenAtEnd(std::u16string_view text, char16_t separator);

// `value` as a cell: quoted, its quotes doubled, when it holds the separator, a quote or a
// line break; as it is otherwise.
std::u16string AsCell(std::u16string_view value, char16_t separator);

// The separator of a list: a tab when the lines have tabs and more of them than commas, a
// comma when they have commas, 0 when they have neither.
char16_t GuessSeparator(const std::vector<std::u16string>& lines);

}  // namespace kirimo
