/*
 * Checks the codes a text already holds against the addresses written with them, making one row
 * per code found and changing nothing. Feed holds lines back while a quoted cell of a list stays
 * open, so Record sees whole records. Without a layout, the address is searched for along the
 * line; with one, it is read from its cells. Both paths end in Judge, which settles the verdict,
 * keeps the row and counts it. CheckText cuts a large text into blocks of whole records, gives
 * each block its own CodeCheck and gathers the rows and counts.
 */
#include "conversion/code_check.h"

#include <algorithm>
#include <iterator>

#include "app/constants.h"
#include "conversion/list_cells.h"
#include "conversion/parallel_run.h"
#include "lookup/lookup.h"
#include "lookup/office_match.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

namespace {

// One lookup's outcome. `entry` is set when the lookup settled on a single address, `offered` when
// it gave a list, and both stay empty when it found nothing; `at` is where in the line the lookup
// started.
struct Found {
  std::optional<AddressEntry> entry;
  std::vector<AddressEntry> offered;
  std::size_t at = 0;
};

// Looks up without asking anyone: a list is kept as it stands rather than put to the user, so the
// check can run unattended.
Found LookUpQuietly(const AddressIndex& index, const Settings& settings, std::u16string_view text) {
  Found found;
  LookupAnswer answer = settings.refineLookup ? LookupAddressRefined(index, text) : LookupAddress(index, text);
  if (answer.Single()) found.entry = answer.entries.front();
  else if (answer.Choice()) found.offered = std::move(answer.entries);
  return found;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok: return "ok";
    case Verdict::Differs: return "differs";
    case Verdict::Unsettled: break;
  }
  return "unsettled";
}

CodeCheck::CodeCheck(const Settings& settings, const AddressIndex& index, std::optional<ListLayout> layout)
    : settings_(settings), index_(index), layout_(std::move(layout)), boundaries_(settings.boundaryChars) {}

void CodeCheck::Feed(std::u16string_view text, bool more) {
  ++lineNumber_;
  lines_.emplace_back(text);
  if (layout_) {
    std::u16string record;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      if (k) record += u'\n';
      record += lines_[k];
    }
    if (QuoteOpenAtEnd(record, layout_->separator) && more) return;
  }
  Record();
}

void CodeCheck::Finish() {
  if (!lines_.empty()) Record();
}

void CodeCheck::Record() {
  // The record's first line: with lineNumber_ at 7 and three lines held, it is 5.
  const std::int64_t number = lineNumber_ - static_cast<std::int64_t>(lines_.size()) + 1;
  ++records_;
  if (!layout_) {
    CheckLine(lines_.front(), number);
  } else if (!(records_ == 1 && layout_->header)) {
    std::u16string record;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      if (k) record += u'\n';
      record += lines_[k];
    }
    CheckCells(record, number);
  }
  lines_.clear();
}

void CodeCheck::Judge(CheckRow& row, std::u16string_view line, std::size_t addressAt,
                      const std::optional<AddressEntry>& entry, const std::vector<AddressEntry>& offered) {
  if (!entry) {
    row.verdict = Verdict::Unsettled;
    row.found = offered;
    ++counts_.unsettled;
    rows_.push_back(std::move(row));
    return;
  }
  AddressEntry code = *entry;
  // An office found from the names around the address and the written digits brings its own code,
  // which replaces the area's in `code`.
  if (settings_.useOfficeCodes && index_.Offices()) {
    if (const Office* o = index_.Offices()->Find(index_, line, addressAt, *entry, row.written.digits)) {
      code.code7 = o->code7;
      code.code5 = o->code5;
      row.office = true;
    }
  }
  const bool ok = CodeAgrees(row.written.digits, code) || CodeAgrees(row.written.digits, *entry);
  row.verdict = ok ? Verdict::Ok : Verdict::Differs;
  // An area code that is right where an office has its own is still right.
  row.found.push_back(ok && !CodeAgrees(row.written.digits, code) ? *entry : code);
  // When it was the area code that matched, the row is not marked as an office's, matching the
  // area entry pushed into `found`.
  if (ok && row.office && !CodeAgrees(row.written.digits, code)) row.office = false;
  ++(ok ? counts_.ok : counts_.differs);
  rows_.push_back(std::move(row));
}

void CodeCheck::CheckLine(std::u16string_view text, std::int64_t number) {
  const std::optional<WrittenCode> written =
      FindWrittenCode(text, boundaries_, settings_.targetHeader, settings_.targetFooter);
  if (!written) return;
  CheckRow row;
  row.line = row.codeLine = number;
  row.written = *written;
  const auto length = static_cast<std::int64_t>(text.size());
  // The searched span runs from checkStart to checkEnd, counted from 1, and a negative checkEnd
  // means the line's end; checkStart 3 and checkEnd 20 on a 50-character line search positions 2
  // to 19.
  const std::int64_t end = (settings_.checkEnd < 0 || length < settings_.checkEnd) ? length : settings_.checkEnd;
  const std::int64_t first = std::max<std::int64_t>(settings_.checkStart, 1) - 1;
  // Each lookup sees at most twice the index's longest key plus 128 characters, so a long line is
  // never handed over whole.
  const std::size_t window = 2 * index_.LongestKey() + 128;
  Found chosen;
  bool have = false;
  for (std::int64_t i = first; i < end; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (at >= written->begin && at < written->end) continue;
    // An address may start only at the first position, after a boundary character or right after
    // the written code, and never on a space; `i == first` is tested first so that `at - 1` is not
    // read there.
    if (!(i == first || boundaries_.Contains(text[at - 1]) || at == written->end) || IsTrimSpace(text[at])) continue;
    Found found = LookUpQuietly(index_, settings_, text.substr(at, window));
    if (!found.entry && found.offered.empty()) continue;
    found.at = at;
    if (found.entry) {
      chosen = std::move(found);
      have = true;
      break;
    }
    // A list that reaches no further than a municipality gives way to a later address.
    const bool municipality = std::any_of(found.offered.begin(), found.offered.end(),
                                          [](const AddressEntry& e) { return e.IsAreaLevel(); });
    // Only the first list is kept: a later list never replaces it, while a later single address
    // does.
    if (!have) {
      chosen = std::move(found);
      have = true;
    }
    if (!municipality) break;
  }
  if (have) {
    const std::size_t fieldEnd = chosen.at + refine::WithinField(text.substr(chosen.at)).size();
    row.address = std::u16string(text.substr(chosen.at, fieldEnd - chosen.at));
  }
  // With nothing found, chosen.at is 0 and both entry and offered are empty, so the row comes out
  // unsettled with no candidates.
  Judge(row, text, chosen.at, chosen.entry, chosen.offered);
}

void CodeCheck::CheckCells(std::u16string_view record, std::int64_t number) {
  const RecordCells read = ReadRecord(record, *layout_);
  if (!read.code) return;
  std::optional<WrittenCode> written = ReadCodeCell(*read.code);
  if (!written) {
    if (Trim(*read.code).empty()) return;
    // Something that is not a code stands where the code goes: a code that differs.
    WrittenCode odd;
    odd.digits = Trim(*read.code);
    written = odd;
  }
  // The written code's place, as a line of the record and a position in it.
  std::size_t begin = read.codeBegin + (read.codeQuoted ? 1 : 0);
  std::size_t lineStart = 0;
  std::int64_t codeLine = number;
  for (std::size_t p = record.find(u'\n'); p != std::u16string_view::npos && p < begin; p = record.find(u'\n', p + 1)) {
    lineStart = p + 1;
    ++codeLine;
  }
  // Moves the written positions so that `begin` lands on the cell's first character within
  // codeLine; the code's other positions keep their distance from it.
  const std::size_t shift = begin - lineStart - written->begin;
  CheckRow row;
  row.line = number;
  row.codeLine = codeLine;
  row.written = *written;
  row.written.begin += shift;
  row.written.end += shift;
  row.written.codeBegin += shift;
  row.written.codeEnd += shift;
  row.address = read.address;
  Found found;
  if (!read.address.empty()) found = LookUpQuietly(index_, settings_, read.address);
  // The other cells, a comma and the address make up the line the office match reads, with
  // addressAt pointing to the address.
  std::u16string line = read.others;
  line += u',';
  const std::size_t addressAt = line.size();
  line += read.address;
  Judge(row, line, addressAt, found.entry, found.offered);
}

std::vector<CheckRow> CodeCheck::TakeRows() {
  std::vector<CheckRow> rows = std::move(rows_);
  rows_.clear();
  return rows;
}

namespace {

struct CheckedBlock {
  std::vector<CheckRow> rows;
  CheckCounts counts;
};

}  // namespace

std::vector<CheckRow> CheckText(std::u16string_view text, const Settings& settings, const AddressIndex& index,
                                const std::optional<ListLayout>& layout, CheckCounts* counts, int threads) {
  // Zero or fewer threads means one thread per processor for a text of at least four block sizes,
  // and one thread otherwise.
  if (threads <= 0) threads = text.size() >= 4 * kRecordBlockChars ? DefaultThreadCount() : 1;
  std::vector<CheckRow> rows;
  CheckCounts total;
  RecordBlocks blocks(text, layout ? layout->separator : char16_t{0});
  auto check = [&](const RecordBlock& block) {
    CodeCheck part(settings, index, layout);
    // Each block's check starts at the block's first line and record, so line numbers and the
    // header skip match those of the whole text.
    part.StartAt(block.firstLine, block.firstRecord);
    for (std::size_t start = block.begin;;) {
      const std::size_t crlf = text.find(kCRLF, start);
      const bool last = crlf == std::u16string_view::npos;
      part.Feed(text.substr(start, (last ? text.size() : crlf) - start), !last);
      if (last) break;
      start = crlf + kCRLF.size();
      if (start >= block.end) break;
    }
    part.Finish();
    return CheckedBlock{part.TakeRows(), part.Counts()};
  };
  auto take = [&](CheckedBlock& done) {
    rows.insert(rows.end(), std::make_move_iterator(done.rows.begin()), std::make_move_iterator(done.rows.end()));
    total.ok += done.counts.ok;
    total.differs += done.counts.differs;
    total.unsettled += done.counts.unsettled;
    return true;
  };
  InOrder<RecordBlock, CheckedBlock>(threads, 4 * static_cast<std::size_t>(threads), [&] { return blocks.Next(); },
                                    check, take);
  if (counts) *counts = total;
  return rows;
}

}  // namespace kirimo
