// The refined lookup on Japan Post's full data: real lines of address lists, one table per rule,
// and the lines where no rule may decide.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "full_index_test.h"
#include "lookup/refine.h"

namespace kirimo {
namespace {

using FullRefine = test::FullIndexTest;

struct RealLine {
  const char16_t* text;
  std::int32_t code;
};

// Each line is settled with its code without a question; the plain lookup would have asked or
// given another code.
void ExpectSettled(const AddressIndex& index, const std::vector<RealLine>& lines, std::u16string_view rule) {
  for (const RealLine& line : lines) {
    const LookupAnswer answer = LookupAddressRefined(index, line.text);
    ASSERT_TRUE(answer.Single()) << ToUtf8(line.text);
    EXPECT_EQ(answer.entries[0].code7, line.code) << ToUtf8(line.text);
    EXPECT_NE(answer.rule.find(rule), std::u16string::npos) << ToUtf8(line.text) << ": " << ToUtf8(answer.rule);

    const LookupAnswer plain = LookupAddress(index, line.text);
    EXPECT_FALSE(plain.Single() && plain.entries[0].code7 == line.code)
        << ToUtf8(line.text) << ": the plain lookup needs no rule";
  }
}

TEST_F(FullRefine, OazaAndAzaBeforeTheTown) {
  ExpectSettled(*index_,
                {{u"埼玉県八潮市大字大瀬１丁目１－１", 3400822},
                 {u"長野県松本市大字島立２２３７－４", 3900852},
                 {u"北海道苫小牧市字勇払１４３番地", 591372},
                 {u"福島県会津若松市一箕町大字八幡字門田１－１", 9650003},
                 {u"愛知県岡崎市羽根町字陣場４７", 4440815},
                 // 白河市 has a town named 大: 大字 is still read as 大字.
                 {u"福島県白河市大字二番町317", 9610946}},
                u"oaza");
}

TEST_F(FullRefine, NumeralsWrittenTheOtherWay) {
  ExpectSettled(*index_,
                {{u"北海道札幌市北区新琴似７条１１丁目", 10907},
                 {u"北海道旭川市神居四条１丁目", 708014},
                 {u"長野県塩尻市大字大門７番町３番３号", 3990738}},
                u"numerals");
}

TEST_F(FullRefine, SpacesBetweenTheParts) {
  ExpectSettled(*index_, {{u"東京都　千代田区　永田町１－７－１", 1000014}, {u"千代田区 永田町1-7-1", 1000014}},
                u"spaces");
}

TEST_F(FullRefine, ChomeAndNumbersAfterTheTown) {
  ExpectSettled(*index_,
                {{u"東京都港区芝2-10-2", 1050014},
                 {u"文京区白山４－１５－５", 1120001},
                 {u"新宿区西早稲田３丁目２３－２", 1690051},
                 {u"東京都日野市豊田３丁目", 1910053},
                 {u"大阪府四條畷市中野３２－５", 5750053},
                 {u"長野県北佐久郡軽井沢町大字軽井沢１３２３", 3890102}},
                u"notes");
  ExpectSettled(*index_, {{u"福島県伊達市保原町３－１", 9600626}}, u"chome-first");
}

TEST_F(FullRefine, KyotoStreetDescriptions) {
  ExpectSettled(*index_,
                {{u"京都府京都市下京区烏丸通塩小路下る東塩小路町721-1", 6008216},
                 {u"京都市上京区堀川通寺之内上る４丁目天神北町１番地の１", 6020087},
                 {u"京都市中京区土手町通竹屋町下ル鉾田町２８７", 6040902}},
                u"kyoto-street");
}

TEST_F(FullRefine, ShortenedTownBuildingFloorAndMunicipalityNumber) {
  ExpectSettled(*index_, {{u"東京都新宿区三栄町１０", 1600008}}, u"shortened-town");
  ExpectSettled(*index_,
                {{u"東京都新宿区西新宿２丁目４－１新宿ＮＳビル１６階", 1630816},
                 {u"名古屋市中村区名駅１－１－４ＪＲセントラルタワーズ３３Ｆ", 4506033},
                 // A town split by chome lists its buildings under the name without the chome.
                 {u"港区海岸１丁目２番３号東京ポートシティ竹芝オフィスタワー2F", 1057502},
                 {u"港区海岸2-4-1 東京ポートシティ竹芝オフィスタワー", 1057590}},
                u"building-floor");
  ExpectSettled(*index_, {{u"北海道樺戸郡月形町１０１１番地", 610500}, {u"茨城県猿島郡境町３９１－１", 3060433}},
                u"city-number");
}

// A town split into the places its note lists and （その他）: the place written after the town
// settles it, a house number outside a listed place's numbers too, and a place the list does
// not name is （その他）.
TEST_F(FullRefine, PlacesTheNoteNames) {
  ExpectSettled(*index_,
                {{u"北海道奥尻郡奥尻町湯浜神威脇１２３", 431525},
                 {u"北海道奥尻郡奥尻町湯浜字赤石１", 431406},
                 {u"宮城県刈田郡蔵王町円田字釜沢１０", 9890921},
                 {u"宮城県刈田郡蔵王町円田土浮山３番地", 9890921},
                 {u"宮城県刈田郡蔵王町円田土浮山９番地", 9890821},
                 {u"宮城県刈田郡蔵王町大字円田字西浦北１０", 9890821},
                 // A bare house number names no place: the rest of the town.
                 {u"北海道奥尻郡奥尻町湯浜１２３", 431406},
                 {u"宮城県刈田郡蔵王町円田１０", 9890821}},
                u"notes");
  // A name after the town without 字 may be anything (a branch office's name): still asked.
  for (const char16_t* text : {u"宮城県刈田郡蔵王町円田西浦北１０", u"宮城県刈田郡蔵王町円田出張所"}) {
    EXPECT_EQ(LookupAddressRefined(*index_, text).entries.size(), 2u) << ToUtf8(text);
  }
}

TEST_F(FullRefine, OneCodeForEveryCandidateIsNoChoice) {
  const LookupAnswer answer = LookupAddressRefined(*index_, u"富山県富山市下大久保３１５８");
  ASSERT_TRUE(answer.Single());
  EXPECT_EQ(answer.entries[0].code7, 9392251);
}

TEST_F(FullRefine, WhereNoRuleMayDecide) {
  // 字 begins the name of a part: 吉岡字東柴崎 is in 吉岡, not in the town 吉岡東.
  const LookupAnswer yoshioka = LookupAddressRefined(*index_, u"宮城県黒川郡大和町吉岡字東柴崎６２");
  ASSERT_TRUE(yoshioka.Single());
  EXPECT_EQ(yoshioka.entries[0].code7, 9813621);

  // A telephone number, a date or the next field never gives the chome; a Kyoto description
  // followed by a town the dictionary does not have leaves the street's name unsettled.
  for (const char16_t* text : {u"東京都港区芝,03-1234-5678", u"東京都港区芝 03-1234-5678", u"港区芝　2024/05/01",
                               u"京都市中京区土手町通竹屋町下ル無い町２８７", u"新宿区西早稲田"}) {
    EXPECT_GE(LookupAddressRefined(*index_, text).entries.size(), 2u) << ToUtf8(text);
  }
}

TEST_F(FullRefine, AMunicipalityTooLargeToListIsCut) {
  const LookupAnswer answer = LookupAddressRefined(*index_, u"東京都新宿区どこでもない所");
  EXPECT_EQ(answer.entries.size(), 200u);
  EXPECT_TRUE(answer.cut);
  // The municipality's own entry is selected, listed after its towns.
  ASSERT_EQ(answer.preselected, 199);
  EXPECT_EQ(answer.entries[199].code7, 1600000);

  // Narrowed to one, the answer is no cut list.
  const LookupAnswer settled = LookupAddressRefined(*index_, u"東京都新宿区三栄町１０");
  ASSERT_TRUE(settled.Single());
  EXPECT_FALSE(settled.cut);
}

TEST_F(FullRefine, TheBestFittingCandidateIsPreselected) {
  // 名駅１丁目１番４号 is none of the numbers the second entry lists: （その他） first, not the
  // building list's entry the visited count would select.
  const LookupAnswer answer = LookupAddressRefined(*index_, u"愛知県名古屋市中村区名駅1丁目1番4号");
  ASSERT_GE(answer.entries.size(), 2u);
  ASSERT_GE(answer.preselected, 0);
  EXPECT_EQ(answer.entries[static_cast<std::size_t>(answer.preselected)].code7, 4500002);
}

}  // namespace
}  // namespace kirimo
