/*
 * Checks the width and kana functions: byte widths in code page 932, single-byte tests, widening
 * and narrowing, katakana to hiragana, trimming of spaces, and CountOf. Narrow and wide tables are
 * kept in the same code order, so one comparison covers every character. Voiced kana are one wide
 * character but two narrow ones, so those two tables differ in length while still pairing in
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace kirimo {
namespace {

// Every half-width katakana, in code order, and its full-width form.
constexpr std::u16string_view kHalfKana =
    u"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
// Pairs with kHalfKana position by position; the full-width space is not here but in kWideAscii.
constexpr std::u16string_view kWideKana =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
// Every composed kana and its two half-width characters.
constexpr std::u16string_view kHalfVoiced =
    u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ";
// The 26 composed kana, each matching two characters of kHalfVoiced (52 in all).
constexpr std::u16string_view kWideVoiced = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ";

// Printable ASCII from space to tilde, matched in order by kWideAscii, whose first character is
// the ideographic space.
constexpr std::u16string_view kAscii =
    u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr std::u16string_view kWideAscii =
    u"　！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～";

// Half-width kana count 1 and kanji or full-width forms 2. ¥ counts 2, and "住所ｼﾞｭｳｼｮ1" gives 4 + 6
// + 1 = 11.
TEST(Widths, CountsCodePage932Bytes) {
  const struct {
    std::u16string text;
    int width;
  } cases[] = {
      {u"", 0},          {u"12", 2},        {u"abc XYZ", 7},     {u"ｱｲｳ", 3},
      {u"ｶﾞ", 2},         {u"東京", 4},       {u"〒", 2},           {u"　", 2},
      {u"１２３", 6},     {u"\r\n", 2},       {u"¥", 2},            {u"住所ｼﾞｭｳｼｮ1", 11},
  };
  for (const auto& c : cases) EXPECT_EQ(ByteWidth(c.text), c.width) << ToUtf8(c.text);
  // These probe the range edges: 0x7F is in and 0x80 out; U+FF61 through U+FF9F are in, and their
  // neighbours U+FF60 and U+FFA0 are out.
  EXPECT_TRUE(IsSingleByte(u'\x7F'));
  EXPECT_FALSE(IsSingleByte(u'\x80'));
  EXPECT_TRUE(IsSingleByte(u'\uFF61'));
  EXPECT_TRUE(IsSingleByte(u'\uFF9F'));
  EXPECT_FALSE(IsSingleByte(u'\uFF60'));
  EXPECT_FALSE(IsSingleByte(u'\uFFA0'));
  // The count agrees with the bytes the converter writes.
  const std::u16string mixed = u"大阪府 ｵｵｻｶﾌ 1-2 ＡＢ";
  // 6 + 1 + 5 + 1 + 3 + 1 + 4 = 21 bytes, both counted and written.
  EXPECT_EQ(ByteWidth(mixed), static_cast<int>(ToCp932(mixed).size()));
}

TEST(Widths, WidensEveryNarrowCharacter) {
  EXPECT_EQ(ToWide(kAscii), kWideAscii);
  EXPECT_EQ(ToWide(kHalfKana), kWideKana);
  EXPECT_EQ(ToWide(kHalfVoiced), kWideVoiced);
}

// A mark joins the kana before it only where a composed form exists, and only one mark joins.
// Otherwise each mark becomes the standalone ゛ or ゜, as at the start of text or after a second
// mark.
TEST(Widths, WidenEdgeCases) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"empty", u"", u""},
      {"code text", u"123-4567 ", u"１２３－４５６７　"},
      {"mark after a kana without a voiced form", u"ｱﾞ", u"ア゛"},
      {"semi-voiced mark after a kana with only a voiced form", u"ｶﾟ", u"カ゜"},
      {"marks alone", u"ﾞﾟ", u"゛゜"},
      {"mark at the start", u"ﾞｶ", u"゛カ"},
      {"two marks", u"ｶﾞﾞ", u"ガ゛"},
      {"base at the end", u"ｱｶ", u"アカ"},
      {"wide text untouched", u"東京都ガ１", u"東京都ガ１"},
      {"controls untouched", u"a\tb\r\n", u"ａ\tｂ\r\n"},
      {"mixed address", u"ｻｯﾎﾟﾛｼ 1-2", u"サッポロシ　１－２"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWide(c.in), c.out);
  }
}

TEST(Widths, NarrowsEveryWideCharacter) {
  EXPECT_EQ(ToNarrow(kWideAscii), kAscii);
  EXPECT_EQ(ToNarrow(kWideKana), kHalfKana);
  EXPECT_EQ(ToNarrow(kWideVoiced), kHalfVoiced);
}

// Characters with no half-width form pass through unchanged, and a voiced kana splits into two, so
// the output can be longer than the input.
TEST(Widths, NarrowEdgeCases) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"full-width code", u"〒１２３－４５６７　", u"〒123-4567 "},
      {"hiragana stays", u"ひらがな", u"ひらがな"},
      {"kana without a half-width form", u"ヵヶヮヰヱ", u"ヵヶヮヰヱ"},
      {"kanji stays", u"東京", u"東京"},
      {"narrow text stays", u"abc ｶﾞ", u"abc ｶﾞ"},
      {"length grows by the voiced kana", u"ガッコウ", u"ｶﾞｯｺｳ"},
      {"yen sign is not full-width ASCII", u"￥", u"￥"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToNarrow(c.in), c.out);
  }
}

TEST(Widths, NarrowFormWidensBack) {
  // Only the narrow to wide to narrow direction is checked here.
  for (std::u16string_view s : {kAscii, kHalfKana, kHalfVoiced}) EXPECT_EQ(ToNarrow(ToWide(s)), s);
}

// Small ヵ and ヶ, the long mark, the middle dot, ヷ and ヺ, and half-width katakana are all left as
// they are.
TEST(Kana, KatakanaBecomesHiragana) {
  const struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド",
       u"ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとど"},
      {u"ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴ",
       u"なにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをんゔ"},
      {u"ヽヾ", u"ゝゞ"},
      {u"ヶヵ", u"ヶヵ"},
      {u"ー・ヷヺ", u"ー・ヷヺ"},
      {u"ｶﾀｶﾅ", u"ｶﾀｶﾅ"},
      {u"霞ヶ関ビル", u"霞ヶ関びる"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(KatakanaToHiragana(c.in), c.out) << ToUtf8(c.in);
}

// Only the ASCII space and the ideographic space are trimmed; tabs and line ends count as text.
TEST(Trimming, RemovesBothSpaceWidthsOnly) {
  const struct {
    std::u16string in;
    std::u16string both;
    std::u16string left;
    std::u16string right;
  } cases[] = {
      {u"", u"", u"", u""},
      {u"   ", u"", u"", u""},
      {u"　 　", u"", u"", u""},
      {u" a b ", u"a b", u"a b ", u" a b"},
      {u"　東京　", u"東京", u"東京　", u"　東京"},
      {u"\ta\t", u"\ta\t", u"\ta\t", u"\ta\t"},
      {u"\r\nx", u"\r\nx", u"\r\nx", u"\r\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
}

// Counts over the stretches a count is kept in (65,535 characters), every one of them the
// character counted too.
TEST(CountOf, CountsAcrossItsStretches) {
  EXPECT_EQ(CountOf(u"", u'\n'), 0u);
  EXPECT_EQ(CountOf(u"a\r\nb\r\n", u'\n'), 2u);
  EXPECT_EQ(CountOf(u"東京\r\n", u'京'), 1u);
  // The sizes sit at one stretch, one past it, and several stretches with a remainder.
  for (const std::size_t size : {std::size_t{0xFFFF}, std::size_t{0x10000}, std::size_t{200001}}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(CountOf(std::u16string(size, u'\n'), u'\n'), size);
    std::u16string mixed(size, u'x');
    for (std::size_t i = 0; i < size; i += 3) mixed[i] = u'\n';
    // Marks sit at 0, 3, 6 and onwards, so there are ceil(size / 3) of them. For 65,536 that is
    // 21,846, and (65,536 + 2) / 3 gives the same.
    EXPECT_EQ(CountOf(mixed, u'\n'), (size + 2) / 3);
  }
}

}  // namespace
}  // namespace kirimo
