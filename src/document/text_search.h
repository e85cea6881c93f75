#pragma once
// Line-end normalisation and case-blind search, shared by both RichText implementations so
// that they agree to the character.

#include <cstdint>
#include <string>
#include <string_view>

namespace kirimo {

// CR LF, a lone CR and a lone LF each become CR LF.
std::u16string NormalizeLineEnds(std::u16string_view text);
// Whether every line break of `text` is already CR LF.
bool HasOnlyCrLf(std::u16string_view text);

// Simple case folding of one UTF-16 unit (surrogates and characters whose folding leaves the
// basic plane are kept as they are).
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

// First index i in [from, to - needle.size()] where `haystack` matches `foldedNeedle` with
// letter case ignored; -1 when none. `foldedNeedle` must already be folded.
std::int64_t FindFolded(std::u16string_view haystack, std::u16string_view foldedNeedle,
                        std::int64_t from, std::int64_t to);

}  // namespace kirimo
