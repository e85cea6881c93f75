// The lookup on small indexes made for the test, and the fast walk against the plain one.

#include "lookup/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lookup/normalize.h"

namespace kirimo {
namespace {

// The codes of a list of entries.
std::vector<std::int32_t> Codes(const std::vector<AddressEntry>& entries) {
  std::vector<std::int32_t> codes;
  for (const AddressEntry& e : entries) codes.push_back(e.code7);
  return codes;
}

struct Row {
  std::int32_t code7;
  std::int16_t pref;
  std::u16string key;  // already folded, as the index holds it
};

// Sorts rows into address-index order (key, then insertion order as the row id).
AddressIndex MakeIndex(std::vector<Row> rows) {
  std::vector<IndexedEntry> records;
  for (const Row& r : rows) {
    IndexedEntry e;
    e.key = r.key;
    e.entry.code7 = r.code7;
    e.entry.code5 = r.code7 / 100;
    e.entry.prefCode = r.pref;
    e.entry.address = r.key;
    e.entry.matchKey = r.key;
    records.push_back(std::move(e));
  }
  std::stable_sort(records.begin(), records.end(), [](const IndexedEntry& a, const IndexedEntry& b) {
    return CompareKeys(a.key, b.key) < 0;
  });
  return AddressIndex(std::move(records));
}

// A little of two prefectures. 府中市 exists in 東京都 (13) and 広島県 (34).
std::vector<Row> SmallRows() {
  return {
      {1000000, 13, u"千代田区"},         {1000001, 13, u"千代田区千代田"},
      {1000005, 13, u"千代田区丸の内"},   {1830000, 13, u"府中市"},
      {1830001, 13, u"府中市浅間町"},     {1830002, 13, u"府中市多磨町"},
      {7260000, 34, u"府中市"},           {7260001, 34, u"府中市青木町"},
      {7260002, 34, u"府中市多磨町"},     {9999999, 48, u"千代田区永田町"},
      {3320000, 11, u"川口市"},           {3330861, 11, u"川口市芝"},
      {3340000, 11, u"川口市芝富士"},     {3330866, 11, u"川口市芝中田"},
  };
}

TEST(Lookup, PrefectureNameAloneGivesFalseWithoutLooking) {
  AddressIndex index = MakeIndex(SmallRows());
  for (std::u16string text : {u"東京都", u"東京都   ", u"東京都　 "}) {
    LookupStats stats;
    const LookupAnswer answer = LookupAddress(index, text, &stats);
    EXPECT_FALSE(answer.Found());
    EXPECT_EQ(stats.visited, 0);
    EXPECT_FALSE(answer.cut);
  }
}

TEST(Lookup, TableOfCases) {
  struct Case {
    std::u16string text;
    bool found;
    std::vector<std::int32_t> offered;  // codes offered to the user; empty when none were
    std::int32_t result;                 // Code7 found alone, or the one selected first
  };
  const std::vector<Case> cases = {
      // A single town key, with house numbers and a name after it.
      {u"千代田区丸の内１－１ 山田太郎", true, {}, 1000005},
      // With the prefecture, spaces between.
      {u"東京都　千代田区千代田１", true, {}, 1000001},
      // Same key in two prefectures: both offered without a prefecture, nearest first.
      {u"府中市多磨町３", true, {7260002, 1830002}, 1830002},
      {u"東京都府中市多磨町３", true, {}, 1830002},
      {u"広島県府中市多磨町", true, {}, 7260002},
      // A municipality in two prefectures, named with its prefecture: the other prefecture's
      // area-level entry, which sorts after it, does not end the walk.
      {u"東京都府中市", true, {}, 1830000},
      {u"東京都府中市本町１", true, {}, 1830000},
      {u"広島県府中市", true, {7260000, 7260002, 7260001}, 7260002},
      // A prefecture that holds no such key.
      {u"大阪府府中市多磨町", false, {}, 0},
      // Entries of code 48 and above never qualify: 永田町 falls back to the area.
      {u"千代田区永田町２", true, {1000000, 1000005, 1000001}, 1000001},
      // An area-level key alone expands to its area (its prefecture only).
      {u"埼玉県川口市", true, {3320000, 3330861, 3330866}, 3330861},
      // The longest key wins: 芝中田 over 芝.
      {u"川口市芝中田１", true, {}, 3330866},
      // An area-level entry that is the single longest key, with nothing after it in its area.
      {u"川口市芝富士２", true, {}, 3340000},
      // Nothing begins the text, or it sorts before every key.
      {u"山田太郎", false, {}, 0},
      {u"0120-123-456", false, {}, 0},
      {u"", false, {}, 0},
  };
  AddressIndex index = MakeIndex(SmallRows());
  for (const Case& c : cases) {
    for (bool fast : {true, false}) {
      const LookupAnswer answer = fast ? LookupAddress(index, c.text) : LookupAddressByWalk(index, c.text);
      EXPECT_EQ(answer.Found(), c.found) << "case " << (&c - cases.data()) << (fast ? " fast" : " walk");
      EXPECT_EQ(answer.Choice() ? Codes(answer.entries) : std::vector<std::int32_t>{}, c.offered)
          << "case " << (&c - cases.data());
      if (c.found) {
        const int taken = answer.Choice() ? answer.preselected : 0;
        ASSERT_GE(taken, 0);
        EXPECT_EQ(answer.entries[static_cast<std::size_t>(taken)].code7, c.result) << "case " << (&c - cases.data());
      }
      EXPECT_FALSE(answer.cut);
    }
  }
}

TEST(Lookup, ChoiceCarriesTheNormalisedTextAndTheVisitedSelection) {
  AddressIndex index = MakeIndex(SmallRows());
  const LookupAnswer answer = LookupAddress(index, u"府中市多磨町");
  EXPECT_EQ(answer.entries.size(), 2u);
  EXPECT_EQ(answer.normalized, FoldKana(u"府中市多磨町"));
  // The list selects the item at the visited count, the last when the count is beyond them.
  EXPECT_GE(answer.visited, 2);
  EXPECT_EQ(answer.preselected, 1);
}

// n entries share one key (one per "prefecture" 1..47, cycling); the 201st is refused.
AddressIndex SharedKeyIndex(int n) {
  std::vector<Row> rows;
  rows.push_back({5000000, 1, u"あ"});  // an area-level entry ends every walk here
  for (int i = 0; i < n; ++i) {
    const std::int32_t code = 5000001 + i * 100;
    rows.push_back({code, static_cast<std::int16_t>(1 + i % 47), u"あいう"});
  }
  return MakeIndex(rows);
}

TEST(Lookup, TwoHundredCandidatesAndTheTwoHundredFirst) {
  for (int n : {200, 201}) {
    AddressIndex index = SharedKeyIndex(n);
    for (bool fast : {true, false}) {
      LookupStats stats;
      const LookupAnswer answer = fast ? LookupAddress(index, u"あいう１", &stats)
                                       : LookupAddressByWalk(index, u"あいう１", &stats);
      EXPECT_EQ(answer.entries.size(), 200u);
      EXPECT_EQ(answer.cut, n == 201);
      // Visited: up to the 201st (which ends the walk) or down to the area-level entry.
      EXPECT_EQ(stats.visited, 201) << n;
      EXPECT_EQ(answer.visited, stats.visited);
      EXPECT_EQ(answer.preselected, 199);
      // The nearest to the seek position come first: the highest row ids.
      EXPECT_EQ(answer.entries.front().code7, 5000001 + (n - 1) * 100);
    }
  }
}

TEST(Lookup, AreaExpansionReachesTheLastRecord) {
  // The area-level entry is the only key that begins the text; its area runs to the table's end.
  AddressIndex index = MakeIndex({{4000000, 5, u"か"}, {4000001, 5, u"かき"}, {4000002, 6, u"かく"},
                                  {4000003, 5, u"かけ"}});
  for (std::u16string text : {u"か１２", u"秋田県か１２"}) {
    LookupStats stats;
    const LookupAnswer answer = LookupAddress(index, text, &stats);
    const std::vector<std::int32_t> offered = Codes(answer.entries);
    if (text == u"か１２")
      EXPECT_EQ(offered, (std::vector<std::int32_t>{4000000, 4000001, 4000002, 4000003}));
    else
      EXPECT_EQ(offered, (std::vector<std::int32_t>{4000000, 4000001, 4000003}));
    // The backward walk went from the seek position (かけ) down to the area-level entry.
    EXPECT_EQ(stats.visited, 4);
  }
}

TEST(Lookup, AreaExpansionBeyondTwoHundredShowsTheMessage) {
  std::vector<Row> rows = {{6000000, 3, u"さ"}};
  for (int i = 0; i < 205; ++i) rows.push_back({6000001 + i * 100, 3, u"さ" + std::u16string(1, u'ぁ' + (i % 80)) + std::u16string(1, u'ぁ' + i / 80)});
  AddressIndex index = MakeIndex(rows);
  const LookupAnswer answer = LookupAddress(index, u"さ");
  EXPECT_EQ(answer.entries.size(), 200u);
  EXPECT_TRUE(answer.cut);
}

// The fast walk must give exactly what the plain walk gives: candidates, order, visited count.
TEST(Lookup, FastWalkEqualsPlainWalkOnRandomTexts) {
  std::mt19937 rng(12345);
  const std::u16string alphabet = u"あいうかき区市町１-";
  auto word = [&](int maxLen) {
    std::u16string w;
    const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxLen));
    for (int i = 0; i < len; ++i) w.push_back(alphabet[rng() % alphabet.size()]);
    return w;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 3000; ++i) {
    const bool area = rng() % 8 == 0;
    const std::int32_t code = static_cast<std::int32_t>(1000000 + (rng() % 80000) * 100 + (area ? 0 : 1 + rng() % 99));
    rows.push_back({code, static_cast<std::int16_t>(1 + rng() % 49), FoldKana(word(6))});
  }
  AddressIndex index = MakeIndex(rows);
  for (int t = 0; t < 20000; ++t) {
    std::u16string text = word(9);
    if (rng() % 4 == 0) text = std::u16string(PrefectureName(static_cast<std::int16_t>(1 + rng() % 47))) + text;
    LookupStats sa, sb;
    const LookupAnswer a = LookupAddress(index, text, &sa);
    const LookupAnswer b = LookupAddressByWalk(index, text, &sb);
    ASSERT_EQ(a.entries, b.entries) << t;
    ASSERT_EQ(a.cut, b.cut) << t;
    ASSERT_EQ(a.preselected, b.preselected) << t;
    ASSERT_EQ(sa.visited, sb.visited) << t;
  }
}

TEST(CompareKeys, CodePointOrder) {
  EXPECT_LT(CompareKeys(u"あ", u"あい"), 0);
  EXPECT_GT(CompareKeys(u"い", u"あい"), 0);
  EXPECT_EQ(CompareKeys(u"町", u"町"), 0);
  // A character beyond U+FFFF sorts after U+FFxx, as in UTF-8 byte order.
  EXPECT_GT(CompareKeys(u"\U00020BB7", u"\uFF10"), 0);
}

}  // namespace
}  // namespace kirimo
