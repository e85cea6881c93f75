#pragma once
// Width and kana correspondences of the Japanese character set, kept as data.
// The narrow-to-wide table is written out; the wide-to-narrow and katakana-to-hiragana
// tables are derived from it at compile time, so the directions cannot drift apart.

#include <array>
#include <cstddef>

namespace kirimo::kana {

// One half-width katakana (U+FF61..U+FF9F) and its wide forms: alone, followed by the
// voiced mark "ﾞ", followed by the semi-voiced mark "ﾟ" (0 where no composed form exists).
struct HalfKana {
  char16_t half;
  char16_t wide;
  char16_t voiced;
  char16_t semiVoiced;
};

inline constexpr char16_t kHalfFirst = u'\uFF61';
inline constexpr char16_t kHalfLast = u'\uFF9F';
inline constexpr char16_t kHalfVoicedMark = u'ﾞ';
inline constexpr char16_t kHalfSemiVoicedMark = u'ﾟ';

// Indexed by half - kHalfFirst.
inline constexpr std::array<HalfKana, 63> kHalfToWide = {{
    {u'｡', u'。', 0, 0},       {u'｢', u'「', 0, 0},       {u'｣', u'」', 0, 0},
    {u'､', u'、', 0, 0},       {u'･', u'・', 0, 0},       {u'ｦ', u'ヲ', 0, 0},
    {u'ｧ', u'ァ', 0, 0},       {u'ｨ', u'ィ', 0, 0},       {u'ｩ', u'ゥ', 0, 0},
    {u'ｪ', u'ェ', 0, 0},       {u'ｫ', u'ォ', 0, 0},       {u'ｬ', u'ャ', 0, 0},
    {u'ｭ', u'ュ', 0, 0},       {u'ｮ', u'ョ', 0, 0},       {u'ｯ', u'ッ', 0, 0},
    {u'ｰ', u'ー', 0, 0},       {u'ｱ', u'ア', 0, 0},       {u'ｲ', u'イ', 0, 0},
    {u'ｳ', u'ウ', u'ヴ', 0},   {u'ｴ', u'エ', 0, 0},       {u'ｵ', u'オ', 0, 0},
    {u'ｶ', u'カ', u'ガ', 0},   {u'ｷ', u'キ', u'ギ', 0},   {u'ｸ', u'ク', u'グ', 0},
    {u'ｹ', u'ケ', u'ゲ', 0},   {u'ｺ', u'コ', u'ゴ', 0},   {u'ｻ', u'サ', u'ザ', 0},
    {u'ｼ', u'シ', u'ジ', 0},   {u'ｽ', u'ス', u'ズ', 0},   {u'ｾ', u'セ', u'ゼ', 0},
    {u'ｿ', u'ソ', u'ゾ', 0},   {u'ﾀ', u'タ', u'ダ', 0},   {u'ﾁ', u'チ', u'ヂ', 0},
    {u'ﾂ', u'ツ', u'ヅ', 0},   {u'ﾃ', u'テ', u'デ', 0},   {u'ﾄ', u'ト', u'ド', 0},
    {u'ﾅ', u'ナ', 0, 0},       {u'ﾆ', u'ニ', 0, 0},       {u'ﾇ', u'ヌ', 0, 0},
    {u'ﾈ', u'ネ', 0, 0},       {u'ﾉ', u'ノ', 0, 0},       {u'ﾊ', u'ハ', u'バ', u'パ'},
    {u'ﾋ', u'ヒ', u'ビ', u'ピ'}, {u'ﾌ', u'フ', u'ブ', u'プ'}, {u'ﾍ', u'ヘ', u'ベ', u'ペ'},
    {u'ﾎ', u'ホ', u'ボ', u'ポ'}, {u'ﾏ', u'マ', 0, 0},       {u'ﾐ', u'ミ', 0, 0},
    {u'ﾑ', u'ム', 0, 0},       {u'ﾒ', u'メ', 0, 0},       {u'ﾓ', u'モ', 0, 0},
    {u'ﾔ', u'ヤ', 0, 0},       {u'ﾕ', u'ユ', 0, 0},       {u'ﾖ', u'ヨ', 0, 0},
    {u'ﾗ', u'ラ', 0, 0},       {u'ﾘ', u'リ', 0, 0},       {u'ﾙ', u'ル', 0, 0},
    {u'ﾚ', u'レ', 0, 0},       {u'ﾛ', u'ロ', 0, 0},       {u'ﾜ', u'ワ', 0, 0},
    {u'ﾝ', u'ン', 0, 0},       {u'ﾞ', u'゛', 0, 0},       {u'ﾟ', u'゜', 0, 0},
}};

// Full-width ASCII block: U+0021..U+007E <-> U+FF01..U+FF5E, and the two spaces.
inline constexpr char16_t kAsciiFirst = u'!';
inline constexpr char16_t kAsciiLast = u'~';
inline constexpr char16_t kWideAsciiFirst = u'！';
inline constexpr char16_t kWideAsciiLast = u'～';
inline constexpr char16_t kWideSpace = u'\u3000';

// Wide characters of U+3000..U+30FF and their narrow form (one or two half-width
// characters; {0, 0} when the character has none).
inline constexpr char16_t kCjkFirst = u'\u3000';
struct NarrowForm {
  char16_t first = 0;
  char16_t second = 0;
};

constexpr std::array<NarrowForm, 256> MakeWideToNarrow() {
  std::array<NarrowForm, 256> table{};
  table[0] = {u' ', 0};
  for (const HalfKana& k : kHalfToWide) {
    table[k.wide - kCjkFirst] = {k.half, 0};
    if (k.voiced != 0) table[k.voiced - kCjkFirst] = {k.half, kHalfVoicedMark};
    if (k.semiVoiced != 0) table[k.semiVoiced - kCjkFirst] = {k.half, kHalfSemiVoicedMark};
  }
  return table;
}
inline constexpr std::array<NarrowForm, 256> kWideToNarrow = MakeWideToNarrow();

// Katakana U+30A0..U+30FF and their hiragana. "ヵ", "ヶ" and "ヷ".."ヺ" have no counterpart
// in the Japanese character set's hiragana and stay as they are, as does "ー".
inline constexpr char16_t kKatakanaFirst = u'\u30A0';
constexpr std::array<char16_t, 96> MakeKatakanaToHiragana() {
  std::array<char16_t, 96> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(kKatakanaFirst + i);
  for (char16_t c = u'ァ'; c <= u'ヴ'; ++c) table[c - kKatakanaFirst] = static_cast<char16_t>(c - 0x60);
  table[u'ヽ' - kKatakanaFirst] = u'ゝ';
  table[u'ヾ' - kKatakanaFirst] = u'ゞ';
  return table;
}
inline constexpr std::array<char16_t, 96> kKatakanaToHiragana = MakeKatakanaToHiragana();

}  // namespace kirimo::kana
