// Reading the numbers people write after a town: numerals in any form, and the chome, 番地 and
// 号 of a house number.

#include <string_view>

#include "lookup/refine.h"

namespace kirimo {

namespace refine {

namespace {

constexpr std::u16string_view kKanjiDigits = u"〇一二三四五六七八九";
constexpr std::u16string_view kChome = u"丁目";

bool IsWideDigit(char16_t c) { return c >= u'０' && c <= u'９'; }

bool StartsWith(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// Spaces as they reach the refinement: folding makes the narrow space wide.
bool IsSpace(char16_t c) { return c == u'　' || c == u' ' || c == u'\t'; }

std::size_t SkipSpaces(std::u16string_view text, std::size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// Signs people put between the numbers of a house number.
bool IsJoiner(char16_t c) {
  return c == u'－' || c == u'‐' || c == u'−' || c == u'―' || c == u'─' || c == u'ー' || c == u'の' ||
         c == u'-';
}

}  // namespace

bool IsKanjiNumeral(char16_t c) {
  switch (c) {
    case u'〇': case u'一': case u'二': case u'三': case u'四': case u'五': case u'六': case u'七': case u'八': case u'九': case u'十':
      return true;
    default:
      return false;
  }
}

int ReadNumeral(std::u16string_view text, std::size_t& used) {
  used = 0;
  if (text.empty()) return -1;
  if (IsWideDigit(text[0])) {
    long value = 0;
    std::size_t i = 0;
    while (i < text.size() && IsWideDigit(text[i]) && i < 6) value = value * 10 + (text[i++] - u'０');
    if (i < text.size() && IsWideDigit(text[i])) return -1;  // too long for a house number
    used = i;
    return static_cast<int>(value);
  }
  // Kanji: 三, 十二, 二十, 二十三; 〇 only as a digit of a written-out number (一〇五).
  std::size_t i = 0;
  int value = 0;
  int pending = -1;
  bool sawTen = false;
  bool positional = false;
  while (i < text.size() && IsKanjiNumeral(text[i])) {
    const char16_t c = text[i];
    if (c == u'十') {
      if (sawTen || positional) break;
      value += (pending < 0 ? 1 : pending) * 10;
      pending = -1;
      sawTen = true;
    } else {
      const int d = static_cast<int>(kKanjiDigits.find(c));
      if (pending >= 0) {
        if (sawTen) break;
        positional = true;
        pending = pending * 10 + d;
      } else {
        pending = d;
      }
    }
    ++i;
  }
  if (i == 0) return -1;
  if (pending >= 0) value += pending;
  used = i;
  return value;
}


HouseNumber ReadHouseNumber(std::u16string_view tail) {
  HouseNumber h;
  std::size_t i = SkipSpaces(tail, 0);
  for (std::u16string_view oaza : {std::u16string_view(u"大字"), std::u16string_view(u"字")}) {
    if (StartsWith(tail.substr(i), oaza)) {
      h.oaza = true;
      i += oaza.size();
      break;
    }
  }
  i = SkipSpaces(tail, i);
  // A number that begins with 0 is a telephone number; one followed by a date's or a time's
  // sign is no house number either.
  auto number = [&](std::size_t at, std::size_t& used) -> int {
    if (at >= tail.size() || tail[at] == u'０') return -1;
    const int n = ReadNumeral(tail.substr(at), used);
    if (n < 0) return -1;
    const std::size_t after = at + used;
    if (after < tail.size()) {
      const char16_t c = tail[after];
      if (c == u'／' || c == u'/' || c == u'年' || c == u'月' || c == u'：' || c == u'．' || c == u'.') return -1;
    }
    return n;
  };
  std::size_t used = 0;
  h.first = number(i, used);
  if (h.first < 0) return h;
  i += used;
  h.parts = 1;
  if (StartsWith(tail.substr(i), kChome)) {
    h.chome = h.first;
    i = SkipSpaces(tail, i + kChome.size());
    h.afterChome = number(i, used);
    return h;
  }
  // The joined numbers: "２３－２", "２３番地２", "３２の５", "１番２号".
  while (i < tail.size()) {
    std::size_t j = i;
    if (StartsWith(tail.substr(j), u"番地")) {
      j += 2;
    } else if (tail[j] == u'番' || tail[j] == u'号' || IsJoiner(tail[j])) {
      ++j;
    } else {
      break;
    }
    if (j < tail.size() && IsJoiner(tail[j])) ++j;
    if (number(j, used) < 0) break;
    ++h.parts;
    i = j + used;
  }
  return h;
}

}  // namespace refine

}  // namespace kirimo
