/*
 * Keeps every CR's position in a gapped array: entries in front of the gap count from the start,
 * entries behind it from the end, with an optional byte array of marks that shares the gap. Build
 * fills it from a whole text with the gap at the end. Replace moves the gap to the edit, drops the
 * breaks the edit covers and adds the new ones through Insert. Every read and gap move needs the
 * current text length to turn a back entry into a position.
 */
#include "document/line_index.h"

#include <algorithm>

#include "text/text.h"

namespace kirimo {

namespace {
// 0 means an unmarked break, so each LineEnd is stored one higher and EndsIn takes the one off
// again.
std::uint8_t MarkOf(LineEnd end) { return static_cast<std::uint8_t>(1 + static_cast<int>(end)); }
}  // namespace

void LineIndex::Build(std::u16string_view text, const std::vector<LineEndAt>& ends) {
  store_.clear();
  marks_.clear();
  // Counted first (a loop the compiler runs many characters at a step), then filled without
  // growing.
  store_.reserve(CountOf(text, u'\r'));
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\r') store_.push_back(static_cast<std::int64_t>(i));
  gapStart_ = gapEnd_ = store_.size();
  if (ends.empty()) return;
  // Both lists are sorted, so one forward walk pairs each end with its CR; an end that falls on no
  // CR is dropped.
  marks_.assign(store_.size(), 0);
  std::size_t k = 0;
  for (const LineEndAt& end : ends) {
    while (k < store_.size() && store_[k] < end.at) ++k;
    if (k < store_.size() && store_[k] == end.at) marks_[k] = MarkOf(end.end);
  }
}

std::vector<LineEndAt> LineIndex::EndsIn(std::int64_t from, std::int64_t to, std::int64_t textLength) const {
  std::vector<LineEndAt> out;
  if (marks_.empty() || from >= to) return out;
  const std::int64_t last = CountBelow(to, textLength);
  for (std::int64_t i = CountBelow(from, textLength); i < last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::uint8_t mark = marks_[k < gapStart_ ? k : k + (gapEnd_ - gapStart_)];
    if (mark != 0) out.push_back({BreakAt(i, textLength) - from, static_cast<kirimo::LineEnd>(mark - 1)});
  }
  return out;
}

std::int64_t LineIndex::BreakAt(std::int64_t i, std::int64_t textLength) const {
  const auto k = static_cast<std::size_t>(i);
  // Behind the gap the stored value is a distance from the end: in "ab\r\ncd" (length 6) with the
  // gap at 0, the CR at 2 is stored as 4 and read as 6 - 4 = 2.
  return k < gapStart_ ? store_[k] : textLength - store_[k + (gapEnd_ - gapStart_)];
}

std::int64_t LineIndex::CountBelow(std::int64_t pos, std::int64_t textLength) const {
  std::int64_t lo = 0;
  std::int64_t hi = Breaks();
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (BreakAt(mid, textLength) < pos) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void LineIndex::MoveGap(std::size_t to, std::int64_t textLength) {
  const bool marked = !marks_.empty();
  while (gapStart_ > to) {  // entries cross from the front part to the back part
    --gapStart_;
    --gapEnd_;
    // Exact only when textLength is the length the back entries were stored against.
    store_[gapEnd_] = textLength - store_[gapStart_];
    if (marked) marks_[gapEnd_] = marks_[gapStart_];
  }
  while (gapStart_ < to) {
    store_[gapStart_] = textLength - store_[gapEnd_];
    if (marked) marks_[gapStart_] = marks_[gapEnd_];
    ++gapStart_;
    ++gapEnd_;
  }
}

void LineIndex::Insert(std::int64_t position, std::uint8_t mark) {
  if (gapStart_ == gapEnd_) {
    const std::size_t tail = store_.size() - gapEnd_;
    // The gap grows by an eighth of the array, at least 64, and the tail moves to the new end.
    const std::size_t gap = std::max<std::size_t>(64, store_.size() / 8);
    store_.resize(store_.size() + gap);
    std::move_backward(store_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                       store_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + tail), store_.end());
    if (!marks_.empty()) {
      marks_.resize(store_.size());
      std::move_backward(marks_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                         marks_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + tail), marks_.end());
    }
    gapEnd_ += gap;
  }
  // The mark array appears with the first marked break, zero for every slot already there.
  if (mark != 0 && marks_.empty()) marks_.assign(store_.size(), 0);
  if (!marks_.empty()) marks_[gapStart_] = mark;
  store_[gapStart_++] = position;
}

void LineIndex::Replace(std::int64_t at, std::int64_t removed, std::u16string_view inserted,
                        std::int64_t oldLength, const std::vector<LineEndAt>& ends) {
  // Uses the old length, since back entries still count from the old end; new entries go in front
  // of the gap as absolute positions.
  MoveGap(static_cast<std::size_t>(CountBelow(at, oldLength)), oldLength);
  // Breaks inside the replaced range stand right behind the gap.
  while (gapEnd_ < store_.size() && oldLength - store_[gapEnd_] < at + removed) ++gapEnd_;
  auto end = ends.begin();
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    if (inserted[i] != u'\r') continue;
    const auto offset = static_cast<std::int64_t>(i);
    while (end != ends.end() && end->at < offset) ++end;
    const std::uint8_t mark = end != ends.end() && end->at == offset ? MarkOf(end->end) : 0;
    Insert(at + offset, mark);
  }
  // Entries behind the gap count from the end, so the change of length moves them with it.
}

std::int64_t LineIndex::LineStart(std::int64_t line, std::int64_t textLength) const {
  if (line <= 0) return 0;
  if (line > Breaks()) return textLength;
  return BreakAt(line - 1, textLength) + 2;
}

std::int64_t LineIndex::LineEnd(std::int64_t line, std::int64_t textLength) const {
  if (line < 0) return 0;
  if (line >= Breaks()) return textLength;
  return BreakAt(line, textLength);
}

std::int64_t LineIndex::LineOf(std::int64_t pos, std::int64_t textLength) const {
  // Breaks strictly below pos end the lines in front of it; a pos on an LF counts with the
  // line it ends, like the CR.
  const std::int64_t n = CountBelow(pos, textLength);
  if (n > 0 && BreakAt(n - 1, textLength) == pos - 1) return n - 1;
  return n;
}

}  // namespace kirimo
