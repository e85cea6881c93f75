// The refined lookup on a small dictionary of its own: what settles a choice, what must not, and
// the readers of house numbers it relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/db_engine.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {
namespace {

AddressEntry Entry(std::int32_t code, std::u16string address, std::u16string note = u"") {
  AddressEntry e;
  e.code7 = code;
  e.code5 = code / 100;
  e.prefCode = 13;
  e.matchKey = FoldKana(address);
  e.address = std::move(address);
  e.note = std::move(note);
  return e;
}

// A municipality with the shapes the notes take.
AddressIndex SampleIndex() {
  const std::vector<AddressEntry> entries = {
      Entry(9990000, u"見本市"),
      Entry(9990001, u"見本市芝", u"１～３丁目"),
      Entry(9990002, u"見本市芝", u"４、５丁目"),
      Entry(9990011, u"見本市豊田", u"丁目"),
      Entry(9990012, u"見本市豊田", u"大字"),
      Entry(9990021, u"見本市早稲田", u"２丁目１番１～２３号、２番"),
      Entry(9990022, u"見本市早稲田", u"その他"),
      Entry(9990031, u"見本市中野", u"番地"),
      Entry(9990032, u"見本市中野", u"丁目"),
      Entry(9990041, u"見本市中央", u"次のビルを除く"),
      Entry(9990050, u"見本市中央見本ビル", u"地階・階層不明"),
      Entry(9990051, u"見本市中央見本ビル", u"１階"),
      Entry(9990066, u"見本市中央見本ビル", u"１６階"),
      Entry(9990071, u"見本市大瀬"),
      Entry(9990081, u"見本市新琴似七条"),
      Entry(9990091, u"見本市四谷三栄町"),
      Entry(9990092, u"見本市下大久保"),
      Entry(9990092, u"見本市下大久保", u"若草町"),
      Entry(9990101, u"見本市東本町"),
      Entry(9990102, u"見本市西本町"),
      Entry(8880000, u"大都市中区"),
      Entry(8880001, u"大都市中区本町"),
      Entry(9990111, u"見本市常呂町常呂"),
  };
  std::vector<IndexedEntry> records;
  for (const AddressEntry& e : entries) records.push_back({e.matchKey, e});
  std::stable_sort(records.begin(), records.end(),
                   [](const IndexedEntry& a, const IndexedEntry& b) { return CompareKeys(a.key, b.key) < 0; });
  return AddressIndex(std::move(records));
}

struct Settled {
  const char16_t* text;
  std::int32_t code;
  const char16_t* rule;
};

TEST(RefineTest, TheTextAfterTheTownSettlesTheChoice) {
  const AddressIndex index = SampleIndex();
  const Settled cases[] = {
      {u"見本市芝２丁目１０－２", 9990001, u"notes"},
      {u"見本市芝2-10-2", 9990001, u"notes"},          // the chome as the first of several numbers
      {u"見本市芝５－１－１", 9990002, u"notes"},
      {u"見本市豊田３丁目", 9990011, u"notes"},        // （丁目） against （大字）
      {u"見本市豊田１２３４", 9990012, u"notes"},
      {u"見本市早稲田３丁目２３－２", 9990022, u"notes"},  // not the chome with its own ranges
      {u"見本市中野３２－５", 9990031, u"notes"},       // （番地）
      {u"見本市中央１－１見本ビル１６階", 9990066, u"building-floor"},
      {u"見本市中央１－１見本ビル 16F", 9990066, u"building-floor"},
      {u"見本市中央１－１見本ビル", 9990050, u"building-floor"},  // no floor written
      {u"見本市大字大瀬１丁目１－１", 9990071, u"oaza"},
      {u"見本市字大瀬１４３番地", 9990071, u"oaza"},
      {u"見本市　大瀬１－１", 9990071, u"spaces"},
      {u"見本市新琴似７条１１丁目", 9990081, u"numerals"},
      {u"見本市三栄町１－２", 9990091, u"shortened-town"},
      {u"見本市下大久保３１５８", 9990092, u"same-code"},
      {u"見本市１０１１番地", 9990000, u"city-number"},
      {u"大都市 中区 本町１", 8880001, u"spaces+spaces"},  // no key begins "大都市 "
      {u"東京都 大都市 中区本町１", 8880001, u"spaces"},
      {u"見本市常呂町字常呂３２３番地", 9990111, u"oaza"},
  };
  for (const Settled& c : cases) {
    const LookupAnswer answer = LookupAddressRefined(index, c.text);
    ASSERT_TRUE(answer.Single()) << ToUtf8(c.text);
    EXPECT_EQ(answer.entries[0].code7, c.code) << ToUtf8(c.text);
    EXPECT_EQ(answer.rule, c.rule) << ToUtf8(c.text);
  }
}

TEST(RefineTest, NumbersThatBelongToSomethingElseDecideNothing) {
  const AddressIndex index = SampleIndex();
  // A telephone number, a date, a number in the next field, a chome the town does not have, a
  // town with no number: each is left to the user with every candidate listed.
  for (const char16_t* text : {u"見本市常呂町字常呂野３", u"見本市芝 03-1234-5678", u"見本市芝,2-10-2", u"見本市芝 2024/05/01",
                               u"見本市芝\t3", u"見本市芝９－１－１", u"見本市早稲田", u"見本市豊田３－１", u"見本市役所",
                               u"見本市本町１－２"}) {
    EXPECT_GE(LookupAddressRefined(index, text).entries.size(), 2u) << ToUtf8(text);
  }
}

TEST(RefineTest, AChoicePreselectsTheBestFittingCandidate) {
  const AddressIndex index = SampleIndex();
  // Chome 2 may or may not be in the ranged entry's part: asked, with （その他） first.
  const LookupAnswer waseda = LookupAddressRefined(index, u"見本市早稲田２丁目９－９");
  ASSERT_EQ(waseda.entries.size(), 2u);
  EXPECT_EQ(waseda.entries[static_cast<std::size_t>(waseda.preselected)].code7, 9990022);

  // A municipality's whole list, for a place no town fits or a line that ends at the
  // municipality: its own entry selected, listed after its towns.
  for (const char16_t* text : {u"見本市どこか", u"見本市,03-1234-5678", u"見本市"}) {
    const LookupAnswer city = LookupAddressRefined(index, text);
    ASSERT_GE(city.entries.size(), 2u) << ToUtf8(text);
    EXPECT_EQ(city.preselected, static_cast<int>(city.entries.size()) - 1) << ToUtf8(text);
    EXPECT_EQ(city.entries.back().code7, 9990000) << ToUtf8(text);
    EXPECT_NE(city.entries.front().code7, 9990000) << ToUtf8(text);
  }
}

TEST(RefineTest, TheMatchCountsTheCharactersOfTheTextAsWritten) {
  const AddressIndex index = SampleIndex();
  struct Case {
    const char16_t* text;
    std::size_t chars;
  };
  // 0: the dictionary's spelling stands in the text and the caller finds it there.
  const Case cases[] = {
      {u"見本市大字大瀬１丁目", 7},  // 見本市大字大瀬
      {u"見本市　大瀬", 6},
      {u"見本市新琴似７条１１丁目", 8},
      {u"見本市中央１－１見本ビル１６階です", 15},
      {u"見本市芝２丁目", 0},
      {u"大都市 中区 本町１", 9},
      {u"東京都 大都市 中区本町", 12},
  };
  for (const Case& c : cases) {
    const LookupAnswer answer = LookupAddressRefined(index, c.text);
    ASSERT_TRUE(answer.Single()) << ToUtf8(c.text);
    EXPECT_EQ(answer.matchedChars, c.chars) << ToUtf8(c.text);
  }
}

TEST(RefineTest, HouseNumbersAsListsWriteThem) {
  struct Case {
    const char16_t* tail;
    int first, chome, afterChome, parts;
  };
  const Case cases[] = {
      {u"３丁目２３－２", 3, 3, 23, 1},
      {u"三丁目２３", 3, 3, 23, 1},
      {u"２－１０－２", 2, -1, -1, 3},
      {u"１２３番地４", 123, -1, -1, 2},
      {u"３２の５", 32, -1, -1, 2},
      {u"　４５", 45, -1, -1, 1},
      {u"０３－１２３４－５６７８", -1, -1, -1, 0},  // a telephone number
      {u"２０２４／０５／０１", -1, -1, -1, 0},      // a date
      {u"ビル", -1, -1, -1, 0},
  };
  for (const Case& c : cases) {
    const refine::HouseNumber h = refine::ReadHouseNumber(c.tail);
    EXPECT_EQ(h.first, c.first) << ToUtf8(c.tail);
    EXPECT_EQ(h.chome, c.chome) << ToUtf8(c.tail);
    EXPECT_EQ(h.afterChome, c.afterChome) << ToUtf8(c.tail);
    EXPECT_EQ(h.parts, c.parts) << ToUtf8(c.tail);
  }
  std::size_t used = 0;
  EXPECT_EQ(refine::ReadNumeral(u"二十三条", used), 23);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(refine::ReadNumeral(u"十条", used), 10);
  EXPECT_EQ(refine::ReadNumeral(u"１０５", used), 105);
  EXPECT_EQ(refine::WithinField(u"芝２－１，０３－１２３４"), u"芝２－１");
}

}  // namespace
}  // namespace kirimo
