#pragma once
// Text routines shared by the whole program: code page 932, UTF-8, widths, kana, trimming.
// Texts are UTF-16 (std::u16string), as everywhere in the engine.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kirimo {

// ---- Encodings -------------------------------------------------------------------------
// Code page 932 through ICU's "windows-932" converter, which reads and writes as Windows
// does: 0x5C and 0x7E are the backslash and the tilde; NEC row 13 and the IBM extensions
// decode, and of characters that have two codes (≒ 0x81E0 / 0x8790, 纊 0xED40 / 0xFA5C)
// the one Windows writes is written; 0x80, 0xA0, 0xFD..0xFF and unassigned pairs are not
// characters. No best-fit guesses on writing: "¥", "〜" (U+301C) and "−" (U+2212) are
// unmappable.
struct Cp932Encoded {
  std::string bytes;
  // Index (into the UTF-16 input) of the first character code page 932 cannot write, or -1.
  // Such characters are written as '?' in `bytes`.
  std::ptrdiff_t firstUnmappable = -1;
};
Cp932Encoded EncodeCp932(std::u16string_view text);
std::string ToCp932(std::u16string_view text);          // lenient: unmappable -> '?'
std::u16string FromCp932(std::string_view bytes);       // invalid bytes -> U+FFFD

// A lone U+DC80..U+DCFF is written as the byte it stands for (see FromUtf8Keeping); any
// other lone surrogate as U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);        // invalid sequences -> U+FFFD
// Each byte that does not read as UTF-8 becomes the lone surrogate U+DC00 + byte, which
// ToUtf8 writes back as that byte: text that is UTF-8 but for a few bytes (a file, a file
// name) round-trips exactly. Shown, such a character is a replacement mark.
std::u16string FromUtf8Keeping(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Multi-byte characters that read as UTF-8, and bytes (0x80 and above) that do not.
struct Utf8Counts {
  std::size_t valid = 0;
  std::size_t invalid = 0;
};
Utf8Counts CountUtf8(std::string_view bytes);

// How often `c` stands in `text`: counted in stretches whose counts fit 16 bits, which the
// compiler runs many characters at a step (a whole document's lines are counted so).
inline std::size_t CountOf(std::u16string_view text, char16_t c) {
  std::size_t total = 0;
  for (std::size_t from = 0; from < text.size(); from += 0xFFFF) {
    const std::size_t to = text.size() - from < 0xFFFF ? text.size() : from + 0xFFFF;
    std::uint16_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += text[i] == c;
    total += n;
  }
  return total;
}

// How often the byte `b` stands in `bytes`: the same, in stretches whose counts fit 8 bits.
inline std::size_t CountOf(std::string_view bytes, char b) {
  std::size_t total = 0;
  for (std::size_t from = 0; from < bytes.size(); from += 0xFF) {
    const std::size_t to = bytes.size() - from < 0xFF ? bytes.size() : from + 0xFF;
    std::uint8_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += bytes[i] == b;
    total += n;
  }
  return total;
}

std::filesystem::path ToPath(std::u16string_view text);
std::u16string FromPath(const std::filesystem::path& path);

// ---- Widths ----------------------------------------------------------------------------
// Bytes in code page 932: ASCII and half-width katakana 1, every other character 2.
bool IsSingleByte(char16_t c);
int ByteWidth(std::u16string_view text);

// Full-width form: ASCII U+0021..U+007E -> U+FF01..U+FF5E, space -> U+3000, half-width
// katakana -> full-width katakana, with a following voiced / semi-voiced mark composed.
std::u16string ToWide(std::u16string_view text);
// Narrow form: the reverse; a voiced full-width katakana becomes two half-width characters.
std::u16string ToNarrow(std::u16string_view text);
// Katakana -> hiragana; "ヶ" (U+30F6) and characters without a hiragana stay as they are.
std::u16string KatakanaToHiragana(std::u16string_view text);

// ---- Folding into dictionary-key form ---------------------------------------------------
// At most one "ケ" (the first one) standing between two non-katakana becomes "ヶ".
std::u16string NormalizeGa(std::u16string_view text);
// Wide forms, katakana -> hiragana, small and voiced kana folded, "ヶ" -> "か".
std::u16string FoldKana(std::u16string_view text);
// The same into a buffer the caller keeps, so that a scan over many positions reuses it.
void FoldKanaTo(std::u16string_view text, std::u16string& out);
// FoldKana of a text of one character (always one character), without building a string.
char16_t FoldKanaChar(char16_t c);
// FoldKana(NormalizeGa(text)) into a buffer the caller keeps.
void FoldKeyFormTo(std::u16string_view text, std::u16string& out);
// The first `count` characters of FoldKeyFormTo(text) (all of it when shorter), folding no more
// of the text than they take.
void FoldKeyFormPrefixTo(std::u16string_view text, std::size_t count, std::u16string& out);

// ---- Trimming --------------------------------------------------------------------------
// The program trims the half-width space and the full-width space U+3000, everywhere.
bool IsTrimSpace(char16_t c);
std::u16string Trim(std::u16string_view text);
std::u16string TrimLeft(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);

}  // namespace kirimo
