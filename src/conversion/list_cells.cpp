/*
 * Reads a record of a separated list as cells with double-quote quoting, and quotes values for
 * writing them back. SplitRecord gives positions only, and CellValue turns one of them into text,
 * so a record is split once and its cells are read as needed. QuoteOpenAtEnd tells whether a
 * record goes on past a line break, and GuessSeparator picks tab or comma from sample lines.
 */
#include "conversion/list_cells.h"

namespace kirimo {

std::vector<ListCell> SplitRecord(std::u16string_view record, char16_t separator) {
  std::vector<ListCell> cells;
  std::size_t i = 0;
  for (;;) {
    ListCell cell;
    cell.begin = i;
    // Only a quote as the cell's first character opens quoting. Inside, a doubled quote is skipped
    // as an escaped one and the next lone quote closes; an unclosed quote runs to the record's
    // end, separators included.
    if (i < record.size() && record[i] == u'"') {
      cell.quoted = true;
      ++i;
      while (i < record.size()) {
        if (record[i] == u'"') {
          if (i + 1 < record.size() && record[i + 1] == u'"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    }
    // Whatever follows the closing quote up to the separator stays part of the cell.
    while (i < record.size() && record[i] != separator) ++i;
    cell.end = i;
    cells.push_back(cell);
    // A record ending with a separator gets a final empty cell: "a," gives cells [0, 1) and [2,
    // 2).
    if (i >= record.size()) break;
    ++i;  // the separator
  }
  return cells;
}

std::u16string CellValue(std::u16string_view record, const ListCell& cell) {
  const std::u16string_view raw = record.substr(cell.begin, cell.end - cell.begin);
  if (!cell.quoted) return std::u16string(raw);
  std::u16string value;
  // Starting at 1 skips the opening quote: raw "a""b"x gives a"bx.
  std::size_t i = 1;
  for (; i < raw.size(); ++i) {
    if (raw[i] == u'"') {
      if (i + 1 < raw.size() && raw[i + 1] == u'"') {
        value += u'"';
        ++i;
        continue;
      }
      ++i;
      break;
    }
    value += raw[i];
  }
  value += raw.substr(std::min(i, raw.size()));  // text after the closing quote, kept
  return value;
}

bool QuoteOpenAtEnd(std::u16string_view text, char16_t separator) {
  // open tracks a quoted cell. A quote opens one only at a cell's start, which a separator, CR or
  // LF begins, and a doubled quote inside keeps it open.
  bool open = false;
  bool cellStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (open) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          ++i;
        } else {
          open = false;
        }
      }
      continue;
    }
    if (c == separator || c == u'\n' || c == u'\r') {
      cellStart = true;
      continue;
    }
    if (c == u'"' && cellStart) open = true;
    cellStart = false;
  }
  return open;
}

std::u16string AsCell(std::u16string_view value, char16_t separator) {
  // A value without the separator, a quote, CR or LF comes back unchanged.
  if (value.find_first_of(std::u16string{separator, u'"', u'\r', u'\n'}) == std::u16string_view::npos)
    return std::u16string(value);
  std::u16string cell(1, u'"');
  for (const char16_t c : value) {
    if (c == u'"') cell += u'"';
    cell += c;
  }
  cell += u'"';
  return cell;
}

char16_t GuessSeparator(const std::vector<std::u16string>& lines) {
  std::size_t tabs = 0, commas = 0, withTabs = 0, withCommas = 0;
  for (const std::u16string& line : lines) {
    std::size_t t = 0, c = 0;
    for (const char16_t ch : line) {
      t += ch == u'\t';
      c += ch == u',';
    }
    tabs += t;
    commas += c;
    withTabs += t > 0;
    withCommas += c > 0;
  }
  // Tabs win when at least half as many lines have tabs as have commas and there are at least as
  // many tabs in all: 3 lines with tabs and 5 with commas, 10 tabs against 8 commas, gives a tab.
  if (withTabs > 0 && withTabs * 2 >= withCommas && tabs >= commas) return u'\t';
  if (withCommas > 0) return u',';
  if (withTabs > 0) return u'\t';
  // 0 when no line has either.
  return 0;
}

}  // namespace kirimo
