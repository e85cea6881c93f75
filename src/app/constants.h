#pragma once
// The program's constants: its name and version, the line breaks of its messages, the
// directory separator, and the shape of a window's recorded place.

#include <cstdint>
#include <string>
#include <string_view>

namespace kirimo {

inline constexpr std::u16string_view kCRLF = u"\r\n";
// Separates paragraphs inside message boxes.
inline constexpr std::u16string_view kParagraphBreak = u"\r\r\n";
inline constexpr char16_t kDoubleQuote = u'"';

inline constexpr std::u16string_view kVersion = u"V1.44";
inline constexpr std::u16string_view kProgramName = u"Kirimo";

// Directory separator of this platform; every directory text we keep ends in it.
inline constexpr char16_t kDirSeparator = u'/';

}  // namespace kirimo
