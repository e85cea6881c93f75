// The reader's folding: the forms people write and the dictionary's spelling fold alike, and
// each folded character says where it came from.

#include <gtest/gtest.h>

#include <string>

#include "lookup/folding.h"
#include "text/text.h"

namespace kirimo::reading {
namespace {

// Both sides as they reach the reader: in key form (FoldKana after NormalizeGa).
std::u16string Key(std::u16string_view text) { return FoldName(FoldKana(NormalizeGa(text))); }

TEST(FoldingTest, WrittenFormsFoldLikeTheDictionarys) {
  struct Pair {
    const char16_t* written;
    const char16_t* dictionary;
  };
  const Pair same[] = {
      {u"鎌ｹ谷市", u"鎌ケ谷市"},        {u"鎌ヶ谷市", u"鎌ケ谷市"},     {u"霞ケ関", u"霞が関"},
      {u"松ノ木町", u"松之木町"},       {u"一の宮", u"一ノ宮"},         {u"渕野辺", u"淵野辺"},
      {u"桧原村", u"檜原村"},           {u"薮塚", u"藪塚"},             {u"龍ケ崎市", u"竜ヶ崎市"},
      {u"北１条西", u"北一条西"},       {u"新琴似７条", u"新琴似七条"}, {u"１２丁目", u"十二丁目"},
      {u"二十四軒４条", u"二十四軒四条"}, {u"７番町", u"七番丁"},       {u"3-5", u"３－５"},
      {u"3の5", u"３－５"},             {u"髙田", u"高田"},
  };
  for (const Pair& p : same) EXPECT_EQ(Key(p.written), Key(p.dictionary)) << ToUtf8(p.written);

  // What must stay apart: a ケ inside a katakana word, a numeral that is part of a name, の
  // between kana, and a chome that differs.
  const Pair apart[] = {
      {u"ケンタ", u"カンタ"},  {u"九十九里町", u"９９里町"}, {u"みのり", u"み之り"},
      {u"北１条西", u"北２条西"}, {u"八軒", u"８軒"},
  };
  for (const Pair& p : apart) EXPECT_NE(Key(p.written), Key(p.dictionary)) << ToUtf8(p.written);
}

TEST(FoldingTest, EachFoldedCharacterKnowsWhereItBegan) {
  const std::u16string key = FoldKana(u"二十四軒四条西１丁目");
  const Folded f = FoldForReading(key);
  EXPECT_EQ(f.text, u"二十四軒４条西１丁目");
  ASSERT_EQ(f.origin.size(), f.text.size() + 1);
  EXPECT_EQ(f.origin[4], 4u);  // ４ stands for 四
  EXPECT_EQ(f.origin[5], 5u);  // 条
  EXPECT_EQ(f.origin.back(), key.size());

  const Folded twelve = FoldForReading(u"十二丁目");
  EXPECT_EQ(twelve.text, u"１２丁目");
  EXPECT_EQ(twelve.origin[0], 0u);
  EXPECT_EQ(twelve.origin[1], 0u);
  EXPECT_EQ(twelve.origin[2], 2u);
}

// FoldChanges answers without folding: it must say what comparing the folded text would, also
// where only a character's neighbours change it, and where they leave it alone.
TEST(FoldingTest, TellsWhetherFoldingChangesATextAsFoldingWould) {
  const char16_t* texts[] = {
      u"千代田区千代田１－１",  u"渕野辺",         u"北一条西",        u"十二丁目",      u"九十九里町",
      u"七番丁",                u"七番丁目",       u"鎌ヶ谷市",        u"鎌か谷市",      u"松之木町",
      u"松の木町",              u"みのり",         u"３ー５",          u"３－５",        u"３の５",
      u"ケンタ",                u"一の宮",         u"二十四軒四条西",  u"大字八幡",      u"",
      u"霞ヵ関",                u"丁",             u"３〜",            u"八軒",          u"〇",
  };
  for (const char16_t* text : texts) {
    const std::u16string key = FoldKana(NormalizeGa(text));
    EXPECT_EQ(FoldChanges(key), FoldForReading(key).text != key) << ToUtf8(text);
  }
}

TEST(FoldingTest, FoldingIntoKeptRoomGivesTheSameAsAnew) {
  Folded room;
  for (const char16_t* text : {u"二十四軒四条西１丁目", u"鎌ｹ谷", u"千代田"}) {
    const std::u16string key = FoldKana(NormalizeGa(text));
    FoldForReadingTo(key, room);
    const Folded anew = FoldForReading(key);
    EXPECT_EQ(room.text, anew.text);
    EXPECT_EQ(room.origin, anew.origin);
    std::u16string name;
    FoldNameTo(key, name);
    EXPECT_EQ(name, anew.text);
  }
}

}  // namespace
}  // namespace kirimo::reading
