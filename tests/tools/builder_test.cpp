/*
 * Checks how Japan Post's postal-code rows become dictionary entries, from single rows up to the
 * full data. EntriesForRow turns one parsed row into one or more address entries, the first
 * carrying any parenthesized remark as its note. ParseKenAll takes raw file bytes in either code
 * page 932 or UTF-8 with a byte-order mark, joins rows that one town was split over, counts what
 * it did, and on bad input returns an error naming the line and no entries. The full-data tests
 * run only when the archives are in the shared data directory; they compare both encodings,
 * round-trip every entry through the record format, and build, index and pack a whole dictionary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "dictionary/ken_all.h"
#include "dictionary/source_file.h"
#include "text/text.h"

namespace kirimo {
namespace {

// Keeps the entries' order, so a whole expected list is checked in one comparison.
std::vector<std::u16string> Addresses(const std::vector<AddressEntry>& entries) {
  std::vector<std::u16string> out;
  for (const auto& e : entries) out.push_back(e.address);
  return out;
}

// Each case gives a row's city and town, the addresses expected in order, and the note expected on
// the first entry only.
TEST(EntriesForRowTest, TownShapes) {
  struct Case {
    std::u16string city, town;
    std::vector<std::u16string> addresses;
    std::u16string note;
  };
  // A ケ between kanji becomes ヶ, but not beside katakana, after ガ or as the last character; chome
  // lists and ranges add one entry per chome after the plain town, while remarks naming 番地 or 番
  // add none.
  const Case cases[] = {
      {u"札幌市中央区", u"以下に掲載がない場合", {u"札幌市中央区"}, u""},
      {u"岡谷市", u"岡谷市の次に番地がくる場合", {u"岡谷市"}, u""},
      {u"利島村", u"利島村一円", {u"利島村"}, u""},
      {u"岩船郡粟島浦村", u"粟島浦村一円", {u"岩船郡粟島浦村"}, u""},
      {u"犬上郡多賀町", u"一円", {u"犬上郡多賀町一円"}, u""},              // a place called 一円
      {u"犬上郡多賀町", u"大君ケ畑一円", {u"犬上郡多賀町大君ヶ畑一円"}, u""},  // another name's 一円
      {u"千代田区", u"丸の内（次のビルを除く）", {u"千代田区丸の内"}, u"次のビルを除く"},
      {u"名古屋市中村区", u"名駅スクエア（高層棟）（１階）", {u"名古屋市中村区名駅スクエア"}, u"（高層棟）（１階）"},
      {u"札幌市中央区", u"旭ケ丘", {u"札幌市中央区旭ヶ丘"}, u""},
      {u"横浜市青葉区", u"ケ岳", {u"横浜市青葉区ヶ岳"}, u""},          // between the city and the town
      {u"仙台市", u"アケボノ", {u"仙台市アケボノ"}, u""},                // next to katakana
      {u"仙台市", u"ガケ下", {u"仙台市ガヶ下"}, u""},                    // ガ is not a plain katakana
      {u"仙台市", u"沢ケ", {u"仙台市沢ケ"}, u""},                        // last character
      // Two of them: the lookup folds Japan Post's own spelling to a key of its own.
      {u"鎌ケ谷市", u"新鎌ケ谷", {u"鎌ヶ谷市新鎌ヶ谷", u"鎌ヶ谷市新鎌ケ谷"}, u""},
      {u"札幌市中央区", u"大通西（５丁目）", {u"札幌市中央区大通西", u"札幌市中央区大通西５丁目"}, u"５丁目"},
      {u"札幌市中央区",
       u"大通西（１～３丁目）",
       {u"札幌市中央区大通西", u"札幌市中央区大通西１丁目", u"札幌市中央区大通西２丁目", u"札幌市中央区大通西３丁目"},
       u"１～３丁目"},
      {u"札幌市中央区", u"大通西（１９〜２０丁目）", {u"札幌市中央区大通西", u"札幌市中央区大通西１９丁目", u"札幌市中央区大通西２０丁目"},
       u"１９〜２０丁目"},
      {u"千代田区", u"永田町（１、２丁目）", {u"千代田区永田町", u"千代田区永田町１丁目", u"千代田区永田町２丁目"}, u"１、２丁目"},
      {u"釧路市", u"門静（４丁目５５〜１１４番地）", {u"釧路市門静"}, u"４丁目５５〜１１４番地"},
      {u"帯広市", u"中野（丁目）", {u"帯広市中野"}, u"丁目"},
      {u"江戸川区", u"江戸川（１〜３丁目、４丁目１〜１４番）", {u"江戸川区江戸川"}, u"１〜３丁目、４丁目１〜１４番"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.city + c.town));
    // Fixed codes, so every entry must carry them unchanged and a match key equal to its address.
    KenAllRow row{13, 10012, 1001203, c.city, c.town};
    auto entries = EntriesForRow(row);
    EXPECT_EQ(Addresses(entries), c.addresses);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].note, c.note);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].matchKey, entries[i].address);
      EXPECT_EQ(entries[i].code7, 1001203);
      EXPECT_EQ(entries[i].code5, 10012);
      if (i > 0) {
        EXPECT_EQ(entries[i].note, u"");
      }
    }
  }
}

TEST(EntriesForRowTest, PrefectureNumbering) {
  // JIS 15 to 18 move up by two and JIS 19 and 20 move down to 15 and 16; the others keep their
  // number.
  const std::pair<int, int> cases[] = {{1, 1}, {14, 14}, {15, 17}, {16, 18}, {17, 19}, {18, 20}, {19, 15}, {20, 16}, {21, 21}, {47, 47}};
  for (auto [jis, ours] : cases) EXPECT_EQ(PrefCodeFromJis(jis), ours) << jis;
}

// Each line is encoded separately and ended with CRLF.
std::string Cp932Lines(const std::vector<std::u16string>& lines) {
  std::string out;
  for (const auto& l : lines) out += ToCp932(l) + "\r\n";
  return out;
}

// Builds a 15-field row: local code, old code, 7-digit code, three kana fields, prefecture, city,
// town and six numeric flags.
std::u16string Row(std::u16string local, std::u16string old, std::u16string code, std::u16string city,
                   std::u16string town) {
  return local + u",\"" + old + u"\",\"" + code + u"\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"県\",\"" + city + u"\",\"" + town +
         u"\",0,0,0,0,0,0";
}

// Rows 2 and 3 are one town whose parenthesis opens on the first and closes on the second, so four
// rows read give one join; entries are 1, 1 for the joined town (its remark names 番, so no chome
// entries), and 3 for 大里町 with its two chome, 5 in all.
TEST(ParseKenAllTest, JoinsSplitRowsAndCountsInBothEncodings) {
  const std::vector<std::u16string> lines = {
      Row(u"01101", u"060  ", u"0600000", u"札幌市中央区", u"以下に掲載がない場合"),
      Row(u"01102", u"001  ", u"0010010", u"札幌市北区", u"北十条西（１～４丁目、５丁目１～１０番、"),
      Row(u"01102", u"001  ", u"0010010", u"札幌市北区", u"６丁目１～８番）"),
      Row(u"19201", u"40012", u"4000123", u"甲府市", u"大里町（１、２丁目）"),
  };
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 932");
    std::string bytes;
    if (utf8) {
      // The UTF-8 form starts with a byte-order mark and uses LF endings, unlike the CRLF lines of
      // the other form.
      bytes = "\xEF\xBB\xBF";
      for (const auto& l : lines) bytes += ToUtf8(l) + "\n";
    } else {
      bytes = Cp932Lines(lines);
    }
    KenAllResult r = ParseKenAll(bytes);
    ASSERT_FALSE(r.error) << ToUtf8(r.error->message);
    EXPECT_EQ(r.stats.rowsRead, 4);
    EXPECT_EQ(r.stats.rowsJoined, 1);
    EXPECT_EQ(r.stats.chomeEntries, 2);
    EXPECT_EQ(r.stats.entriesWritten, 5);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(r.entries[0].code5, 6000);  // "060  ": the 3-digit code times 100
    // "0600000" read as a number loses its leading zero.
    EXPECT_EQ(r.entries[0].code7, 600000);
    EXPECT_EQ(r.entries[0].prefCode, 1);
    EXPECT_EQ(r.entries[1].address, u"札幌市北区北十条西");
    EXPECT_EQ(r.entries[1].note, u"１～４丁目、５丁目１～１０番、６丁目１～８番");
    EXPECT_EQ(r.entries[2].prefCode, 15);  // JIS 19 (山梨県)
    EXPECT_EQ(r.entries[2].code5, 40012);
    // Entries 2 to 4 are 大里町 itself, then its 1 and 2 chome.
    EXPECT_EQ(r.entries[4].address, u"甲府市大里町２丁目");
  }
}

TEST(ParseKenAllTest, BadInputNamesTheLine) {
  const std::u16string good = Row(u"13101", u"100  ", u"1000000", u"千代田区", u"以下に掲載がない場合");
  struct Case {
    const char* what;
    std::string bytes;
    long line;
  };
  const Case cases[] = {
      {"too few fields", Cp932Lines({good, u"13101,\"100  \",\"1000001\""}), 2},
      {"unterminated quote", Cp932Lines({good, good, u"13101,\"100  ,\"1000001\""}), 3},
      {"seven digits", Cp932Lines({Row(u"13101", u"100  ", u"100000", u"千代田区", u"町")}), 1},
      {"old code", Cp932Lines({Row(u"13101", u"1a0  ", u"1000000", u"千代田区", u"町")}), 1},
      {"prefecture 48", Cp932Lines({Row(u"48101", u"100  ", u"1000000", u"千代田区", u"町")}), 1},
      {"parenthesis never closed", Cp932Lines({good, Row(u"13101", u"100  ", u"1000001", u"千代田区", u"町（一")}), 2},
      {"continued under another code",
       Cp932Lines({Row(u"13101", u"100  ", u"1000001", u"千代田区", u"町（一"),
                   Row(u"13101", u"100  ", u"1000002", u"千代田区", u"二）")}),
       1},
      {"empty", "", 0},
      {"not a CSV", std::string("\x89PNG\r\n\x1a\n\xff\xfe\x80\x81", 12), 1},
      // UTF-8 with one bad byte far down: the line of that byte, not the first line.
      {"a bad byte in UTF-8", ToUtf8(good + u"\r\n" + good + u"\r\n") + "13101,\"100  \",\"1000002\",\xff" +
                                  ToUtf8(good.substr(25)) + "\r\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KenAllResult r = ParseKenAll(c.bytes);
    // Every case must fail and leave no entries behind.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_FALSE(r.error->message.empty());
    EXPECT_TRUE(r.entries.empty());
  }
}

// The full data of Japan Post, in both of its forms.
class FullDataTest : public ::testing::Test {
 protected:
  // A read error is only recorded, so parsing still runs on what ReadSourceFile returned.
  static KenAllResult Load(const char* name) {
    auto path = std::filesystem::path(KIRIMO_SHARED_DATA) / name;
    SourceBytes src = ReadSourceFile(path.string());
    EXPECT_EQ(src.error, "");
    return ParseKenAll(src.bytes);
  }
  // Only ken_all.zip is looked for; the UTF-8 archive is assumed to sit beside it.
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(KIRIMO_SHARED_DATA) / "ken_all.zip")) {
      GTEST_SKIP() << "Japan Post's data is not in " << KIRIMO_SHARED_DATA << "; skipped";
    }
  }
};

TEST_F(FullDataTest, BothFilesGiveTheSameEntries) {
  KenAllResult cp932 = Load("ken_all.zip");
  KenAllResult utf8 = Load("utf_ken_all.zip");
  ASSERT_FALSE(cp932.error);
  ASSERT_FALSE(utf8.error);
  // The code page 932 file has 314 more rows than the UTF-8 one, all of them continuations that
  // get joined, so both give the same 124511 towns.
  EXPECT_EQ(cp932.stats.rowsRead, 124825);
  EXPECT_EQ(cp932.stats.rowsJoined, 124825 - 124511);
  EXPECT_EQ(utf8.stats.rowsRead, 124511);
  EXPECT_EQ(utf8.stats.rowsJoined, 0);
  EXPECT_EQ(cp932.stats.entriesWritten, static_cast<long>(cp932.entries.size()));
  // Entries are the towns plus the added chome and spelling entries.
  EXPECT_EQ(cp932.stats.entriesWritten,
            124511 + cp932.stats.chomeEntries + cp932.stats.spellingEntries);
  EXPECT_EQ(cp932.stats.spellingEntries, utf8.stats.spellingEntries);
  EXPECT_EQ(cp932.stats.chomeEntries, utf8.stats.chomeEntries);
  EXPECT_GT(cp932.stats.chomeEntries, 189);  // 189 chome-only remarks, most of them ranges
  ASSERT_EQ(cp932.entries.size(), utf8.entries.size());
  long areaLevel = 0;
  // The two encodings must give identical entries in the same order.
  for (std::size_t i = 0; i < cp932.entries.size(); ++i) {
    const auto& a = cp932.entries[i];
    const auto& b = utf8.entries[i];
    ASSERT_EQ(a.code7, b.code7) << i;
    ASSERT_EQ(a.address, b.address) << i;
    // Area-level entries must never carry a note; the data holds 1870 of them.
    if (a.IsAreaLevel()) {
      ++areaLevel;
      EXPECT_EQ(a.note, u"");
    }
    EXPECT_GE(a.prefCode, 1);
    EXPECT_LE(a.prefCode, 47);
  }
  EXPECT_EQ(areaLevel, 1870);
}

TEST_F(FullDataTest, EveryEntryRoundTripsThroughTheRecordFormat) {
  KenAllResult r = Load("ken_all.zip");
  ASSERT_FALSE(r.error);
  // The same Random object is handed to both encoding and decoding, and the decoded entry must
  // equal the original.
  Random random;
  for (const auto& e : r.entries) {
    StoredRecord s = EncodeEntry(e, random);
    ASSERT_EQ(DecodeRecord(s, random), e) << ToUtf8(e.address);
  }
}

// A first start on the full dictionary: prompt, build, open, and only YUBINDIC.DAT at the end.
TEST_F(FullDataTest, FirstStartOnTheFullDictionary) {
  KenAllResult r = Load("ken_all.zip");
  ASSERT_FALSE(r.error);
  test::ScratchDir dir;
  testing::FakeUserPort port;
  // An empty message means the write succeeded.
  ASSERT_EQ(WriteStoredDictionary(r.entries, dir.dir(), false, port), u"");

  Settings settings;
  settings.dictionaryDir = dir.dir();
  // The fake port answers both the prompt and the progress roles.
  ASSERT_EQ(PrepareDictionary(settings, port, port), PrepareResult::InPlace);
  Dictionary dict;
  ASSERT_EQ(dict.OpenDictionary(settings.dictionaryDir, false), u"");
  ASSERT_TRUE(EnsureIndexes(dict, port, port));
  EXPECT_EQ(port.messages.size(), 1u);  // the prompt only
  EXPECT_FALSE(port.progress.empty());
  auto all = dict.ReadAllInAddressOrder();
  ASSERT_EQ(all.size(), r.entries.size());
  // Entries read in address order must have non-decreasing match keys under CompareKeys.
  for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LE(CompareKeys(all[i - 1].matchKey, all[i].matchKey), 0);
  dict.CloseDictionary();
  PackDictionary(settings.dictionaryDir);
  // Directory iteration order is unspecified, so the names are sorted before the comparison.
  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  // Beside the stored dictionary only the lookup's prepared index that the index build made.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::filesystem::path>{"YUBINDIC.DAT", "YUBINDIC.IDX"}));
}

}  // namespace
}  // namespace kirimo
