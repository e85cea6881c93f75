// The reader on Japan Post's full data: lines as people in each city write them (the ward
// first, the county or the ward left out, other kanji, half-width katakana, Sapporo's grid,
// Kyoto's streets), each with its code, and the lines where the parts written fit more than
// one place and a list must be offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "full_index_test.h"
#include "lookup/places.h"
#include "lookup/refine.h"
#include "places_compare.h"

namespace kirimo {
namespace {

using FullReader = test::FullIndexTest;

struct Line {
  const char16_t* text;
  std::int32_t code;
};

void ExpectCodes(const AddressIndex& index, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    const LookupAnswer a = LookupAddressRefined(index, line.text);
    ASSERT_TRUE(a.Single()) << ToUtf8(line.text) << ": " << a.entries.size() << " entries";
    EXPECT_EQ(a.entries[0].code7, line.code) << ToUtf8(line.text) << " (" << ToUtf8(a.rule) << ")";
  }
}

// A list with the right code among the entries, never settled on one.
void ExpectList(const AddressIndex& index, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    const LookupAnswer a = LookupAddressRefined(index, line.text);
    EXPECT_TRUE(a.Choice()) << ToUtf8(line.text) << ": " << a.entries.size() << " entries (" << ToUtf8(a.rule) << ")";
    EXPECT_TRUE(std::any_of(a.entries.begin(), a.entries.end(), [&](const AddressEntry& e) { return e.code7 == line.code; }))
        << ToUtf8(line.text);
  }
}

// The tables the reader reads in place from the prepared index are those it makes in memory.
TEST_F(FullReader, ReadsItsTablesFromThePreparedIndex) {
  ASSERT_TRUE(index_->Places().Prepared());
  const reading::Places made(*index_, reading::Places::MadeHere{});
  EXPECT_EQ(test::PlacesDifference(index_->Places(), made), "");
}

TEST_F(FullReader, TheWardWrittenFirstIsSearchedInEveryCityThatHasIt) {
  ExpectCodes(*index_, {
                           {u"左京区吉田本町３６－１", 6068317},
                           {u"北区梅田３－１－１", 5300001},  // Osaka's: Tokyo's 北区 has no 梅田
                           {u"東区泉１－１", 4610001},
                           {u"上京区烏丸通今出川上る今出川町", 6020033},
                           {u"中京区河原町通三条上る下丸屋町", 6048006},
                       });
  // 日本橋 is a town of Tokyo's 中央区 and of Osaka's: both are offered.
  ExpectList(*index_, {{u"中央区日本橋１－１", 1030027}, {u"中央区日本橋１－１", 5420073}});
  // With the prefecture written, the ward is that prefecture's.
  ExpectCodes(*index_, {{u"大阪府北区梅田３－１－１", 5300001}});
}

TEST_F(FullReader, TheCountyOrTheWardLeftOut) {
  ExpectCodes(*index_, {
                           {u"長野県軽井沢町大字軽井沢１３２３", 3890102},
                           {u"神奈川県葉山町堀内２１３５", 2400112},
                           {u"北海道ニセコ町富士見４７", 481501},
                           {u"横浜市日吉本町１－２－３", 2230062},
                           {u"浜松市鴨江２－１１－１", 4328023},
                           // 五橋 is in two wards of 仙台市: the chome decides.
                           {u"宮城県仙台市五橋３丁目２－１", 9840022},
                           {u"宮城県仙台市五橋１丁目２－１", 9800022},
                           {u"西区大字中釘２１５２", 3310077},
                       });
  // Without the prefecture a town of several counties' names is no municipality at all.
  for (const char16_t* text : {u"美浜町", u"葉山町"}) {
    const LookupAnswer a = LookupAddressRefined(*index_, text);
    EXPECT_FALSE(a.Single() && a.entries[0].IsAreaLevel()) << ToUtf8(text);
  }
}

TEST_F(FullReader, KanjiAndKanaWrittenOtherwise) {
  ExpectCodes(*index_, {
                           {u"千葉県鎌ｹ谷市道野辺中央２－１", 2730113},
                           {u"千葉県鎌ヶ谷市道野辺中央２－１", 2730113},
                           {u"相模原市中央区渕野辺１－２", 2520206},
                           {u"東京都西多摩郡桧原村本宿１２３", 1900214},
                           {u"岐阜県高山市松ノ木町１－１", 5060802},
                           {u"新潟県三条市松之木町１－１", 9550031},
                           // Half-width kana in a building listed floor by floor, and in a town.
                           {u"東京都千代田区霞が関３丁目２－５霞ｹ関ﾋﾞﾙ６階", 1006006},
                           {u"東京都町田市金井ｹ丘５丁目１番１号", 1950076},
                       });
}

TEST_F(FullReader, SapporoGridAndStreetSides) {
  ExpectCodes(*index_, {
                           {u"札幌市中央区北１西２", 600001},
                           {u"札幌市中央区北１西２－１", 600001},
                           {u"札幌市中央区北１西２１", 640821},
                           {u"札幌市西区八軒１条西１丁目", 630841},
                           {u"札幌市白石区本通１丁目北", 30027},
                           {u"札幌市白石区南郷通１丁目南", 30022},
                       });
  // No side written: both sides are offered.
  ExpectList(*index_, {{u"札幌市白石区本通１丁目", 30027}});
  // A grid written short where the city has no such town, or without its second number, is
  // not read as one.
  for (const char16_t* text : {u"北海道函館市北１西２", u"札幌市中央区北１西"}) {
    EXPECT_FALSE(LookupAddressRefined(*index_, text).Single()) << ToUtf8(text);
  }
}

TEST_F(FullReader, ATownWithNamedPartsAndNoneWritten) {
  ExpectCodes(*index_, {{u"香川県高松市鶴市町２０３７", 7618032}, {u"香川県高松市鶴市町台山１２", 7600093}});
}

TEST_F(FullReader, KyotoTownsTheDictionaryListsOncePerStreet) {
  ExpectCodes(*index_, {
                           {u"京都市中京区河原町通三条上る下丸屋町", 6048006},
                           {u"京都市中京区小川通夷川下る下丸屋町", 6040084},
                           // No town after the description: the one entry whose note holds it.
                           {u"京都市中京区河原町通四条上ル", 6048027},
                           // The town 丸太町 followed by a description: 菊屋町's entries list no
                           // 丸太町通, so the town written first stands.
                           {u"京都市中京区丸太町柳馬場東入菊屋町", 6040077},
                           // A street and a landmark before the town.
                           {u"京都市中京区堀川通二条城前二条油小路町２８４", 6040051},
                       });
  // A street neither entry names: both are offered.
  ExpectList(*index_, {{u"京都市中京区堀川通三条上る下丸屋町", 6048006}});
}

TEST_F(FullReader, ANumberAfterTheCityIsATownWhereOneIsNamedSo) {
  ExpectCodes(*index_, {
                           {u"和歌山県和歌山市７番町１９", 6408156},
                           {u"岩手県花巻市１２丁目１２３", 250022},
                           {u"滋賀県長浜市木之本西山１２３", 5290433},
                       });
}

TEST_F(FullReader, ALineThatBeginsWithTheTown) {
  // 紀尾井町 is one town of one municipality: its house number after it settles it.
  ExpectCodes(*index_, {{u"紀尾井町１－３", 1020094}});
  // A town's name found in several places, or with no number after it, is no address.
  for (const char16_t* text : {u"本町１－２", u"紀尾井町", u"紀尾井町の会議室", u"栄町３－４"}) {
    const LookupAnswer a = LookupAddressRefined(*index_, text);
    EXPECT_FALSE(a.Single()) << ToUtf8(text) << ": " << a.entries[0].code7 << " (" << ToUtf8(a.rule) << ")";
  }
}

TEST_F(FullReader, ALineEndingAtTheCityIsAsked) {
  const LookupAnswer a = LookupAddressRefined(*index_, u"東京都新宿区");
  ASSERT_TRUE(a.Choice());
  // The municipality's own entry comes last and is the one selected.
  EXPECT_TRUE(a.entries.back().IsAreaLevel());
  EXPECT_FALSE(a.entries.front().IsAreaLevel());
  ASSERT_GE(a.preselected, 0);
  EXPECT_EQ(a.entries[static_cast<std::size_t>(a.preselected)].code7, 1600000);
  // Where a town is written, the best-fitting town entry is selected, never the catch-all.
  const LookupAnswer town = LookupAddressRefined(*index_, u"東京都港区芝");
  ASSERT_TRUE(town.Choice());
  EXPECT_FALSE(town.entries[static_cast<std::size_t>(town.preselected)].IsAreaLevel());
}

TEST_F(FullReader, EveryRuleIsNamed) {
  EXPECT_EQ(LookupAddressRefined(*index_, u"北区梅田３－１－１").rule, u"levels");
  EXPECT_EQ(LookupAddressRefined(*index_, u"長野県軽井沢町大字軽井沢１３２３").rule.substr(0, 6), u"levels");
  EXPECT_EQ(LookupAddressRefined(*index_, u"紀尾井町１－３").rule, u"town-first");
  EXPECT_FALSE(LookupAddressRefined(*index_, u"札幌市中央区北１西２").rule.empty());
}

}  // namespace
}  // namespace kirimo
