#include "document/line_index.h"

#include <algorithm>

namespace kirimo {

void LineIndex::Build(std::u16string_view text) {
  store_.clear();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\r') store_.push_back(static_cast<std::int64_t>(i));
  gapStart_ = gapEnd_ = store_.size();
}

std::int64_t LineIndex::BreakAt(std::int64_t i, std::int64_t textLength) const {
  const auto k = static_cast<std::size_t>(i);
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
  while (gapStart_ > to) {  // entries cross from the front part to the back part
    --gapStart_;
    --gapEnd_;
    store_[gapEnd_] = textLength - store_[gapStart_];
  }
  while (gapStart_ < to) {
    store_[gapStart_] = textLength - store_[gapEnd_];
    ++gapStart_;
    ++gapEnd_;
  }
}

void LineIndex::Insert(std::int64_t position) {
  if (gapStart_ == gapEnd_) {
    const std::size_t tail = store_.size() - gapEnd_;
    const std::size_t gap = std::max<std::size_t>(64, store_.size() / 8);
    store_.resize(store_.size() + gap);
    std::move_backward(store_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                       store_.begin() + static_cast<std::ptrdiff_t>(gapEnd_ + tail), store_.end());
    gapEnd_ += gap;
  }
  store_[gapStart_++] = position;
}

void LineIndex::Replace(std::int64_t at, std::int64_t removed, std::u16string_view inserted,
                        std::int64_t oldLength) {
  MoveGap(static_cast<std::size_t>(CountBelow(at, oldLength)), oldLength);
  // Breaks inside the replaced range stand right behind the gap.
  while (gapEnd_ < store_.size() && oldLength - store_[gapEnd_] < at + removed) ++gapEnd_;
  for (std::size_t i = 0; i < inserted.size(); ++i)
    if (inserted[i] == u'\r') Insert(at + static_cast<std::int64_t>(i));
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
