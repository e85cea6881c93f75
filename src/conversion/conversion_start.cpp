/*
 * Finds where a reported selection stands in the document text, trusting the reported start only
 * when the text there matches. It turns that position into the half-open range that a selection
 * conversion works on.
 */
#include "conversion/conversion_start.h"

namespace kirimo {

std::int64_t LocateSelection(std::u16string_view documentText, std::u16string_view selected,
                             std::int64_t selStart) {
  const auto length = static_cast<std::int64_t>(documentText.size());
  const auto selLength = static_cast<std::int64_t>(selected.size());
  // The reported start is checked against the text itself: with selStart 5 and selection "ab", 5
  // is kept only if text[5, 7) is "ab". Otherwise the first occurrence wins, which may lie
  // earlier.
  if (selStart >= 0 && selStart + selLength <= length &&
      documentText.substr(static_cast<std::size_t>(selStart), selected.size()) == selected) {
    return selStart;
  }
  const std::size_t found = documentText.find(selected);
  return found == std::u16string_view::npos ? -1 : static_cast<std::int64_t>(found);
}

SelectionStart SelectionRange(std::u16string_view documentText, std::u16string_view selected,
                              std::int64_t selStart, ConversionRange& range) {
  if (selected.empty()) return SelectionStart::NothingSelected;
  const std::int64_t at = LocateSelection(documentText, selected, selStart);
  if (at < 0) return SelectionStart::NotFound;
  range = {at, at + static_cast<std::int64_t>(selected.size())};
  return SelectionStart::Started;
}

}  // namespace kirimo
