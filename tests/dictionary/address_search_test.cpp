// The prepared index kept beside the dictionary: the same arrays as those made in memory, read
// in place, and refused (the arrays then made as before) whenever it does not fit the
// dictionary as it is now or is damaged.

#include <gtest/gtest.h>

#include <cstring>

#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "lookup/lookup.h"

namespace kirimo {
namespace {

using test::Entry;

std::vector<AddressEntry> SampleEntries() {
  return {Entry(1000000, 13, u"千代田区"),
          Entry(1000005, 13, u"千代田区丸の内", u"次のビルを除く"),
          Entry(1006890, 13, u"千代田区丸の内ＪＰタワー（地階・階層不明）"),
          Entry(481511, 1, u"虻田郡ニセコ町ニセコ"),
          Entry(481512, 1, u"虻田郡ニセコ町ルベシベ", u"山の中"),
          Entry(7300000, 34, u"府中市"),
          Entry(1830000, 13, u"府中市"),
          Entry(1830022, 13, u"府中市宮西町"),
          Entry(9071800, 47, u"八重山郡竹富町")};
}

template <typename T>
void ExpectSameSpan(std::span<const T> a, std::span<const T> b) {
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size_bytes()), 0);
}

void ExpectSameSearch(const AddressSearch& a, const AddressSearch& b) {
  ExpectSameSpan(a.Heads(), b.Heads());
  ExpectSameSpan(a.FirstStarts(), b.FirstStarts());
  ExpectSameSpan(a.PrefixSteps(), b.PrefixSteps());
  ExpectSameSpan(a.AreaStarts(), b.AreaStarts());
  EXPECT_EQ(a.KeysAreTrimmed(), b.KeysAreTrimmed());
  EXPECT_EQ(a.LongestKey(), b.LongestKey());
  for (char16_t c : {u'千', u'府', u'虻', u'東', u'A'}) EXPECT_EQ(a.MayBeginKey(c), b.MayBeginKey(c));
}

// Every answer of the lookup over `index` as over the table decoded record by record.
void ExpectAnswersOfTheTable(Dictionary& dict, const AddressIndex& index) {
  const AddressIndex fromTable(dict.ReadAddressOrderFromTable());
  for (std::u16string_view text : {u"千代田区丸の内１丁目", u"千代田区丸の内ＪＰタワー５階", u"東京都府中市宮西町１",
                                   u"府中市", u"虻田郡ニセコ町ルベシベ", u"沖縄県八重山郡竹富町", u"大阪市北区"}) {
    SCOPED_TRACE(ToUtf8(text));
    LookupStats statsA, statsB;
    const LookupAnswer a = LookupAddress(index, text, &statsA);
    const LookupAnswer b = LookupAddress(fromTable, text, &statsB);
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.preselected, b.preselected);
    EXPECT_EQ(statsA.visited, statsB.visited);
  }
}

class PreparedIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteStoredDictionary(SampleEntries(), out.dir(), true, port), u"");
    ASSERT_EQ(dict.OpenDictionaryReadOnly(out.dir()), u"");
  }
  std::filesystem::path Prepared() const { return out / std::u16string(kPreparedIndexFileName); }

  test::ScratchDir out;
  testing::FakeUserPort port;
  Dictionary dict;
};

TEST_F(PreparedIndexTest, TheBuilderLeavesOneBesideTheDictionaryThatTheLookupReadsInPlace) {
  ASSERT_TRUE(std::filesystem::exists(Prepared()));
  std::optional<AddressSearch::Prepared> prepared = AddressSearch::ReadPrepared(dict);
  ASSERT_TRUE(prepared.has_value());
  const std::optional<AddressOrder> copy = dict.ReadAddressOrderCopy();
  ASSERT_TRUE(copy.has_value());
  ASSERT_EQ(prepared->order.size(), copy->size());
  for (std::size_t i = 0; i < copy->size(); ++i) EXPECT_EQ(prepared->order[i].entry, (*copy)[i].entry);
  ExpectSameSearch(prepared->search, AddressSearch(*copy));

  ExpectAnswersOfTheTable(dict, LoadAddressIndex(dict));
}

TEST_F(PreparedIndexTest, OneThatDoesNotFitOrIsDamagedIsRefusedAndTheLookupStillAnswers) {
  const std::string good = test::ReadBytes(Prepared());
  const std::size_t compactAt = good.find("KIRIMOAO");
  ASSERT_NE(compactAt, std::string::npos);
  // A prepared index with a number out of its range but a checksum that holds, as a file
  // written by something else would be: the walk must never leave the records.
  std::uint64_t n = 0;
  std::memcpy(&n, good.data() + 24, 8);
  const std::size_t firstStarts = 64 + n * 16 + 8192;
  const std::size_t prefixSteps = firstStarts + 65537 * 4;
  const std::size_t areaStarts = prefixSteps + n * 4;
  auto wild = [&](std::size_t at, std::int32_t value) { return test::PreparedIndexChanged(good, at, value); };
  // The prepared index of another dictionary (one entry less).
  std::string other;
  {
    test::ScratchDir elsewhere;
    std::vector<AddressEntry> fewer = SampleEntries();
    fewer.pop_back();
    ASSERT_EQ(WriteStoredDictionary(fewer, elsewhere.dir(), true, port), u"");
    other = test::ReadBytes(elsewhere / std::u16string(kPreparedIndexFileName));
  }
  auto flipped = [&](std::size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x10);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"empty", ""}, Case{"cut short", good.substr(0, good.size() - 1)},
                        Case{"longer", good + std::string(8, '\0')}, Case{"another format", flipped(8)},
                        Case{"a changed array", flipped(64 + 5)}, Case{"a changed record", flipped(good.size() - 3)},
                        Case{"a step out of range", wild(prefixSteps + 4, 1 << 20)},
                        Case{"a step forwards", wild(prefixSteps + 4 * 3, 3)},
                        Case{"an area start after its record", wild(areaStarts + 4 * 2, 5)},
                        Case{"an area start before the first", wild(areaStarts, -2)},
                        Case{"first starts out of order", wild(firstStarts + 4 * 100, static_cast<std::int32_t>(n))},
                        Case{"first starts ending short", wild(firstStarts + 4 * 65536, 0)},
                        Case{"another dictionary's", other}}) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(Prepared(), c.bytes);
    EXPECT_FALSE(AddressSearch::ReadPrepared(dict).has_value());
    ExpectAnswersOfTheTable(dict, LoadAddressIndex(dict));
  }
  std::filesystem::remove(Prepared());
  EXPECT_FALSE(AddressSearch::ReadPrepared(dict).has_value());
  ExpectAnswersOfTheTable(dict, LoadAddressIndex(dict));
}

TEST(PreparedIndex, AWriteByAnotherProgramRetiresIt) {
  test::ScratchDir scratch;
  testing::FakeUserPort port;
  test::MakeDatabase(scratch / u"YUBINDIC.MDB", test::Encode(SampleEntries()), {});
  Dictionary dict;
  ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  ASSERT_TRUE(EnsureIndexes(dict, port, port));
  dict.CloseDictionary();
  ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  EXPECT_TRUE(AddressSearch::ReadPrepared(dict).has_value());
  // Any write to the dictionary moves its change counter on: the copy, and with it the
  // prepared index made from it, no longer count.
  dict.Db().Execute("UPDATE \"郵便番号辞書\" SET \"備考\" = '別のビル' WHERE \"住所\" = '千代田区丸の内'");
  dict.CloseDictionary();
  ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u"");
  EXPECT_FALSE(AddressSearch::ReadPrepared(dict).has_value());
}

}  // namespace
}  // namespace kirimo
