#pragma once
// Where the lines of a text begin, kept up to date through edits at a cost that depends on
// the distance between one edit and the next rather than on the number of lines.
//
// The index holds the position of every line break (the CR of a CR LF) in a gapped array.
// Breaks in front of the gap are stored as positions from the start of the text, breaks
// behind it as distances from the end, so an edit at the gap changes no stored value: only
// the entries the gap passes over on its way to the next edit are rewritten.
//
// Beside each break it keeps the break's mark (a line end other than the main kind), in a
// second array that shares the gap; while no break is marked that array stays empty.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/rich_text.h"

namespace kirimo {

class LineIndex {
 public:
  // Indexes `text`, whose line breaks are all CR LF; `ends` marks some of them (sorted).
  void Build(std::u16string_view text, const std::vector<LineEndAt>& ends = {});

  // The text of length `oldLength` had [at, at + removed) replaced by `inserted` (CR LF
  // breaks, some marked by `ends`, relative to `inserted`). A replaced range never splits a
  // CR LF pair.
  void Replace(std::int64_t at, std::int64_t removed, std::u16string_view inserted,
               std::int64_t oldLength, const std::vector<LineEndAt>& ends = {});

  // The marked breaks in [from, to), relative to `from`.
  std::vector<LineEndAt> EndsIn(std::int64_t from, std::int64_t to, std::int64_t textLength) const;

  // Number of lines: one more than the number of breaks.
  std::int64_t LineCount() const { return Breaks() + 1; }
  // First position of line `line`, and its end (the position of its break, or the text's end).
  std::int64_t LineStart(std::int64_t line, std::int64_t textLength) const;
  std::int64_t LineEnd(std::int64_t line, std::int64_t textLength) const;
  // The line holding `pos`; the CR of a break belongs to the line it ends.
  std::int64_t LineOf(std::int64_t pos, std::int64_t textLength) const;

 private:
  std::int64_t Breaks() const { return static_cast<std::int64_t>(store_.size() - (gapEnd_ - gapStart_)); }
  std::int64_t BreakAt(std::int64_t i, std::int64_t textLength) const;
  // Number of breaks at positions below `pos`.
  std::int64_t CountBelow(std::int64_t pos, std::int64_t textLength) const;
  void MoveGap(std::size_t to, std::int64_t textLength);
  void Insert(std::int64_t position, std::uint8_t mark);

  std::vector<std::int64_t> store_;
  // 0 for a break of the main kind, else 1 + its LineEnd; empty while every break is 0.
  std::vector<std::uint8_t> marks_;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
};

}  // namespace kirimo
