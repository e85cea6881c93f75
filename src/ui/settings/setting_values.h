#pragma once
// The plain rules behind the settings dialog: reading a number as the dialog reads it, checking
// the recognition range, and the preview text of an inserted code.

#include <string>
#include <string_view>

namespace kirimo {

struct Settings;

// The text read as a number from its beginning: blanks skipped, the longest leading part that
// forms a number (sign, digits, a decimal point, an exponent) counted, 0 when there is none;
// then rounded to the nearest integer, halves to the even neighbour.
double ReadRoundedNumber(std::u16string_view text);

enum class RangeCheck {
  Accepted,
  Invalid,     // start below 1, or an end that is not -1 and not beyond the start
  OutOfRange,  // a value the 16-bit settings cannot hold
};
RangeCheck CheckRecognitionRange(double start, double end);

inline constexpr std::u16string_view kInvalidRangeMessage = u"認識オプションのチェック範囲が不正です";
inline constexpr std::u16string_view kOutOfRangeMessage =
    u"チェック範囲には -32768 から 32767 までの数値を指定してください";

// What an inserted code looks like next to an address, with the code text options of
// `settings` (place, header, footer, hyphen, width, digits): "〒999-0000 東京都.." and the like.
std::u16string PreviewText(const Settings& settings);

}  // namespace kirimo
