/*
 * Tests for the text preparation the lookup relies on: prefecture names by code, the rewrite of
 * the first ケ to ヶ, and kana folding. Folding changes width, katakana, small kana and voiced marks
 * so that differently written spellings of one place compare equal. Running NormalizeGa before the
 * fold decides whether a ケ folds to か or to け. The buffer forms are checked to replace what the
 * buffer held, and a folded prefix must equal the start of the whole text's fold.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lookup/normalize.h"
#include "text/text.h"

namespace kirimo {
namespace {

// Each listed code gives the name shown. Codes outside 1 to 47, down to both int16_t limits, give
// an empty view.
TEST(PrefectureName, UsesTheDictionaryNumbering) {
  const struct {
    std::int16_t code;
    std::u16string_view name;
  } cases[] = {
      {1, u"北海道"},  {13, u"東京都"}, {14, u"神奈川県"}, {15, u"山梨県"},  {16, u"長野県"},
      {17, u"新潟県"}, {18, u"富山県"}, {19, u"石川県"},   {20, u"福井県"},  {21, u"岐阜県"},
      {26, u"京都府"}, {27, u"大阪府"}, {30, u"和歌山県"}, {46, u"鹿児島県"}, {47, u"沖縄県"},
      {0, u""},        {48, u""},       {-1, u""},         {-32768, u""},    {32767, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefectureName(c.code), c.name) << c.code;
}

// For each code from 1 to 47 the name must be non-empty, end in one of the four prefecture
// suffixes, and differ from every earlier name, which the set's insert result detects.
TEST(PrefectureName, EveryCodeHasADistinctName) {
  std::set<std::u16string_view> seen;
  for (std::int16_t code = 1; code <= 47; ++code) {
    const std::u16string_view name = PrefectureName(code);
    ASSERT_FALSE(name.empty()) << code;
    const char16_t last = name.back();
    EXPECT_TRUE(last == u'都' || last == u'道' || last == u'府' || last == u'県') << code;
    EXPECT_TRUE(seen.insert(name).second) << code;
  }
}

// Only the first ケ is examined. It becomes ヶ only when it has a neighbour on both sides and
// neither neighbour is plain katakana. Voiced, small, long-mark, hiragana and half-width
// neighbours count as non-katakana, and a later ケ is left alone even when the first was kept.
TEST(NormalizeGa, TurnsTheFirstKeBetweenNonKatakanaIntoSmallKe) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"between kanji", u"霞ケ関", u"霞ヶ関"},
      {"first position", u"ケ丘", u"ケ丘"},
      {"last position", u"丘ケ", u"丘ケ"},
      {"only character", u"ケ", u"ケ"},
      {"no ke", u"東京都", u"東京都"},
      {"katakana before", u"アケ丘", u"アケ丘"},
      {"katakana after", u"丘ケア", u"丘ケア"},
      {"only the first of two", u"霞ケ関駒ケ岳", u"霞ヶ関駒ケ岳"},
      {"first kept, second not examined", u"タケ関駒ケ岳", u"タケ関駒ケ岳"},
      {"voiced katakana counts as non-katakana", u"ガケガ", u"ガヶガ"},
      {"long vowel mark counts as non-katakana", u"ーケー", u"ーヶー"},
      {"small katakana counts as non-katakana", u"ッケャ", u"ッヶャ"},
      {"hiragana neighbours", u"あケい", u"あヶい"},
      {"half-width katakana neighbours", u"ｱケｲ", u"ｱヶｲ"},
      {"hiragana ke untouched", u"霞け関", u"霞け関"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeGa(c.in), c.out);
  }
}

// After folding, ヶ becomes か and ケ becomes け. Half-width pairs such as ｶﾞ are composed first and
// then lose the mark, so two characters give one.
TEST(FoldKana, FoldsWidthKanaSizeAndVoicing) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"empty", u"", u""},
      {"kanji and wide digits unchanged", u"東京都千代田区１２３", u"東京都千代田区１２３"},
      {"narrow digits and hyphen widen", u"1-2-3", u"１－２－３"},
      {"space widens", u"a b", u"ａ　ｂ"},
      {"katakana to hiragana", u"カタカナ", u"かたかな"},
      {"small kana grow", u"ぁぃぅぇぉゃゅょっ", u"あいうえおやゆよつ"},
      {"voiced lose marks", u"がぎぐげござじずぜぞだぢづでどばびぶべぼ",
       u"かきくけこさしすせそたちつてとはひふへほ"},
      {"semi-voiced lose marks", u"ぱぴぷぺぽ", u"はひふへほ"},
      {"small ke becomes ka", u"霞ヶ関", u"霞か関"},
      {"big ke becomes ke", u"霞ケ関", u"霞け関"},
      {"half-width voiced composes then folds", u"ｶﾞｯｺｳ", u"かつこう"},
      {"half-width semi-voiced", u"ﾎﾟﾝ", u"ほん"},
      {"vu has no plain hiragana", u"ヴ", u"ゔ"},
      {"small ka kept, small wa becomes its hiragana", u"ヵヮ", u"ヵゎ"},
      {"long vowel mark kept", u"ラーメン", u"らーめん"},
      {"controls kept", u"\t\r", u"\t\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FoldKana(c.in), c.out);
  }
}

// Each row holds four spellings of one place, and each is compared with the fold of the first; a
// mismatch is reported by its UTF-8 form.
TEST(FoldKana, SpellingsOfOnePlaceFoldAlike) {
  const std::u16string_view groups[][4] = {
      {u"ガッコウ", u"がっこう", u"ｶﾞｯｺｳ", u"かつこう"},
      {u"1丁目2-3", u"１丁目２－３", u"1丁目２-3", u"１丁目2－3"},
      {u"ホッポウチョウ", u"ほっぽうちょう", u"ﾎｯﾎﾟｳﾁｮｳ", u"ほつほうちよう"},
  };
  for (const auto& group : groups) {
    for (const auto& spelling : group)
      EXPECT_EQ(FoldKana(spelling), FoldKana(group[0])) << ToUtf8(std::u16string(spelling));
  }
}

TEST(FoldKana, AfterNormalizeGaTwoKeBetweenKanjiDiffer) {
  // The first ケ, between kanji, becomes ヶ and folds to か, while the second stays ケ and folds to け.
  EXPECT_EQ(FoldKana(NormalizeGa(u"霞ケ関駒ケ岳")), u"霞か関駒け岳");
  // The katakana neighbour ア blocks the rewrite, so ケ folds to け.
  EXPECT_EQ(FoldKana(NormalizeGa(u"アケボノ")), u"あけほの");
}

TEST(FoldKana, BufferFormMatchesAndReusesTheBuffer) {
  // The buffer starts with unrelated text to show that the fold overwrites it rather than
  // appending.
  std::u16string buffer = u"leftover text that must go";
  FoldKanaTo(u"ｶﾞｯｺｳ1", buffer);
  EXPECT_EQ(buffer, u"かつこう１");
  FoldKanaTo(u"", buffer);
  EXPECT_EQ(buffer, u"");
}

// The lookup folds only as much of a text as it needs: every prefix must be the start of the
// whole text's fold, also where a voiced mark or the first ケ falls at its end.
TEST(FoldKana, KeyFormPrefixIsTheStartOfTheWholeFold) {
  std::u16string whole, prefix = u"leftover";
  for (std::u16string_view s : {u"ｶﾞｷﾞｸﾞ abc", u"霞ケ関駒ケ岳", u"アケボノ", u"ケ岳", u"霞ケ", u"ﾊﾟﾊﾞﾊﾟ", u"東京ﾞﾟ",
                                u"霞ｹﾞ関", u"", u"千代田区永田町１－７－１"}) {
    FoldKeyFormTo(s, whole);
    // n runs two past the fold's length, so asking for more than the whole fold must give exactly
    // the whole fold, as substr does.
    for (std::size_t n = 0; n <= whole.size() + 2; ++n) {
      FoldKeyFormPrefixTo(s, n, prefix);
      EXPECT_EQ(prefix, whole.substr(0, n)) << ToUtf8(std::u16string(s)) << " " << n;
    }
    // The single-character fold must agree with the first character of folding a one-character
    // string; an empty sample uses "a" instead.
    EXPECT_EQ(FoldKanaChar(s.empty() ? u'a' : s[0]), FoldKana(s.empty() ? u"a" : s.substr(0, 1)).front());
  }
}

// Composed half-width pairs give a fold as long as the wide form, for example ｶﾞｷﾞｸﾞ abc gives
// seven characters in both.
TEST(FoldKana, KeepsLengthOfTheWideForm) {
  for (std::u16string_view s : {u"ｶﾞｷﾞｸﾞ abc", u"ﾊﾟﾊﾞﾊ", u"東京ﾞﾟ"})
    EXPECT_EQ(FoldKana(s).size(), ToWide(s).size()) << ToUtf8(std::u16string(s));
}

}  // namespace
}  // namespace kirimo
