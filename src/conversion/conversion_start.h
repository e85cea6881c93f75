#pragma once
// Which part of the document a conversion takes.

#include <cstdint>
#include <string_view>

namespace kirimo {

// The selection `selected`, which the control reports at 0-based `selStart` of `documentText`.
// When it does not stand there, its first occurrence is taken. Returns the 0-based position
// used, or -1 when the selection stands nowhere in the text.
std::int64_t LocateSelection(std::u16string_view documentText, std::u16string_view selected,
                             std::int64_t selStart);

struct ConversionRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool operator==(const ConversionRange&) const = default;
};

enum class SelectionStart { Started, NothingSelected, NotFound };
// The range of a selection conversion, in `range` when Started.
SelectionStart SelectionRange(std::u16string_view documentText, std::u16string_view selected,
                              std::int64_t selStart, ConversionRange& range);

}  // namespace kirimo
