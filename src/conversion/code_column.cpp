/*
 * Finds which columns of a separated list hold the address and the postal code, and writes codes
 * into the code column. FindListLayout scores each column of the first records by how well the
 * lookup reads its cells. It then settles the address column, widens it over neighbouring address
 * parts, and finds the code column or plans a new one. ColumnConversion joins fed lines into
 * records while a quoted cell is open and makes at most one edit per record, inserting, filling or
 * replacing the code cell. It logs each result and splits the record back into its lines,
 * colouring the code. ConvertColumns drives it line by line under cancellation,
 * ConvertColumnsInBlocks runs it over blocks on threads, and both record how far each line's end
 * moved in the output.
 */
#include "conversion/code_column.h"

#include <algorithm>
#include <array>

#include "app/constants.h"
#include "conversion/code_text.h"
#include "conversion/list_cells.h"
#include "conversion/parallel_run.h"
#include "conversion/written_code.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "lookup/office_match.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

namespace {

// At most this many data records are scored when the layout is looked for.
constexpr std::size_t kSampleRecords = 200;
// The header given to a new code column when the user named none.
constexpr std::u16string_view kNewHeader = u"郵便番号";

// A header as it is compared: wide, kana folded, one case, no spaces.
std::u16string HeaderKey(std::u16string_view text) {
  // "Zip Code" and "ZIP code" give the same key, since spaces are dropped and capitals lowered
  // after the text is widened.
  std::u16string key;
  for (char16_t c : FoldKana(ToWide(Trim(text)))) {
    if (c == u'　' || c == u' ') continue;
    if (c >= u'Ａ' && c <= u'Ｚ') c = static_cast<char16_t>(c - u'Ａ' + u'ａ');
    key += c;
  }
  return key;
}

// A blank cell never matches; the keys are built once, on the first call.
bool IsCodeHeader(std::u16string_view cell) {
  static const std::array<std::u16string, 9> keys = {
      HeaderKey(u"郵便番号"), HeaderKey(u"〒"),        HeaderKey(u"郵便"),     HeaderKey(u"郵便番号１"),
      HeaderKey(u"ZIP"),      HeaderKey(u"Postal Code"), HeaderKey(u"ZIP Code"), HeaderKey(u"Postcode"),
      HeaderKey(u"〒番号")};
  const std::u16string key = HeaderKey(cell);
  return !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Words a header of an address's column (or of a part of one) holds.
bool IsAddressHeader(std::u16string_view cell) {
  // Matched as substrings of the narrowed, upper-cased cell, so "Address 1" and "現住所" both count.
  static constexpr std::array<std::u16string_view, 14> words = {
      u"住所", u"所在地", u"都道府県", u"市区町村", u"町域", u"番地", u"丁目",
      u"建物", u"方書",   u"町名",     u"アドレス", u"ビル", u"マンション", u"ADDRESS"};
  const std::u16string upper = ToNarrow(Trim(cell));
  std::u16string folded;
  for (char16_t c : upper) folded += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  for (const std::u16string_view w : words)
    if (folded.find(w) != std::u16string::npos) return true;
  return false;
}

bool IsPrefectureName(std::u16string_view text) {
  const std::u16string t = Trim(text);
  if (t.empty()) return false;
  for (int code = 1; code <= 47; ++code)
    if (PrefectureName(code) == t) return true;
  return false;
}

// 2 when the lookup settles the text on a town, 1 when it reaches no further than a
// municipality or offers a list, 0 when it finds nothing.
int LookupScore(const AddressIndex& index, const Settings& settings, std::u16string_view text) {
  const std::u16string t = Trim(text);
  if (t.empty()) return 0;
  const LookupAnswer answer = settings.refineLookup ? LookupAddressRefined(index, t) : LookupAddress(index, t);
  // A single answer at area level scores like a list; only a town scores 2.
  if (answer.Single()) return answer.entries.front().IsAreaLevel() ? 1 : 2;
  return answer.Choice() ? 1 : 0;
}

std::vector<std::u16string> Values(std::u16string_view record, char16_t separator) {
  std::vector<std::u16string> values;
  for (const ListCell& cell : SplitRecord(record, separator)) values.push_back(CellValue(record, cell));
  return values;
}

// {"東京都", " 千代田区", "丸の内"} from 0 to 1 gives "東京都千代田区"; a row shorter than `last` simply ends the
// text early.
std::u16string Joined(const std::vector<std::u16string>& values, int first, int last) {
  std::u16string text;
  for (int c = first; c <= last && c < static_cast<int>(values.size()); ++c) text += Trim(values[static_cast<std::size_t>(c)]);
  return text;
}

// The column a user named: its number, or the first whose header reads the same.
std::optional<int> NamedColumn(const ColumnName& name, const std::vector<std::u16string>& headers, int columns) {
  // A number counts from 1 and must lie within the widest row. A header is matched by key among
  // the first row's cells, and the first match wins.
  if (name.number) {
    if (*name.number >= 1 && *name.number <= columns) return *name.number - 1;
    return std::nullopt;
  }
  const std::u16string key = HeaderKey(*name.header);
  for (std::size_t c = 0; c < headers.size(); ++c)
    if (HeaderKey(headers[c]) == key) return static_cast<int>(c);
  return std::nullopt;
}

std::u16string Number(std::int64_t n) { return FromUtf8(std::to_string(n)); }

}  // namespace

// Reads up to twice `max` lines, since a record can span lines, and joins them into at most `max`
// records. A last record whose quote never closes is kept as it is.
ListRecords FirstRecords(std::u16string_view text, std::size_t max, char16_t separator) {
  ListRecords first;
  std::vector<std::u16string> lines;
  for (std::size_t start = 0; start < text.size() && lines.size() < max * 2;) {
    std::size_t end = text.find(kCRLF, start);
    if (end == std::u16string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + kCRLF.size();
  }
  first.separator = separator ? separator : GuessSeparator(lines);
  std::u16string record;
  bool open = false;
  for (const std::u16string& line : lines) {
    if (first.records.size() >= max) break;
    if (open) record += u'\n';
    record += line;
    open = QuoteOpenAtEnd(record, first.separator);
    if (!open) {
      first.records.push_back(std::move(record));
      record.clear();
    }
  }
  if (open && first.records.size() < max) first.records.push_back(std::move(record));
  return first;
}

LayoutFinding FindListLayout(const ListRecords& first, const AddressIndex& index, const Settings& settings,
                             const ColumnName& code, const ColumnName& address) {
  LayoutFinding finding;
  ListLayout& layout = finding.layout;
  layout.separator = first.separator;
  if (layout.separator == 0 || first.records.empty()) {
    finding.issue = LayoutIssue::NotAList;
    finding.message = u"列に分かれた一覧（CSV またはタブ区切り）ではありません";
    return finding;
  }
  std::vector<std::vector<std::u16string>> rows;
  int columns = 0;
  // `columns` is the widest row, so the cells a shorter row lacks read as empty through `cell`
  // below.
  for (const std::u16string& record : first.records) {
    rows.push_back(Values(record, layout.separator));
    columns = std::max(columns, static_cast<int>(rows.back().size()));
  }
  const std::vector<std::u16string>& top = rows.front();
  const bool headerWords = std::any_of(top.begin(), top.end(), [](const std::u16string& cell) {
    return IsCodeHeader(cell) || IsAddressHeader(cell);
  });
  // The data rows scored: after the first when there is more than one.
  const std::size_t from = rows.size() > 1 ? 1 : 0;
  // With 500 records, rows 1 to 200 are scored.
  const std::size_t to = std::min(rows.size(), from + kSampleRecords);
  auto cell = [&](std::size_t r, int c) -> std::u16string_view {
    return c < static_cast<int>(rows[r].size()) ? std::u16string_view(rows[r][static_cast<std::size_t>(c)])
                                                : std::u16string_view();
  };
  // A column of 200 cells that each settle on a town scores 400.
  std::vector<int> scores(static_cast<std::size_t>(columns), 0);
  for (std::size_t r = from; r < to; ++r)
    for (int c = 0; c < columns; ++c) scores[static_cast<std::size_t>(c)] += LookupScore(index, settings, cell(r, c));

  // The address column: named, or the one where addresses are recognised.
  int best = -1;
  if (address.Given()) {
    const std::optional<int> named = NamedColumn(address, top, columns);
    if (!named) {
      finding.issue = LayoutIssue::NoSuchColumn;
      finding.message = u"住所の列が見つかりません: " +
                        (address.header ? *address.header : Number(address.number.value_or(0)));
      return finding;
    }
    best = *named;
  } else {
    // Strictly greater keeps the leftmost of equal scores; a column scoring 0 is never chosen.
    for (int c = 0; c < columns; ++c)
      if (scores[static_cast<std::size_t>(c)] > 0 && (best < 0 || scores[static_cast<std::size_t>(c)] > scores[static_cast<std::size_t>(best)]))
        best = c;
    if (best < 0) {
      finding.issue = LayoutIssue::NoAddress;
      finding.message = u"住所の列が見つかりません";
      return finding;
    }
    // Another column that does nearly as well, not a part of the same address: ask.
    const int top_score = scores[static_cast<std::size_t>(best)];
    for (int c = 0; c < columns; ++c) {
      // Columns next to the best are passed over, since they may hold parts of the same address.
      // Another column is a contender at 90% of the best or more: with 200 at the best, 180
      // qualifies and 179 does not.
      if (c == best || std::abs(c - best) == 1) continue;
      if (scores[static_cast<std::size_t>(c)] * 10 >= top_score * 9) finding.contenders.push_back(c);
    }
    if (!finding.contenders.empty()) {
      // A header that says 住所 settles it.
      std::vector<int> all = finding.contenders;
      all.push_back(best);
      std::vector<int> named;
      // Header words are consulted only when the first row looks like a header, and they settle
      // the choice only when exactly one of these columns is headed as an address.
      if (headerWords)
        for (int c : all)
          if (IsAddressHeader(cell(0, c))) named.push_back(c);
      if (named.size() == 1) {
        best = named.front();
        finding.contenders.clear();
      } else {
        // The contenders returned include the best column, in column order.
        std::sort(all.begin(), all.end());
        finding.contenders = all;
        finding.issue = LayoutIssue::Unclear;
        finding.message = u"住所の列を決められません";
        return finding;
      }
    }
  }
  // Without header words, the first row is still a header when its cell in the address column
  // finds nothing while the data rows do find addresses, and none of its cells reads as a postal
  // code.
  layout.header = headerWords ||
                  (rows.size() > 1 && LookupScore(index, settings, cell(0, best)) == 0 &&
                   scores[static_cast<std::size_t>(best)] > 0 &&
                   std::none_of(top.begin(), top.end(), [](const std::u16string& v) { return ReadCodeCell(v).has_value(); }));

  // The code column: named, by its header, or by its contents.
  if (code.Given()) {
    // A named column that exists is used. A header alone that is not there leaves codeColumn at
    // -1, so a new column is inserted under that header; any other name is an error.
    const std::optional<int> named = NamedColumn(code, top, columns);
    if (named) {
      layout.codeColumn = *named;
    } else if (code.header && !code.number) {
      // A header that is not there yet: the new column gets it.
      layout.codeColumn = -1;
    } else {
      finding.issue = LayoutIssue::NoSuchColumn;
      finding.message = u"郵便番号の列が見つかりません: " + Number(code.number.value_or(0));
      return finding;
    }
  }
  // The address's parts: a prefecture column before it, the town and house number after it.
  layout.addressFirst = layout.addressLast = best;
  // Reads codeColumn as it stands at each call, so a code column found by its header just below
  // also stops the widening.
  const auto isCode = [&](int c) { return c == layout.codeColumn; };
  if (!code.Given() && layout.header) {
    for (int c = 0; c < columns; ++c)
      if (c != best && IsCodeHeader(cell(0, c))) {
        layout.codeColumn = c;
        break;
      }
  }
  // To the left: a prefecture's column, a municipality's that the rest of the address follows.
  for (int c = best - 1; c >= 0 && !isCode(c); --c) {
    bool part = false;
    if (layout.header) {
      part = IsAddressHeader(cell(0, c)) && !IsCodeHeader(cell(0, c));
    } else {
      // Without headers, a column joins on the left when a strict majority of its filled cells are
      // prefecture names, or read as something and settle on a town when joined with the address
      // columns to their right: 3 of 5 filled is enough, since 6 > 5.
      int yes = 0, filled = 0;
      for (std::size_t r = from; r < to; ++r) {
        const std::u16string_view v = cell(r, c);
        if (Trim(v).empty()) continue;
        ++filled;
        if (IsPrefectureName(v) || (LookupScore(index, settings, v) >= 1 &&
                                    LookupScore(index, settings, Joined(rows[r], c, layout.addressLast)) == 2))
          ++yes;
      }
      part = filled > 0 && yes * 2 > filled;
    }
    if (!part) break;
    layout.addressFirst = c;
  }
  // A column joins on the right when its header names an address part or, without headers, when
  // adding it raises the number of rows whose joined address settles on a town.
  for (int c = best + 1; c < columns && !isCode(c); ++c) {
    bool part = layout.header && IsAddressHeader(cell(0, c)) && !IsCodeHeader(cell(0, c));
    if (!layout.header) {
      int before = 0, after = 0;
      for (std::size_t r = from; r < to; ++r) {
        before += LookupScore(index, settings, Joined(rows[r], layout.addressFirst, c - 1)) == 2;
        after += LookupScore(index, settings, Joined(rows[r], layout.addressFirst, c)) == 2;
      }
      part = after > before;
    }
    if (!part) break;
    layout.addressLast = c;
  }
  if (!code.Given() && layout.codeColumn < 0) {
    // By contents: every filled cell a postal code, at least one of them a 7-digit one.
    for (int c = 0; c < columns && layout.codeColumn < 0; ++c) {
      if (c >= layout.addressFirst && c <= layout.addressLast) continue;
      bool all = true, seven = false, any = false;
      for (std::size_t r = layout.header ? 1 : 0; r < to && all; ++r) {
        const std::u16string_view v = cell(r, c);
        if (Trim(v).empty()) continue;
        any = true;
        const std::optional<WrittenCode> w = ReadCodeCell(v);
        all = w.has_value();
        seven = seven || (w && w->digits.size() == 7);
      }
      if (any && all && seven) layout.codeColumn = c;
    }
  }
  // Caught, for example, when the same column is named for both the code and the address.
  if (layout.codeColumn >= layout.addressFirst && layout.codeColumn <= layout.addressLast) {
    finding.issue = LayoutIssue::NoSuchColumn;
    finding.message = u"郵便番号の列と住所の列が同じです";
    return finding;
  }
  // A found code column keeps its header text. A new column takes the user's header, and Convert
  // falls back to kNewHeader when this stays empty.
  if (layout.codeColumn >= 0 && layout.header) layout.codeHeader = std::u16string(cell(0, layout.codeColumn));
  if (layout.codeColumn < 0 && code.header && !code.number) layout.codeHeader = *code.header;
  return finding;
}

// Columns are shown counted from 1: code column 2 with address columns 3 to 4 reads 3列目 and
// 4列目～5列目.
std::u16string DescribeLayout(const ListLayout& layout) {
  std::u16string text = u"郵便番号の列：";
  if (layout.codeColumn >= 0) {
    text += Number(layout.codeColumn + 1) + u"列目";
    if (!layout.codeHeader.empty()) text += u"「" + layout.codeHeader + u"」";
  } else {
    text += u"住所の列の前に挿入";
  }
  text += u"　住所の列：" + Number(layout.addressFirst + 1) + u"列目";
  if (layout.addressLast > layout.addressFirst) text += u"～" + Number(layout.addressLast + 1) + u"列目";
  return text;
}

std::vector<std::vector<std::u16string>> PreviewCells(const ListRecords& first, std::size_t rows) {
  std::vector<std::vector<std::u16string>> cells;
  for (std::size_t r = 0; r < first.records.size() && r < rows; ++r) cells.push_back(Values(first.records[r], first.separator));
  return cells;
}

// Address cells are trimmed and run together with nothing between them. The code cell is kept raw,
// with its span in the record and its quoting, and the remaining cells are joined with commas for
// the office match.
RecordCells ReadRecord(std::u16string_view record, const ListLayout& layout) {
  RecordCells read;
  const std::vector<ListCell> cells = SplitRecord(record, layout.separator);
  const int count = static_cast<int>(cells.size());
  for (int c = 0; c < count; ++c) {
    const std::u16string value = CellValue(record, cells[static_cast<std::size_t>(c)]);
    if (c >= layout.addressFirst && c <= layout.addressLast) {
      read.address += Trim(value);
    } else if (c == layout.codeColumn) {
      read.code = value;
      read.codeBegin = cells[static_cast<std::size_t>(c)].begin;
      read.codeEnd = cells[static_cast<std::size_t>(c)].end;
      read.codeQuoted = cells[static_cast<std::size_t>(c)].quoted;
    } else {
      if (!read.others.empty()) read.others += u',';
      read.others += value;
    }
  }
  return read;
}

// Asking each time overrides the setting for how candidates are taken unasked.
ColumnConversion::ColumnConversion(const Settings& settings, const AddressIndex& index, const ListLayout& layout,
                                   ConversionQuestions& questions, const CancellationToken& cancel)
    : settings_(settings),
      index_(index),
      layout_(layout),
      questions_(questions),
      cancel_(cancel),
      rule_(settings.confirmEach ? CandidateRule::Ask : settings.candidatesWithoutConfirm) {}

// An empty lineEnd marks the text's last line, which is converted even with a quote still open.
void ColumnConversion::Feed(std::u16string_view text, std::u16string_view lineEnd) {
  ++lineNumber_;
  lines_.emplace_back(text);
  ends_.emplace_back(lineEnd);
  std::u16string record;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (k) record += u'\n';
    record += lines_[k];
  }
  // A quoted cell with a line break: the record goes on in the next line.
  if (QuoteOpenAtEnd(record, layout_.separator) && !lineEnd.empty()) return;
  Convert();
}

void ColumnConversion::Finish() {
  // Lines still held when feeding stops go out unchanged.
  if (!lines_.empty()) PassThrough();
}

void ColumnConversion::PassThrough() {
  for (std::size_t k = 0; k < lines_.size(); ++k) out_.push_back({lines_[k], ends_[k], {}});
  lines_.clear();
  ends_.clear();
}

std::optional<AddressEntry> ColumnConversion::LookUp(const std::u16string& address, std::int64_t number,
                                                     bool& several) {
  several = false;
  const LookupAnswer looked =
      settings_.refineLookup ? LookupAddressRefined(index_, address) : LookupAddress(index_, address);
  if (looked.Single()) return looked.entries.front();
  if (!looked.Choice()) return std::nullopt;
  struct {
    const std::vector<AddressEntry>& offered;
    int visited;
  } quiet{looked.entries, looked.preselected};
  several = true;
  // An office named in the record at one of the entries settles it.
  if (settings_.useOfficeCodes && index_.Offices() && officeLine_) {
    std::size_t which = 0;
    if (index_.Offices()->FindAmong(index_, officeLine_->first, officeLine_->second, quiet.offered, which))
      return quiet.offered[which];
  }
  if (rule_ == CandidateRule::First) {
    ++firstTaken_;
    return quiet.offered.front();
  }
  if (rule_ == CandidateRule::Skip) return std::nullopt;
  RichTextModel line;
  line.SetText(address);
  const CandidateAnswer answer =
      questions_.ChooseCandidate({number, line, {0, line.TextLength()}}, quiet.offered, quiet.visited, looked.normalized);
  if (cancel_.Cancelled()) return std::nullopt;
  // An answer may also set the rule for all later records, such as skipping the rest; Ask leaves
  // the rule as it was.
  if (answer.rest != CandidateRule::Ask) rule_ = answer.rest;
  if (rule_ == CandidateRule::First) {
    ++firstTaken_;
    return quiet.offered.front();
  }
  // A skip, no choice or an index outside the list gives no address.
  if (rule_ == CandidateRule::Skip || !answer.chosen || *answer.chosen < 0 ||
      *answer.chosen >= static_cast<int>(quiet.offered.size()))
    return std::nullopt;
  return quiet.offered[static_cast<std::size_t>(*answer.chosen)];
}

void ColumnConversion::Convert() {
  std::u16string record;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (k) record += u'\n';
    record += lines_[k];
  }
  // The record's first line: lineNumber_ 7 with two lines held gives 6.
  const std::int64_t number = lineNumber_ - static_cast<std::int64_t>(lines_.size()) + 1;
  ++records_;
  const char16_t sep = layout_.separator;
  const std::vector<ListCell> cells = SplitRecord(record, sep);
  const auto cellCount = static_cast<int>(cells.size());
  // Null when the record has fewer cells than the address's first column needs.
  const ListCell* addressCell = layout_.addressFirst < cellCount ? &cells[static_cast<std::size_t>(layout_.addressFirst)] : nullptr;
  // A new cell is written as the address's cell is: quoted when that one is.
  auto styled = [&](std::u16string_view value) {
    // In a quoted address column, a"b is written as "a""b"; otherwise AsCell decides how the value
    // is written.
    if (addressCell && addressCell->quoted) {
      std::u16string quoted(1, u'"');
      for (char16_t c : value) {
        if (c == u'"') quoted += u'"';
        quoted += c;
      }
      quoted += u'"';
      return quoted;
    }
    return AsCell(value, sep);
  };

  // A record gets at most one edit: `remove` characters at `at` replaced by `insert`.
  std::size_t at = 0, remove = 0;
  std::u16string insert;
  bool edit = false;
  // A record of nothing but spaces, separators, tabs, quotes and breaks counts as blank.
  const bool blank = std::all_of(record.begin(), record.end(), [&](char16_t c) { return IsTrimSpace(c) || c == sep || c == u'\t' || c == u'"' || c == u'\n'; });
  // The header record only gains the new column's header, placed with its separator in front of
  // the address cell; it adds to no count.
  if (records_ == 1 && layout_.header) {
    if (layout_.codeColumn < 0 && addressCell) {
      at = addressCell->begin;
      insert = styled(layout_.codeHeader.empty() ? kNewHeader : std::u16string_view(layout_.codeHeader));
      insert += sep;
      edit = true;
    }
  } else if (blank) {
    // Nothing to look up, and nothing to add to an empty line.
  } else if (!addressCell) {
    ++counts_.unrecognised;
  } else {
    const RecordCells read = ReadRecord(record, layout_);
    // The office match reads the other cells, a comma and the address, with `second` pointing to
    // the address; the pointer to this local is cleared right after LookUp.
    std::pair<std::u16string, std::size_t> officeLine{read.others + u',', 0};
    officeLine.second = officeLine.first.size();
    officeLine.first += read.address;
    officeLine_ = &officeLine;
    bool several = false;
    std::optional<AddressEntry> found = read.address.empty() ? std::nullopt : LookUp(read.address, number, several);
    officeLine_ = nullptr;
    // A cancelled question leaves the record as written, and nothing is logged for it.
    if (cancel_.Cancelled()) {
      PassThrough();
      return;
    }
    if (!found) {
      if (several) {
        ++counts_.several;
        log_.push_back({LogRecord::Kind::Several, number, read.address, u"", false});
      } else {
        ++counts_.unrecognised;
      }
    } else {
      AddressEntry entry = *found;
      // `area` keeps the lookup's own entry, so a written area code still agrees after an office
      // code replaces `entry`'s.
      const AddressEntry area = entry;
      bool office = false;
      if (settings_.useOfficeCodes && index_.Offices()) {
        std::u16string line = read.others;
        line += u',';
        const std::size_t addressAt = line.size();
        line += read.address;
        const std::optional<WrittenCode> writtenCell = read.code ? ReadCodeCell(*read.code) : std::nullopt;
        const std::u16string writtenDigits = writtenCell ? writtenCell->digits : std::u16string();
        if (const Office* o = index_.Offices()->Find(index_, line, addressAt, area, writtenDigits)) {
          entry.code7 = o->code7;
          entry.code5 = o->code5;
          office = true;
        }
      }
      const std::u16string code = CellCode(entry, settings_);
      LogRecord logged{LogRecord::Kind::Converted, number, read.address, code, false, u"", office};
      if (layout_.codeColumn < 0) {
        at = addressCell->begin;
        insert = styled(code);
        insert += sep;
        edit = true;
      } else if (layout_.codeColumn >= cellCount) {
        at = record.size();
        insert.assign(static_cast<std::size_t>(layout_.codeColumn - cellCount + 1), sep);
        insert += styled(code);
        edit = true;
      } else if (Trim(*read.code).empty() && read.code->find(u'\n') == std::u16string::npos) {
        at = read.codeBegin;
        remove = read.codeEnd - read.codeBegin;
        insert = styled(code);
        edit = true;
      } else {
        // A written code that agrees with the office's or the area's code is kept; a cell that
        // reads as no code is logged by its trimmed text.
        const std::optional<WrittenCode> w = ReadCodeCell(*read.code);
        logged.written = w ? w->digits : Trim(*read.code);
        const bool agrees = w && (CodeAgrees(w->digits, entry) || CodeAgrees(w->digits, area));
        // Cells holding a line break are never overwritten, so the record keeps its breaks and
        // splits back into the same lines.
        if (!agrees && settings_.replaceExisting && read.code->find(u'\n') == std::u16string::npos) {
          at = read.codeBegin;
          remove = read.codeEnd - read.codeBegin;
          insert = read.codeQuoted ? styled(code) : AsCell(code, sep);
          // A quoted code cell stays quoted: styled when the address cell is quoted too, and
          // otherwise wrapped in plain quotes.
          if (read.codeQuoted && !(addressCell && addressCell->quoted)) {
            insert = u"\"" + code + u"\"";
          }
          logged.replaced = true;
          edit = true;
        } else {
          logged.kind = LogRecord::Kind::Kept;
          ++counts_.kept;
        }
      }
      // Only an actual edit counts as converted; a kept code is counted as kept instead.
      if (edit) {
        ++counts_.converted;
        ++written_;
      }
      log_.push_back(std::move(logged));
    }
  }

  if (edit) record.replace(at, remove, insert);
  // Back into its lines; the colours go on the line that holds the code.
  std::size_t start = 0;
  // Each held line takes the text up to the next break, and the last one takes the rest; each
  // keeps its original line end.
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    std::size_t end = record.find(u'\n', start);
    if (end == std::u16string::npos || k + 1 == lines_.size()) end = k + 1 == lines_.size() ? record.size() : end;
    OutLine line{record.substr(start, end - start), ends_[k], {}};
    // The colour run goes on the line where the edit begins; for a data record in a new column,
    // its length leaves out the trailing separator.
    if (edit && at >= start && at <= end && !insert.empty()) {
      const auto codeAt = static_cast<std::int64_t>(at - start);
      line.runs.push_back({codeAt, static_cast<std::int64_t>(insert.size() - (layout_.codeColumn < 0 && !(records_ == 1 && layout_.header) ? 1 : 0)), kBrightMagenta});
    }
    out_.push_back(std::move(line));
    start = end + 1;
  }
  lines_.clear();
  ends_.clear();
}

std::vector<ColumnConversion::OutLine> ColumnConversion::TakeLines() {
  // Moved out and cleared, so the next call returns only the lines produced since.
  std::vector<OutLine> out = std::move(out_);
  out_.clear();
  return out;
}

std::vector<LogRecord> ColumnConversion::TakeLog() {
  std::vector<LogRecord> out = std::move(log_);
  log_.clear();
  return out;
}

ConversionResult ConvertColumns(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                                const ListLayout& layout, ConversionQuestions& questions,
                                const CancellationToken& cancel) {
  ConversionResult result;
  ColumnConversion run(settings, index, layout, questions, cancel);
  result.log.push_back({LogRecord::Kind::Note, 0, DescribeLayout(layout), u"", false});
  std::vector<std::size_t> sourceEnds;  // where each line's break stands in the source
  std::size_t start = 0;
  bool aborted = false;
  std::size_t restFrom = source.size();
  // Cancellation is checked before each line. From the first line not fed, the source is copied
  // unchanged after the converted part.
  for (;;) {
    if (cancel.Cancelled()) {
      aborted = true;
      restFrom = start;
      break;
    }
    const std::size_t crlf = source.find(kCRLF, start);
    const bool last = crlf == std::u16string_view::npos;
    const std::size_t end = last ? source.size() : crlf;
    run.Feed(source.substr(start, end - start), last ? std::u16string_view() : kCRLF);
    sourceEnds.push_back(end);
    if (last) break;
    start = crlf + kCRLF.size();
  }
  run.Finish();
  std::size_t k = 0;
  std::int64_t by = 0;
  for (ColumnConversion::OutLine& line : run.TakeLines()) {
    const auto offset = static_cast<std::int64_t>(result.text.text.size());
    result.text.text += line.text;
    for (ColorRun r : line.runs) {
      r.start += offset;
      result.text.runs.push_back(r);
    }
    if (k < sourceEnds.size()) {
      // The distance this line's end moved: a line whose break stood at 40 in the source and now
      // ends at 49 has a shift of 9. A shift is recorded only when it differs from the last one,
      // starting from 0.
      const std::int64_t shift = static_cast<std::int64_t>(result.text.text.size()) - static_cast<std::int64_t>(sourceEnds[k]);
      if (shift != by) {
        result.shifts.push_back({sourceEnds[k], shift});
        by = shift;
      }
    }
    result.text.text += line.end;
    ++k;
  }
  // restAt is taken before the unconverted rest is appended, so it marks where that copy begins.
  result.restAt = result.text.text.size();
  if (aborted) result.text.text.append(source.substr(restFrom));
  std::vector<LogRecord> log = run.TakeLog();
  result.log.insert(result.log.end(), log.begin(), log.end());
  result.completed = !aborted;
  result.lines = run.LinesFed();
  result.converted = run.CodesWritten();
  result.counts = run.Counts();
  return result;
}

namespace {

// A block of records converted: its lines, and where each line's break stood in the source.
struct ConvertedRecords {
  std::vector<ColumnConversion::OutLine> lines;
  std::vector<std::size_t> sourceEnds;
  std::vector<LogRecord> log;
  LineCounts counts;
  std::int64_t written = 0;
};

}  // namespace

ConversionResult ConvertColumnsInBlocks(std::u16string_view source, const Settings& settings,
                                        const AddressIndex& index, const ListLayout& layout,
                                        const std::function<std::unique_ptr<ConversionQuestions>()>& makeQuestions,
                                        int threads) {
  // Zero or fewer threads means one thread per processor for a source of at least four block
  // sizes, and one thread otherwise.
  if (threads <= 0) threads = source.size() >= 4 * kRecordBlockChars ? DefaultThreadCount() : 1;
  ConversionResult result;
  // Room for the source and an eighth more, so the inserted codes rarely make the text grow again.
  result.text.text.reserve(source.size() + source.size() / 8 + 16);
  result.log.push_back({LogRecord::Kind::Note, 0, DescribeLayout(layout), u"", false});
  RecordBlocks blocks(source, layout.separator);
  // A local token that no other code holds, so a block is never stopped part way.
  const CancellationToken never;
  auto convert = [&](const RecordBlock& block) {
    // Each block asks its questions through its own object, made fresh by makeQuestions.
    const std::unique_ptr<ConversionQuestions> questions = makeQuestions();
    ColumnConversion run(settings, index, layout, *questions, never);
    // Starting at the block's first line keeps the line numbers in the log those of the whole
    // source.
    run.StartAtLine(block.firstLine);
    ConvertedRecords out;
    for (std::size_t start = block.begin;;) {
      const std::size_t crlf = source.find(kCRLF, start);
      const bool last = crlf == std::u16string_view::npos;
      const std::size_t end = last ? source.size() : crlf;
      run.Feed(source.substr(start, end - start), last ? std::u16string_view() : kCRLF);
      // These are positions in the whole source, since the block's lines are cut from it directly.
      out.sourceEnds.push_back(end);
      if (last) break;
      start = crlf + kCRLF.size();
      if (start >= block.end) break;
    }
    run.Finish();
    out.lines = run.TakeLines();
    out.log = run.TakeLog();
    out.counts = run.Counts();
    out.written = run.CodesWritten();
    return out;
  };
  // `by` lives outside `take`, so shifts carry on across blocks as the output grows.
  std::int64_t by = 0;
  auto take = [&](ConvertedRecords& done) {
    std::size_t k = 0;
    for (const ColumnConversion::OutLine& line : done.lines) {
      const auto offset = static_cast<std::int64_t>(result.text.text.size());
      result.text.text += line.text;
      for (ColorRun r : line.runs) {
        r.start += offset;
        result.text.runs.push_back(r);
      }
      if (k < done.sourceEnds.size()) {
        const std::int64_t shift =
            static_cast<std::int64_t>(result.text.text.size()) - static_cast<std::int64_t>(done.sourceEnds[k]);
        if (shift != by) {
          result.shifts.push_back({done.sourceEnds[k], shift});
          by = shift;
        }
      }
      result.text.text += line.end;
      ++k;
    }
    result.log.insert(result.log.end(), std::make_move_iterator(done.log.begin()),
                      std::make_move_iterator(done.log.end()));
    result.lines += static_cast<std::int64_t>(done.sourceEnds.size());
    result.converted += done.written;
    result.counts.converted += done.counts.converted;
    result.counts.several += done.counts.several;
    result.counts.declined += done.counts.declined;
    result.counts.unrecognised += done.counts.unrecognised;
    result.counts.kept += done.counts.kept;
    return true;
  };
  InOrder<RecordBlock, ConvertedRecords>(threads, 4 * static_cast<std::size_t>(threads), [&] { return blocks.Next(); },
                                         convert, take);
  result.restAt = result.text.text.size();
  // With no cancellation the whole source is converted, so nothing follows restAt.
  result.completed = true;
  return result;
}

}  // namespace kirimo
