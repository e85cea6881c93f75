// The lookup on Japan Post's full data: real addresses as people write them, and the fast walk
// against the plain record-by-record walk over many realistic texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "full_index_test.h"
#include "lookup/normalize.h"

namespace kirimo {
namespace {

using FullLookup = test::FullIndexTest;

TEST_F(FullLookup, LoadsEveryEntryTheBuilderWrote) {
  const test::FullDictionary& d = test::FullDictionary::Get();
  EXPECT_EQ(index_->size(), d.entriesBuilt);
  EXPECT_GT(index_->size(), 120000u);
}

// The table of the keys' first two units may let a text through that no key begins, never the
// other way round: every key passes it.
TEST_F(FullLookup, EveryKeyPassesTheTableOfFirstTwoUnits) {
  ASSERT_TRUE(index_->KeysAreTrimmed());
  std::size_t checked = 0;
  for (std::size_t i = 0; i < index_->size(); ++i) {
    const std::u16string_view key = index_->KeyAt(i);
    ASSERT_TRUE(index_->MayBeginKeyWith(key[0], key.size() > 1 ? key[1] : u'、')) << ToUtf8(key);
    ++checked;
  }
  EXPECT_EQ(checked, index_->size());
}

// A text looked up in a prefecture gives what the lookup of the prefecture's name followed by
// the text gives, spaces at its ends and all.
TEST_F(FullLookup, LookupInAPrefectureIsThatOfItsNameBeforeTheText) {
  const struct {
    int pref;
    const char16_t* text;
  } table[] = {
      {13, u"千代田区千代田１－１"}, {13, u"　府中市寿町"},  {34, u"府中市 "},     {1, u"札幌市中央区旭ケ丘５"},
      {26, u"京都市下京区"},         {13, u"大阪市北区"},    {47, u""},            {13, u"  "},
      {27, u"北区梅田"},             {14, u"横浜市中区山下町１"},
  };
  for (const auto& row : table) {
    std::vector<const AddressEntry*> in, whole;
    const LookupAnswer a = LookupAddressEntriesIn(*index_, row.pref, row.text, in);
    const LookupAnswer b = LookupAddressEntries(*index_, std::u16string(PrefectureName(row.pref)) + row.text, whole);
    EXPECT_EQ(in, whole) << ToUtf8(row.text);
    EXPECT_EQ(a.visited, b.visited) << ToUtf8(row.text);
    EXPECT_EQ(a.cut, b.cut) << ToUtf8(row.text);
  }
}

struct RealAddress {
  const char16_t* text;
  std::int32_t code;
};

// Codes as Japan Post lists them for these towns.
TEST_F(FullLookup, RealAddressesAsPeopleWriteThem) {
  const RealAddress table[] = {
      {u"東京都千代田区千代田1-1", 1000001},
      {u"東京都　千代田区千代田１－１", 1000001},
      {u"千代田区千代田1-1 皇居", 1000001},
      {u"千代田区霞が関1-2-3 田中一郎", 1000013},
      {u"東京都千代田区丸の内1-9-1 東京駅", 1000005},
      {u"新宿区西新宿2-8-1", 1600023},
      {u"東京都港区芝公園4-2-8", 1050011},
      {u"目黒区自由が丘1-29-16", 1520035},
      {u"目黒区自由ヶ丘1-29-16", 1520035},
      {u"目黒区自由ケ丘1丁目", 1520035},
      {u"世田谷区成城6-2-1,山田様", 1570066},
      {u"府中市寿町1-1", 1830056},
      {u"北海道札幌市中央区旭ケ丘5丁目", 640941},
      {u"札幌市中央区旭ヶ丘5-1", 640941},
      {u"札幌市中央区旭が丘５－１", 640941},
      {u"札幌市中央区大通西10丁目", 600042},
      {u"札幌市中央区大通西２０丁目１", 640820},
      {u"帯広市緑ケ丘1条通", 800846},
      {u"帯広市緑が丘", 800846},
      {u"宮城県仙台市青葉区国分町3-7-1", 9800803},
      {u"さいたま市浦和区高砂3-15-1", 3300063},
      {u"千葉県鎌ヶ谷市新鎌ヶ谷2-6-1", 2730107},
      {u"鎌が谷市新鎌が谷2丁目", 2730107},
      {u"千葉県鎌ケ谷市新鎌ケ谷2-6-1", 2730107},  // Japan Post's own spelling
      {u"東京都府中市", 1830000},                   // 広島県 has a 府中市 too
      {u"横浜市中区山下町1 ホテル", 2310023},
      {u"山梨県甲府市丸の内1-1-1", 4000031},
      {u"甲府市丸の内１丁目", 4000031},
      {u"大阪府大阪市北区梅田3丁目1-1 大阪駅", 5300001},
      {u"福岡市博多区博多駅中央街1-1", 8120012},
      {u"沖縄県那覇市泉崎1-2-2", 9000021},
  };
  for (const RealAddress& row : table) {
    const LookupAnswer answer = LookupAddress(*index_, row.text);
    ASSERT_TRUE(answer.Found()) << ToUtf8(row.text);
    EXPECT_TRUE(answer.Single()) << ToUtf8(row.text) << ": a choice";
    EXPECT_EQ(answer.entries[0].code7, row.code) << ToUtf8(row.text);
  }
}

TEST_F(FullLookup, TextsThatAreNoAddressFindNothing) {
  for (const char16_t* text : {u"山田太郎", u"090-1234-5678", u"2024/01/05", u"東京都", u"東京都　",
                               u"自由が丘", u"大阪府千代田区千代田1-1", u"", u"abc@example.jp"}) {
    EXPECT_FALSE(LookupAddress(*index_, text).Found()) << ToUtf8(text);
  }
}

TEST_F(FullLookup, SeveralFittingEntriesAreOffered) {
  // 名駅 has its general entry and a building of its own under the same key.
  const LookupAnswer meieki = LookupAddress(*index_, u"名古屋市中村区名駅1-1-4");
  ASSERT_GE(meieki.entries.size(), 2u);
  bool general = false;
  for (const AddressEntry& e : meieki.entries) general = general || e.code7 == 4500002;
  EXPECT_TRUE(general);
  EXPECT_EQ(meieki.normalized, u"名古屋市中村区名駅１－１－４");

  // A municipality name alone stands for its whole area; with the prefecture, only its own.
  const LookupAnswer all = LookupAddress(*index_, u"府中市");
  const LookupAnswer hiroshima = LookupAddress(*index_, u"広島県府中市");
  ASSERT_TRUE(hiroshima.Choice());
  EXPECT_LT(hiroshima.entries.size(), all.entries.size());
  EXPECT_EQ(hiroshima.entries.front().code7, 7260000);
  for (const AddressEntry& e : hiroshima.entries) EXPECT_EQ(e.prefCode, 34);
}

TEST_F(FullLookup, MoreThanTwoHundredAreCutWithTheMessage) {
  const LookupAnswer answer = LookupAddress(*index_, u"港区");
  EXPECT_EQ(answer.entries.size(), 200u);
  EXPECT_TRUE(answer.cut);
}

// ---- The fast walk equals the plain one ---------------------------------------------------

// Realistic texts: addresses taken from the dictionary written the ways people write them,
// what follows them in a list, and the other fields of such a list, each looked up from every
// position where the conversion would look.
std::vector<std::u16string> RealisticTexts(const AddressIndex& index, std::size_t wanted) {
  std::mt19937 rng(20260529);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::u16string names[] = {u"山田太郎", u"佐藤花子", u"鈴木一郎", u"ﾀﾅｶ ｼﾞﾛｳ", u"高橋",
                                  u"伊藤 美咲", u"渡辺商店", u"株式会社ケイ"};
  const std::u16string tails[] = {u"1-2-3", u"１－２－３", u"3丁目4番5号", u"１２３番地",
                                  u" ハイツ201", u"５－６ コーポ山田", u"", u"1-1-1 ビル3F"};
  const std::u16string others[] = {u"090-1234-5678", u"03-3333-4444", u"2024/01/05",
                                   u"令和6年1月5日", u"yamada@example.jp", u"会員", u"100", u"〒"};

  std::vector<std::u16string> lines;
  while (lines.size() * 4 < wanted) {
    const AddressEntry& e = index[pick(index.size())].entry;
    std::u16string address = e.address;
    // Other spellings: narrow digits for wide, another form of "ケ".
    for (char16_t& c : address) {
      if (c >= u'０' && c <= u'９' && rng() % 2) c = static_cast<char16_t>(c - u'０' + u'0');
      if (c == u'ヶ') c = (rng() % 3 == 0) ? u'ケ' : (rng() % 2 ? u'が' : u'ヶ');
    }
    if (rng() % 2) address = std::u16string(PrefectureName(e.prefCode)) + (rng() % 4 ? u"" : u" ") + address;
    // Now and then a cut address, or one under another prefecture.
    if (rng() % 8 == 0 && address.size() > 3) address.resize(2 + pick(address.size() - 2));
    if (rng() % 16 == 0) address = std::u16string(PrefectureName(static_cast<std::int16_t>(1 + pick(47)))) + e.address;
    address += tails[pick(std::size(tails))];
    lines.push_back(names[pick(std::size(names))] + u"," + address + u"," +
                    others[pick(std::size(others))] + u"," + others[pick(std::size(others))]);
  }

  std::vector<std::u16string> texts;
  for (const std::u16string& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool fieldStart = i == 0 || line[i - 1] == u',' || line[i - 1] == u' ';
      // The start of each field, and sometimes a place inside one.
      if (fieldStart || rng() % 10 == 0) texts.push_back(line.substr(i));
    }
  }
  return texts;
}

TEST_F(FullLookup, FastWalkEqualsThePlainWalk) {
  const std::vector<std::u16string> texts = RealisticTexts(*index_, 60000);
  ASSERT_GT(texts.size(), 60000u);
  std::size_t found = 0, chosen = 0, differing = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string& text = texts[i];
    LookupStats fastStats, walkStats;
    const LookupAnswer fastAnswer = LookupAddress(*index_, text, &fastStats);
    const LookupAnswer walkAnswer = LookupAddressByWalk(*index_, text, &walkStats);
    const bool fast = fastAnswer.Found();
    const bool walk = walkAnswer.Found();
    const bool same = fastAnswer.entries == walkAnswer.entries && fastStats.visited == walkStats.visited &&
                      fastStats.candidates == walkStats.candidates &&
                      fastAnswer.preselected == walkAnswer.preselected &&
                      (!walkAnswer.Choice() || fastAnswer.normalized == walkAnswer.normalized) &&
                      fastAnswer.cut == walkAnswer.cut;
    if (!same && ++differing <= 10) {
      ADD_FAILURE() << "differs for \"" << ToUtf8(text) << "\": found " << fast << "/" << walk
                    << ", visited " << fastStats.visited << "/" << walkStats.visited
                    << ", candidates " << fastStats.candidates << "/" << walkStats.candidates;
    }
    found += walk;
    chosen += walkAnswer.Choice();
  }
  EXPECT_EQ(differing, 0u);
  // The mix holds addresses, choices and plain fields alike.
  EXPECT_GT(found, texts.size() / 20);
  EXPECT_GT(chosen, 100u);
  EXPECT_LT(found, texts.size() / 2);
}

}  // namespace
}  // namespace kirimo
