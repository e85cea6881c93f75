// The lookup on small indexes made for the test, and the fast walk against the plain one.

#include "lookup/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/user_port.h"
#include "lookup/normalize.h"

namespace kirimo {
namespace {

// Answers the candidate list with a fixed choice and records what it was asked.
class ScriptedPort : public UserPort {
 public:
  MsgAnswer Message(std::u16string_view text, MsgButtons, int, MsgIcon, std::u16string_view) override {
    messages.emplace_back(text);
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view) override {}
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>& candidates, int visitedCount,
                                     std::u16string_view s) override {
    offered = candidates;
    visited = visitedCount;
    normalized.assign(s);
    return choice;
  }

  std::vector<std::u16string> messages;
  std::vector<AddressEntry> offered;
  int visited = -1;
  std::u16string normalized;
  std::optional<int> choice = 0;
};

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
    e.entry.Code7 = r.code7;
    e.entry.Code5 = r.code7 / 100;
    e.entry.PrefCode = r.pref;
    e.entry.Address = r.key;
    e.entry.MatchKey = r.key;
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
    ScriptedPort port;
    AddressEntry current;
    current.Code7 = 42;
    LookupStats stats;
    EXPECT_FALSE(LookupAddress(index, text, port, current, &stats));
    EXPECT_EQ(stats.visited, 0);
    EXPECT_EQ(current.Code7, 42);
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST(Lookup, TableOfCases) {
  struct Case {
    std::u16string text;
    bool found;
    std::vector<std::int32_t> offered;  // codes offered to the user; empty when none were
    std::int32_t result;                 // Code7 taken when found
  };
  const std::vector<Case> cases = {
      // A single town key, with house numbers and a name after it.
      {u"千代田区丸の内１－１ 山田太郎", true, {}, 1000005},
      // With the prefecture, spaces between.
      {u"東京都　千代田区千代田１", true, {}, 1000001},
      // Same key in two prefectures: both offered without a prefecture, nearest first.
      {u"府中市多磨町３", true, {7260002, 1830002}, 7260002},
      {u"東京都府中市多磨町３", true, {}, 1830002},
      {u"広島県府中市多磨町", true, {}, 7260002},
      // A municipality in two prefectures, named with its prefecture: the other prefecture's
      // area-level entry, which sorts after it, does not end the walk.
      {u"東京都府中市", true, {}, 1830000},
      {u"東京都府中市本町１", true, {}, 1830000},
      {u"広島県府中市", true, {7260000, 7260002, 7260001}, 7260000},
      // A prefecture that holds no such key.
      {u"大阪府府中市多磨町", false, {}, 0},
      // Entries of code 48 and above never qualify: 永田町 falls back to the area.
      {u"千代田区永田町２", true, {1000000, 1000005, 1000001}, 1000000},
      // An area-level key alone expands to its area (its prefecture only).
      {u"埼玉県川口市", true, {3320000, 3330861, 3330866}, 3320000},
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
      ScriptedPort port;
      AddressEntry current;
      const bool found = fast ? LookupAddress(index, c.text, port, current)
                              : LookupAddressByWalk(index, c.text, port, current);
      EXPECT_EQ(found, c.found) << "case " << (&c - cases.data()) << (fast ? " fast" : " walk");
      std::vector<std::int32_t> offered;
      for (const AddressEntry& e : port.offered) offered.push_back(e.Code7);
      EXPECT_EQ(offered, c.offered) << "case " << (&c - cases.data());
      if (c.found) {
        EXPECT_EQ(current.Code7, c.result) << "case " << (&c - cases.data());
      }
      EXPECT_TRUE(port.messages.empty());
    }
  }
}

TEST(Lookup, CancelledChoiceGivesFalse) {
  AddressIndex index = MakeIndex(SmallRows());
  ScriptedPort port;
  port.choice = std::nullopt;
  AddressEntry current;
  EXPECT_FALSE(LookupAddress(index, u"府中市多磨町", port, current));
  EXPECT_EQ(port.offered.size(), 2u);
  // The text is handed over normalised.
  EXPECT_EQ(port.normalized, FoldKana(u"府中市多磨町"));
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
      ScriptedPort port;
      AddressEntry current;
      LookupStats stats;
      const bool found = fast ? LookupAddress(index, u"あいう１", port, current, &stats)
                              : LookupAddressByWalk(index, u"あいう１", port, current, &stats);
      EXPECT_TRUE(found);
      EXPECT_EQ(port.offered.size(), 200u);
      EXPECT_EQ(port.messages.size(), n == 201 ? 1u : 0u);
      if (n == 201) {
        EXPECT_EQ(port.messages[0], u"候補が多すぎるので先頭から200件だけ表示します");
      }
      // Visited: up to the 201st (which ends the walk) or down to the area-level entry.
      EXPECT_EQ(stats.visited, 201) << n;
      EXPECT_EQ(port.visited, stats.visited);
      // The nearest to the seek position come first: the highest row ids.
      EXPECT_EQ(port.offered.front().Code7, 5000001 + (n - 1) * 100);
    }
  }
}

TEST(Lookup, AreaExpansionReachesTheLastRecord) {
  // The area-level entry is the only key that begins the text; its area runs to the table's end.
  AddressIndex index = MakeIndex({{4000000, 5, u"か"}, {4000001, 5, u"かき"}, {4000002, 6, u"かく"},
                                  {4000003, 5, u"かけ"}});
  for (std::u16string text : {u"か１２", u"秋田県か１２"}) {
    ScriptedPort port;
    AddressEntry current;
    LookupStats stats;
    ASSERT_TRUE(LookupAddress(index, text, port, current, &stats));
    std::vector<std::int32_t> offered;
    for (const AddressEntry& e : port.offered) offered.push_back(e.Code7);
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
  ScriptedPort port;
  AddressEntry current;
  ASSERT_TRUE(LookupAddress(index, u"さ", port, current));
  EXPECT_EQ(port.offered.size(), 200u);
  EXPECT_EQ(port.messages.size(), 1u);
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
    ScriptedPort a, b;
    AddressEntry ea, eb;
    LookupStats sa, sb;
    const bool fa = LookupAddress(index, text, a, ea, &sa);
    const bool fb = LookupAddressByWalk(index, text, b, eb, &sb);
    ASSERT_EQ(fa, fb) << t;
    ASSERT_EQ(a.offered, b.offered) << t;
    ASSERT_EQ(a.messages, b.messages) << t;
    ASSERT_EQ(sa.visited, sb.visited) << t;
    if (fa) {
      ASSERT_EQ(ea, eb) << t;
    }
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
