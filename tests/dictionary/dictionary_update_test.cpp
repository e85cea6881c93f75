// Replacing the working dictionary with one built from newer data: only a finished build
// replaces it, and what the version box tells about it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dictionary/address_search.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Maps every path under the directory to its bytes, or to "/" for anything that is not a regular
// file, so any added, removed or changed file or folder makes two snapshots differ.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) files[e.path().string()] = e.is_regular_file() ? ReadBytes(e.path()) : "/";
  return files;
}

// Two rows of Japan Post's format (UTF-8, as utf_ken_all.csv is).
const std::string kTwoRows =
    "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\n"
    "13101,\"101  \",\"1010021\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ｿﾄｶﾝﾀﾞ\",\"東京都\",\"千代田区\",\"外神田\",0,0,1,0,0,0\n";

class DictionaryUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id and the test name so that separate runs and tests
    // do not share files; it is cleared first in case an earlier run left it.
    dir_ = fs::temp_directory_path() / ("kirimo-update-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The working dictionary as a running program has it: YUBINDIC.MDB, open shared.
    UpdateProgress progress;
    // Staging the two-row data with date 20250101 and installing it leaves dictionary_ open on a
    // two-entry dictionary, the state each test starts from.
    const StagedDictionary first = StageDictionary(kTwoRows, 20250101, Dir(), u"first.csv", progress);
    ASSERT_TRUE(first.Ready()) << ToUtf8(first.error);
    ASSERT_EQ(ToUtf8(InstallStagedDictionary(dictionary_, Dir(), first)), "");
  }
  void TearDown() override {
    // The dictionary is closed before its directory is removed.
    dictionary_.CloseDictionary();
    fs::remove_all(dir_);
  }
  // Ends in a separator, the form in which the staging and install calls are given the directory
  // here.
  std::u16string Dir() const { return FromPath(dir_) + u"/"; }

  fs::path dir_;
  Dictionary dictionary_;
};

TEST_F(DictionaryUpdateTest, AFinishedBuildReplacesTheWorkingFileAndIsOpenAtOnce) {
  EXPECT_EQ(ReadDictionaryInfo(dictionary_).entries, 2);
  EXPECT_EQ(ReadDictionaryInfo(dictionary_).dataDate, 20250101);

  UpdateProgress progress;
  const StagedDictionary staged =
      StageDictionary(ReadBytes(KIRIMO_SAMPLE_CSV), 20261130, Dir(), u"ken_all.zip:KEN_ALL.CSV", progress);
  ASSERT_TRUE(staged.Ready()) << ToUtf8(staged.error);
  // A finished staging leaves progress at 100.
  EXPECT_EQ(progress.percent.load(), 100);
  // A count above 20 shows the sample data was read, not the two-row data.
  EXPECT_GT(staged.info.entries, 20);
  // Staged beside the working file, which is untouched until the install.
  EXPECT_EQ(ReadDictionaryInfo(dictionary_).entries, 2);

  ASSERT_EQ(ToUtf8(InstallStagedDictionary(dictionary_, Dir(), staged)), "");
  ASSERT_TRUE(dictionary_.IsOpen());
  const DictionaryInfo now = ReadDictionaryInfo(dictionary_);
  EXPECT_EQ(now.entries, staged.info.entries);
  EXPECT_EQ(now.dataDate, 20261130);
  EXPECT_GE(dictionary_.IndexCount(), 2);
  // Nothing of the build is left beside the working file but the lookup's prepared index,
  // which fits the new dictionary.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  // Only YUBINDIC.IDX and YUBINDIC.MDB remain, so the install removed the staging directory and
  // every build file.
  EXPECT_EQ(names, (std::set<std::string>{"YUBINDIC.IDX", "YUBINDIC.MDB"}));
  const std::optional<AddressSearch::Prepared> prepared = AddressSearch::ReadPrepared(dictionary_);
  ASSERT_TRUE(prepared.has_value());
  // order holds as many items as the new dictionary has entries, so the prepared index was written
  // for it.
  EXPECT_EQ(static_cast<std::int64_t>(prepared->order.size()), now.entries);
}

TEST_F(DictionaryUpdateTest, AFailedOrCancelledBuildLeavesEverythingAsItWas) {
  // The snapshot is taken with the dictionary closed, and each case must leave the directory
  // identical file for file and byte for byte.
  dictionary_.CloseDictionary();
  const auto before = Snapshot(dir_);
  struct Case {
    const char* what;
    std::string bytes;
    bool cancel;
  };
  const Case cases[] = {
      {"not Japan Post's format", "name,address\nhana,somewhere\n", false},
      {"empty file", "", false},
      {"cancelled before it began", kTwoRows, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateProgress progress;
    // Setting cancelRequested before the call makes staging stop before it starts;
    // staged.cancelled must then be true and Ready false.
    progress.cancelRequested = c.cancel;
    const StagedDictionary staged = StageDictionary(c.bytes, 0, Dir(), u"/downloads/ken_all.csv", progress);
    EXPECT_FALSE(staged.Ready());
    EXPECT_EQ(staged.cancelled, c.cancel);
    if (!c.cancel) {
      // A failure message names the source label passed to StageDictionary, here a label only, not
      // a file read by the test.
      EXPECT_NE(staged.error.find(u"/downloads/ken_all.csv"), std::u16string::npos) << ToUtf8(staged.error);
    }
    EXPECT_EQ(Snapshot(dir_), before);
  }
}

TEST_F(DictionaryUpdateTest, AReplacementThatCannotBeMadeKeepsTheOldDictionaryOpen) {
  UpdateProgress progress;
  StagedDictionary staged = StageDictionary(ReadBytes(KIRIMO_SAMPLE_CSV), 0, Dir(), u"ken_all.csv", progress);
  ASSERT_TRUE(staged.Ready());
  // The staged file vanished (a cleaner, another program): the rename fails.
  fs::remove(staged.dir / "YUBINDIC.MDB");
  // The install must report a failure naming YUBINDIC.MDB, keep the old two-entry dictionary open
  // and still remove the staging directory.
  const std::u16string failure = InstallStagedDictionary(dictionary_, Dir(), staged);
  EXPECT_NE(failure.find(u"YUBINDIC.MDB"), std::u16string::npos) << ToUtf8(failure);
  ASSERT_TRUE(dictionary_.IsOpen());
  EXPECT_EQ(ReadDictionaryInfo(dictionary_).entries, 2);
  EXPECT_FALSE(fs::exists(staged.dir));
}

TEST(DictionaryInfoTextTest, DateAndGroupedCount) {
  // A date of 20261130 prints as year, month and day, and the count is grouped in thousands with
  // commas.
  EXPECT_EQ(ToUtf8(DictionaryInfoText({20261130, 124530})), "郵便番号辞書: 2026年11月30日のデータ、124,530件");
  // A date of 0 leaves the date part out entirely.
  EXPECT_EQ(ToUtf8(DictionaryInfoText({0, 7})), "郵便番号辞書: 7件");
  // Month and day print without leading zeros, so 20260105 gives 1月5日, and 1000 is grouped as
  // 1,000.
  EXPECT_EQ(ToUtf8(DictionaryInfoText({20260105, 1000})), "郵便番号辞書: 2026年1月5日のデータ、1,000件");
  // Time 0 gives data date 0, the value the text treats as having no date.
  EXPECT_EQ(DataDateFromTime(0), 0);
}

}  // namespace
}  // namespace kirimo
