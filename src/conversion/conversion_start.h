#pragma once
// Taking the text for a conversion out of the document, and putting it back (undo).

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace kirimo {

// Whole text: SourceText = the document text, nothing before or after it.
void StartWholeText(AppState& state, std::u16string_view documentText);

// The selection `selected`, which the control reports at 0-based `selStart` of `documentText`.
// When it does not stand there, its first occurrence is taken. Returns the 0-based position
// used, or -1 when the selection stands nowhere in the text: the state is then left as it was.
std::int64_t LocateSelection(std::u16string_view documentText, std::u16string_view selected,
                             std::int64_t selStart);

enum class SelectionStart { Started, NothingSelected, NotFound };
SelectionStart StartSelection(AppState& state, std::u16string_view documentText,
                              std::u16string_view selected, std::int64_t selStart);

// The text as it stood before the last conversion.
std::u16string TextBeforeConversion(const AppState& state);

}  // namespace kirimo
