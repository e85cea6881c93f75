// The reader's tables kept in the prepared index: on a real slice of Japan Post's data, read in
// place they are the tables made in memory, entry for entry and in the same order; a file whose
// tables are damaged, out of range or made by other code is not read, and the reader answers as
// before.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "dictionary/source_file.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "lookup/lookup.h"
#include "lookup/places.h"
#include "lookup/refine.h"
#include "places_compare.h"

namespace kirimo {
namespace {

// 北海道 (Sapporo's grid, counties), 東京都 (wards, 紀尾井町), 滋賀県 (木之本町西山 and its
// shortened spelling), 京都府 (wards written first, streets).
const std::set<int> kSlice = {1, 13, 25, 26};

// Lines that the reader's tables settle, each of a kind.
constexpr std::u16string_view kLines[] = {
    u"札幌市中央区北１西２", u"中央区北１条西２丁目１", u"左京区吉田本町３６－１", u"長浜市木之本西山１",
    u"紀尾井町１－３",       u"千代田区丸の内１丁目", u"虻田郡ニセコ町字ニセコ", u"ニセコ町ニセコ１",
    u"北区紫野",             u"京都市北区",           u"葉山町",                 u"東京都中央区銀座１",
};

class SliceDictionary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path zip = std::filesystem::path(KIRIMO_SHARED_DATA) / "ken_all.zip";
    const SourceBytes source = ReadSourceFile(zip.string());
    if (!source.error.empty()) return;
    const KenAllResult parsed = ParseKenAll(source.bytes);
    if (parsed.error) return;
    entries_ = new std::vector<AddressEntry>;
    for (const AddressEntry& e : parsed.entries) {
      if (kSlice.count(e.prefCode)) entries_->push_back(e);
    }
  }
  static void TearDownTestSuite() {
    delete entries_;
    entries_ = nullptr;
  }
  void SetUp() override {
    if (!entries_) GTEST_SKIP() << "skipped, no ken_all.zip in " KIRIMO_SHARED_DATA;
    ASSERT_EQ(WriteStoredDictionary(*entries_, out_.dir(), true, port_), u"");
    ASSERT_EQ(dict_.OpenDictionaryReadOnly(out_.dir()), u"");
  }
  std::filesystem::path Prepared() const { return out_ / std::u16string(kPreparedIndexFileName); }

  // The answers to kLines, with the rule that gave each.
  static std::vector<std::pair<std::vector<AddressEntry>, std::u16string>> Answers(const AddressIndex& index) {
    std::vector<std::pair<std::vector<AddressEntry>, std::u16string>> answers;
    for (std::u16string_view line : kLines) {
      LookupAnswer a = LookupAddressRefined(index, line);
      answers.emplace_back(std::move(a.entries), std::move(a.rule));
    }
    return answers;
  }

  static std::vector<AddressEntry>* entries_;
  test::ScratchDir out_;
  testing::FakeUserPort port_;
  Dictionary dict_;
};

std::vector<AddressEntry>* SliceDictionary::entries_ = nullptr;

TEST_F(SliceDictionary, TheTablesReadInPlaceAreTheOnesMadeInMemory) {
  const AddressIndex index = LoadAddressIndex(dict_);
  const reading::Places& prepared = index.Places();
  ASSERT_TRUE(prepared.Prepared());
  const reading::Places made(index, reading::Places::MadeHere{});
  EXPECT_FALSE(made.Prepared());
  EXPECT_EQ(test::PlacesDifference(prepared, made), "");
  // What they are made of: every kind of name and town is there.
  EXPECT_GT(prepared.AllTowns().size(), 10000u);
  EXPECT_FALSE(prepared.Named(u"北区").empty());  // Sapporo's and Kyoto's ward
  EXPECT_FALSE(prepared.TownsNamed(u"紀尾井町").empty());

  // The index made without the file reads the same lines the same way.
  const AddressIndex inMemory(*dict_.ReadAddressOrderCopy());
  EXPECT_FALSE(inMemory.Places().Prepared());
  const auto answers = Answers(index);
  EXPECT_EQ(answers, Answers(inMemory));
  // And the lines do need the tables: most are settled by a rule that reads them.
  EXPECT_GE(std::count_if(answers.begin(), answers.end(), [](const auto& a) { return a.second.starts_with(u"levels") || a.second == u"town-first"; }), 5);

  // Built twice, the file is the same byte for byte.
  const std::string first = test::ReadBytes(Prepared());
  test::ScratchDir again;
  ASSERT_EQ(WriteStoredDictionary(*entries_, again.dir(), true, port_), u"");
  EXPECT_TRUE(test::ReadBytes(again / std::u16string(kPreparedIndexFileName)) == first);
}

TEST_F(SliceDictionary, TablesThatCannotBeTrustedAreMadeAnewAndTheReaderAnswersAsBefore) {
  const auto expected = Answers(LoadAddressIndex(dict_));
  const std::string good = test::ReadBytes(Prepared());
  const std::size_t tablesAt = good.find("KIRIMOPL");
  ASSERT_NE(tablesAt, std::string::npos);
  // A change with the file's checksum made to hold, as a file written by other code would be.
  auto changed = [&](std::size_t at, std::uint32_t value) {
    return test::PreparedIndexChanged(good, at, static_cast<std::int32_t>(value));
  };
  std::uint32_t fingerprint = 0;
  std::memcpy(&fingerprint, good.data() + tablesAt + 8, 4);
  std::uint32_t areas = 0;
  std::memcpy(&areas, good.data() + tablesAt + 16, 4);
  // The municipalities come after the head (56 bytes) and the names' first characters.
  const std::size_t firstArea = tablesAt + 56 + 8192;
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"made by other code", changed(tablesAt + 8, fingerprint ^ 1)},
                        Case{"a count that does not fit their length", changed(tablesAt + 16, areas + 1)},
                        Case{"a municipality's record beyond the index", changed(firstArea, 0x7FFFFFF0)},
                        Case{"a municipality in no prefecture", changed(firstArea + 4, 48)}}) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(Prepared(), c.bytes);
    // The file's own arrays are still read; only the tables are made anew.
    ASSERT_TRUE(AddressSearch::ReadPrepared(dict_).has_value());
    const AddressIndex index = LoadAddressIndex(dict_);
    EXPECT_FALSE(index.Places().Prepared());
    EXPECT_EQ(Answers(index), expected);
  }
  // A damaged byte anywhere in them: the whole file is refused.
  std::string flipped = good;
  flipped[tablesAt + 100] = static_cast<char>(flipped[tablesAt + 100] ^ 0x40);
  test::WriteBytes(Prepared(), flipped);
  EXPECT_FALSE(AddressSearch::ReadPrepared(dict_).has_value());
  EXPECT_EQ(Answers(LoadAddressIndex(dict_)), expected);
}

// The window program's load: a prepared index that cannot serve in full (missing, of another
// version, with tables made by other code, damaged) is written again and then read in place;
// the answers are as before throughout.
TEST_F(SliceDictionary, TheWindowsLoadWritesAPreparedIndexThatCannotServeAgain) {
  const std::string good = test::ReadBytes(Prepared());
  const auto expected = Answers(LoadAddressIndex(dict_));
  std::string otherVersion = good;
  otherVersion[8] = static_cast<char>(otherVersion[8] + 1);  // the format's number
  std::string otherTables = good;
  const std::size_t tablesAt = good.find("KIRIMOPL");
  ASSERT_NE(tablesAt, std::string::npos);
  otherTables[tablesAt + 8] = static_cast<char>(otherTables[tablesAt + 8] ^ 1);  // the fingerprint (checksum then fails too)
  std::string damaged = good;
  damaged[good.size() / 2] = static_cast<char>(damaged[good.size() / 2] ^ 0x40);
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // nothing: no file
  };
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"of another version", otherVersion},
                        Case{"with other tables", otherTables}, Case{"damaged", damaged}}) {
    SCOPED_TRACE(c.what);
    if (c.bytes) {
      test::WriteBytes(Prepared(), *c.bytes);
    } else {
      std::filesystem::remove(Prepared());
    }
    const AddressIndex index = LoadAddressIndexRefreshing(dict_);
    EXPECT_TRUE(index.Places().Prepared());
    EXPECT_EQ(Answers(index), expected);
    EXPECT_TRUE(test::ReadBytes(Prepared()) == good);
  }
  // A file that serves is left as it is.
  const auto before = std::filesystem::last_write_time(Prepared());
  EXPECT_TRUE(LoadAddressIndexRefreshing(dict_).Places().Prepared());
  EXPECT_EQ(std::filesystem::last_write_time(Prepared()), before);
}

}  // namespace
}  // namespace kirimo
