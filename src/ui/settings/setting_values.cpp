/*
 * Keeps the dialog's number reading, range test and preview text free of Qt. ReadRoundedNumber
 * copies the leading numeric part of UTF-16 text into an ASCII string for strtod and rounds the
 * result. CheckRecognitionRange then judges the start and end read this way, and PreviewText
 * builds the sample line from the code options of a Settings.
 */
#include "ui/settings/setting_values.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/settings.h"
#include "text/text.h"

namespace kirimo {

namespace {

bool IsBlank(char16_t c) {
  // U+3000 is the ideographic space, so full-width blanks before a number are skipped as well.
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}
// Only ASCII digits count. A full-width digit ends the number, so "１２" reads as 0.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

double RoundHalfToEven(double x) {
  if (!std::isfinite(x)) return x;
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // On an exact half, the even neighbour wins: 2.5 gives 2, and -2.5 (below is -3, which is odd)
  // gives -2.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

double ReadRoundedNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;

  // Collect the longest prefix that forms a number, as ASCII for strtod.
  std::string number;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) number += static_cast<char>(text[i++]);
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    number += static_cast<char>(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == u'.') {
    number += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      number += static_cast<char>(text[i++]);
      ++digits;
    }
  }
  // A sign or point with no digits, such as "-" or ".", gives 0. ".5" has a digit, reads as 0.5
  // and rounds to 0.
  if (digits == 0) return 0;
  // An exponent counts only when at least one digit follows it.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent += static_cast<char>(text[j++]);
    const std::size_t first = j;
    while (j < text.size() && IsDigit(text[j])) exponent += static_cast<char>(text[j++]);
    if (j > first) number += exponent;
  }
  const double value = std::strtod(number.c_str(), nullptr);
  return RoundHalfToEven(value);
}

RangeCheck CheckRecognitionRange(double start, double end) {
  // Invalid is tested first, so a start of -40000 counts as Invalid, not OutOfRange. An end of -1
  // skips the order test.
  if (start <= 0 || (end != -1 && start >= end)) return RangeCheck::Invalid;
  constexpr double lo = std::numeric_limits<std::int16_t>::min();
  constexpr double hi = std::numeric_limits<std::int16_t>::max();
  // An infinity from a huge exponent such as "1e999" fails these bounds and is reported as
  // OutOfRange.
  if (!(start >= lo && start <= hi && end >= lo && end <= hi)) return RangeCheck::OutOfRange;
  return RangeCheck::Accepted;
}

std::u16string PreviewText(const Settings& s) {
  // The sample grows with the options: hyphen plus seven digits gives "999-0000", neither gives
  // "99900". With header "〒", footer " " and insertion before the address, the result is
  // "〒999-0000 東京都..".
  std::u16string code = s.hyphenAfterThird ? u"999-00" : u"99900";
  if (s.sevenDigitCode) code += u"00";
  if (s.fullWidthDigits) code = ToWide(code);
  code = s.codeHeader + code + s.codeFooter;
  return s.insertBeforeAddress ? code + u"東京都.." : u"..３番地" + code;
}

}  // namespace kirimo
