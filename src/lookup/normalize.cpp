// Prefecture names and the folding that makes an address comparable with dictionary keys.
// FoldKana runs on every scanned position of a document: one pass, one allocation.

#include "lookup/normalize.h"

#include <array>

#include "text/kana_tables.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Codes 15..20 are this dictionary's own order, not JIS X 0401's.
constexpr std::array<std::u16string_view, 48> kPrefectures = {
    u"",         u"北海道", u"青森県", u"岩手県", u"宮城県",   u"秋田県", u"山形県",
    u"福島県",   u"茨城県", u"栃木県", u"群馬県", u"埼玉県",   u"千葉県", u"東京都",
    u"神奈川県", u"山梨県", u"長野県", u"新潟県", u"富山県",   u"石川県", u"福井県",
    u"岐阜県",   u"静岡県", u"愛知県", u"三重県", u"滋賀県",   u"京都府", u"大阪府",
    u"兵庫県",   u"奈良県", u"和歌山県", u"鳥取県", u"島根県", u"岡山県", u"広島県",
    u"山口県",   u"徳島県", u"香川県", u"愛媛県", u"高知県",   u"福岡県", u"佐賀県",
    u"長崎県",   u"熊本県", u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県",
};

// The katakana whose presence beside a "ケ" makes it part of a katakana word.
constexpr std::u16string_view kPlainKatakana =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン";

// Small kana become full-size, voiced and semi-voiced kana lose their marks.
constexpr std::u16string_view kFoldFrom = u"ぁぃぅぇぉゃゅょっがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
constexpr std::u16string_view kFoldTo = u"あいうえおやゆよつかきくけこさしすせそたちつてとはひふへほはひふへほ";
static_assert(kFoldFrom.size() == 34 && kFoldTo.size() == 34);

// Katakana to hiragana, then the folding above, then "ヶ" to "か", fused into one table
// over U+3000..U+30FF.
constexpr std::array<char16_t, 256> MakeFoldTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    char16_t c = static_cast<char16_t>(kana::kCjkFirst + i);
    if (c >= kana::kKatakanaFirst) c = kana::kKatakanaToHiragana[c - kana::kKatakanaFirst];
    const std::size_t at = kFoldFrom.find(c);
    if (at != std::u16string_view::npos) c = kFoldTo[at];
    if (c == u'ヶ') c = u'か';
    table[i] = c;
  }
  return table;
}
constexpr std::array<char16_t, 256> kFold = MakeFoldTable();

char16_t FoldOne(char16_t c) {
  if (c >= kana::kCjkFirst && c < kana::kCjkFirst + kFold.size()) return kFold[c - kana::kCjkFirst];
  return c;
}

}  // namespace

std::u16string_view PrefectureName(std::int16_t code) {
  if (code < 1 || code >= static_cast<std::int16_t>(kPrefectures.size())) return u"";
  return kPrefectures[static_cast<std::size_t>(code)];
}

std::u16string NormalizeGa(std::u16string_view text) {
  std::u16string out(text);
  const std::size_t p = text.find(u'ケ');
  if (p == std::u16string_view::npos || p == 0 || p + 1 == text.size()) return out;
  const bool before = kPlainKatakana.find(text[p - 1]) != std::u16string_view::npos;
  const bool after = kPlainKatakana.find(text[p + 1]) != std::u16string_view::npos;
  if (!before && !after) out[p] = u'ヶ';
  return out;
}

void FoldKanaTo(std::u16string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      if (c >= kana::kAsciiFirst && c <= kana::kAsciiLast)
        out.push_back(static_cast<char16_t>(c - kana::kAsciiFirst + kana::kWideAsciiFirst));
      else if (c == u' ')
        out.push_back(kana::kWideSpace);
      else
        out.push_back(c);
    } else if (c >= kana::kHalfFirst && c <= kana::kHalfLast) {
      // Same composition as ToWide: a following voiced mark joins its kana.
      const kana::HalfKana& k = kana::kHalfToWide[c - kana::kHalfFirst];
      const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
      char16_t wide = k.wide;
      if (next == kana::kHalfVoicedMark && k.voiced != 0) {
        wide = k.voiced;
        ++i;
      } else if (next == kana::kHalfSemiVoicedMark && k.semiVoiced != 0) {
        wide = k.semiVoiced;
        ++i;
      }
      out.push_back(FoldOne(wide));
    } else {
      out.push_back(FoldOne(c));
    }
  }
}

std::u16string FoldKana(std::u16string_view text) {
  std::u16string out;
  FoldKanaTo(text, out);
  return out;
}

}  // namespace kirimo
