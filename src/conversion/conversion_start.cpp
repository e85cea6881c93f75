#include "conversion/conversion_start.h"

namespace kirimo {

void StartWholeText(AppState& state, std::u16string_view documentText) {
  state.AbortRequested = false;
  state.SourceText.assign(documentText);
  state.TextBefore.clear();
  state.TextAfter.clear();
}

std::int64_t LocateSelection(std::u16string_view documentText, std::u16string_view selected,
                             std::int64_t selStart) {
  const auto length = static_cast<std::int64_t>(documentText.size());
  const auto selLength = static_cast<std::int64_t>(selected.size());
  if (selStart >= 0 && selStart + selLength <= length &&
      documentText.substr(static_cast<std::size_t>(selStart), selected.size()) == selected) {
    return selStart;
  }
  const std::size_t found = documentText.find(selected);
  return found == std::u16string_view::npos ? -1 : static_cast<std::int64_t>(found);
}

SelectionStart StartSelection(AppState& state, std::u16string_view documentText,
                              std::u16string_view selected, std::int64_t selStart) {
  if (selected.empty()) return SelectionStart::NothingSelected;
  const std::int64_t at = LocateSelection(documentText, selected, selStart);
  // Nothing is changed before the selection is found, so that undo still restores the text
  // of the last conversion that did start.
  if (at < 0) return SelectionStart::NotFound;
  const auto p = static_cast<std::size_t>(at);
  state.AbortRequested = false;
  state.SourceText.assign(selected);
  state.TextBefore.assign(documentText.substr(0, p));
  state.TextAfter.assign(documentText.substr(p + selected.size()));
  return SelectionStart::Started;
}

std::u16string TextBeforeConversion(const AppState& state) {
  std::u16string text = state.TextBefore;
  text += state.SourceText;
  text += state.TextAfter;
  return text;
}

}  // namespace kirimo
