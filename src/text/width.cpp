// Byte widths, width conversion, katakana to hiragana and trimming: table-driven, no ICU.

#include "text/kana_tables.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Covers all of U+FF61..U+FF9F, the half-width punctuation and the two separate voiced marks
// included, so each of them counts as one byte.
bool IsHalfKana(char16_t c) { return c >= kana::kHalfFirst && c <= kana::kHalfLast; }

}  // namespace

bool IsSingleByte(char16_t c) { return c < 0x80 || IsHalfKana(c); }

// Each UTF-16 unit is weighed alone, so a surrogate pair counts 4; for example "ｱA漢" gives 1 + 1 +
// 2 = 4.
int ByteWidth(std::u16string_view text) {
  int width = 0;
  for (char16_t c : text) width += IsSingleByte(c) ? 1 : 2;
  return width;
}

std::u16string ToWide(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= kana::kAsciiFirst && c <= kana::kAsciiLast) {
      out.push_back(static_cast<char16_t>(c - kana::kAsciiFirst + kana::kWideAsciiFirst));
    } else if (c == u' ') {
      out.push_back(kana::kWideSpace);
    } else if (IsHalfKana(c)) {
      const kana::HalfKana& k = kana::kHalfToWide[c - kana::kHalfFirst];
      // 0 stands for "nothing follows", which matches neither mark.
      const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
      // For example "ｶﾞ" becomes "ガ" and `i` skips the mark; "ﾅﾞ" has no voiced form, so it gives
      // "ナ" and the mark becomes "゛" on the next pass.
      if (next == kana::kHalfVoicedMark && k.voiced != 0) {
        out.push_back(k.voiced);
        ++i;
      } else if (next == kana::kHalfSemiVoicedMark && k.semiVoiced != 0) {
        out.push_back(k.semiVoiced);
        ++i;
      } else {
        out.push_back(k.wide);
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string ToNarrow(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= kana::kWideAsciiFirst && c <= kana::kWideAsciiLast) {
      out.push_back(static_cast<char16_t>(c - kana::kWideAsciiFirst + kana::kAsciiFirst));
    } else if (c >= kana::kCjkFirst && c < kana::kCjkFirst + kana::kWideToNarrow.size() &&
               kana::kWideToNarrow[c - kana::kCjkFirst].first != 0) {
      const kana::NarrowForm& n = kana::kWideToNarrow[c - kana::kCjkFirst];
      out.push_back(n.first);
      // A voiced kana gives two characters, so the output can be longer than the input.
      if (n.second != 0) out.push_back(n.second);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string KatakanaToHiragana(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Only U+30A0..U+30FF is looked up, and entries without a hiragana map to themselves.
    if (c >= kana::kKatakanaFirst && c < kana::kKatakanaFirst + kana::kKatakanaToHiragana.size())
      c = kana::kKatakanaToHiragana[c - kana::kKatakanaFirst];
  }
  return out;
}

bool IsTrimSpace(char16_t c) { return c == u' ' || c == kana::kWideSpace; }

std::u16string TrimLeft(std::u16string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsTrimSpace(text[start])) ++start;
  return std::u16string(text.substr(start));
}

std::u16string TrimRight(std::u16string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsTrimSpace(text[end - 1])) --end;
  return std::u16string(text.substr(0, end));
}

std::u16string Trim(std::u16string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && IsTrimSpace(text[start])) ++start;
  while (end > start && IsTrimSpace(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

}  // namespace kirimo
