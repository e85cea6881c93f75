/*
 * Tests the index build that EnsureIndexes runs on an open dictionary. It asks the user first,
 * rewrites address keys that need folding, creates the 住所順 and 郵便番号順 indexes inside a transaction
 * and leaves the database open shared. The fixture makes a database with chosen entries and
 * indexes; the fake port records messages, progress texts and busy states and answers prompts. A
 * declined prompt, a bad key, a stop from the progress window and a kill in a forked child must
 * each leave the file byte for byte as before. Damaged tables must give errors that name the file
 * and column.
 */
#include <map>
#include <set>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "lookup/normalize.h"

namespace kirimo {
namespace {

using test::Entry;
using test::ReadBytes;

// The three paragraphs of the prompt joined by kParagraphBreak; tests compare the whole text to
// check that exactly this prompt was shown.
const std::u16string kPrompt = std::u16string(u"郵便番号辞書のインデックスを作成します。") +
                               std::u16string(kParagraphBreak) + u"作業には数分かかりますのでご注意下さい。" +
                               std::u16string(kParagraphBreak) +
                               u"※実行前には必ず YUBINFND.TXT に目を通して置いて下さい。";

// Runs SQL straight through SQLite, outside the dictionary code, to alter or damage a file;
// sqlite3_open creates the file when it is absent.
void RawExec(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // The connection is closed before the assertion, so a failing statement still releases the file.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << (err ? err : "");
}

class IndexBuildTest : public ::testing::Test {
 protected:
  void Make(const std::vector<AddressEntry>& entries,
            const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
    // Indexes are given as name and column pairs.
    test::MakeDatabase(scratch / u"YUBINDIC.MDB", test::Encode(entries), indexes);
  }
  // An empty message means the open succeeded; the dictionary is opened shared.
  void Open() { ASSERT_EQ(dict.OpenDictionary(scratch.dir(), false), u""); }
  std::vector<AddressEntry> All() { return dict.ReadAllInAddressOrder(); }

  test::ScratchDir scratch;
  Dictionary dict;
  testing::FakeUserPort port;
};

TEST_F(IndexBuildTest, ZeroOrOneIndexPromptsAndBuildsBoth) {
  // A table with no index and a table with only 住所順 must both get the prompt and end with both
  // indexes.
  for (bool oneIndex : {false, true}) {
    SCOPED_TRACE(oneIndex ? "one index" : "no index");
    // The previous round's dictionary is closed and its file removed so that Make starts fresh.
    dict.CloseDictionary();
    std::filesystem::remove(scratch / u"YUBINDIC.MDB");
    Make({Entry(1000000, 13, u"千代田区"), Entry(481511, 1, u"虻田郡ニセコ町ニセコ")},
         oneIndex ? std::vector<std::pair<std::string, std::string>>{{"住所順", "住所"}}
                  : std::vector<std::pair<std::string, std::string>>{});
    Open();
    port.messages.clear();
    EXPECT_TRUE(EnsureIndexes(dict, port, port));
    EXPECT_EQ(port.messages, std::vector<std::u16string>{kPrompt});
    EXPECT_TRUE(port.progressShown);
    EXPECT_TRUE(port.progressClosed);
    ASSERT_TRUE(dict.IsOpen());
    // The build ends with the database open shared, not held exclusively.
    EXPECT_FALSE(dict.Db().Exclusive());
    EXPECT_EQ(dict.IndexCount(), 2);
    EXPECT_EQ(dict.Db().IndexColumn(u"住所順"), std::u16string(u"住所"));
    EXPECT_EQ(dict.Db().IndexColumn(u"郵便番号順"), std::u16string(u"郵便番号７"));
  }
  // No journal or other file is left beside the dictionary, only the lookup's prepared index.
  dict.CloseDictionary();
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(scratch.path())) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"YUBINDIC.IDX", "YUBINDIC.MDB"}));
}

TEST_F(IndexBuildTest, TwoIndexesOfAnyNamePassSilently) {
  // Two indexes are enough whatever their names and columns, so no prompt shows and the file is
  // not rewritten.
  Make({Entry(1000000, 13, u"千代田区")}, {{"a", "住所"}, {"b", "備考"}});
  Open();
  const std::string before = ReadBytes(scratch / u"YUBINDIC.MDB");
  EXPECT_TRUE(EnsureIndexes(dict, port, port));
  EXPECT_TRUE(port.messages.empty());
  dict.CloseDictionary();
  EXPECT_EQ(ReadBytes(scratch / u"YUBINDIC.MDB"), before);
}

TEST_F(IndexBuildTest, DeclinedLeavesTheFileAsItWas) {
  Make({Entry(481511, 1, u"虻田郡ニセコ町ニセコ")});
  Open();
  const std::string before = ReadBytes(scratch / u"YUBINDIC.MDB");
  // Cancel to the prompt makes EnsureIndexes return false after a second message, without opening
  // the progress window.
  port.answers = {MsgAnswer::Cancel};
  EXPECT_FALSE(EnsureIndexes(dict, port, port));
  EXPECT_EQ(port.messages, (std::vector<std::u16string>{kPrompt, u"実行を中止します"}));
  EXPECT_TRUE(dict.IsOpen());
  EXPECT_FALSE(port.progressShown);
  dict.CloseDictionary();
  EXPECT_EQ(ReadBytes(scratch / u"YUBINDIC.MDB"), before);
}

TEST_F(IndexBuildTest, FoldsKeysKeepsAddressInRemark) {
  Make({Entry(1000000, 13, u"千代田区"), Entry(1000005, 13, u"千代田区丸の内", u"次のビルを除く"),
        Entry(481511, 1, u"虻田郡ニセコ町ニセコ"), Entry(481512, 1, u"虻田郡ニセコ町ルベシベ", u"山の中")});
  Open();
  ASSERT_TRUE(EnsureIndexes(dict, port, port));

  std::vector<StoredRecord> stored;
  // ForEachRecord walks by kIndexByCode and hands over each stored record with its raw key as
  // address and its raw remark as note.
  dict.ForEachRecord(kIndexByCode, [&](const StoredRecord& record, TableRow&) { stored.push_back(record); });
  ASSERT_EQ(stored.size(), 4u);
  std::map<std::u16string, std::optional<std::u16string>> byKey;
  for (const auto& r : stored) byKey[r.address] = r.note;
  // Already folded: untouched, remark and all.
  EXPECT_EQ(byKey.at(u"千代田区"), std::nullopt);
  EXPECT_EQ(byKey.at(u"千代田区丸の内"), std::u16string(u"次のビルを除く"));
  // Folded: a null remark becomes "@old@", a remark is kept behind it.
  const std::u16string niseko = FoldKana(u"虻田郡ニセコ町ニセコ");
  // FoldKana must change this address, or no rewrite would happen and the checks below would test
  // nothing.
  ASSERT_NE(niseko, u"虻田郡ニセコ町ニセコ");
  EXPECT_EQ(byKey.at(niseko), std::u16string(u"@虻田郡ニセコ町ニセコ@"));
  EXPECT_EQ(byKey.at(FoldKana(u"虻田郡ニセコ町ルベシベ")), std::u16string(u"@虻田郡ニセコ町ルベシベ@山の中"));

  // Decoded, the user sees the address as it was while the lookup matches the folded key.
  bool seen = false;
  for (const auto& e : All()) {
    if (e.code7 != 481512) continue;
    seen = true;
    EXPECT_EQ(e.address, u"虻田郡ニセコ町ルベシベ");
    EXPECT_EQ(e.note, u"山の中");
    // ReadAllInAddressOrder splits the stored remark back into address and note, while matchKey
    // keeps the folded key.
    EXPECT_EQ(e.matchKey, FoldKana(u"虻田郡ニセコ町ルベシベ"));
  }
  EXPECT_TRUE(seen);
}

TEST_F(IndexBuildTest, ProgressEveryTenthRewrite) {
  // Progress is reported on every tenth rewritten record, counted from zero. The first entry needs
  // no rewrite and is not counted, so 25 rewrites give reports at +0, +10 and +20 and none at +30.
  std::vector<AddressEntry> entries{Entry(1000000, 13, u"千代田区")};  // needs no rewrite
  for (int i = 0; i < 25; ++i) entries.push_back(Entry(481501 + i, 1, u"ニセコ" + FromUtf8(std::to_string(i))));
  Make(entries);
  Open();
  ASSERT_TRUE(EnsureIndexes(dict, port, port));
  EXPECT_EQ(port.progress, (std::vector<std::u16string>{u"補正 +0", u"補正 +10", u"補正 +20"}));
}

TEST_F(IndexBuildTest, FailureHalfWayLeavesTheFileUnchanged) {
  std::vector<AddressEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(Entry(481501 + i, 1, u"ニセコ" + FromUtf8(std::to_string(i))));
  Make(entries);
  // The 30th record in code order holds a key that is not text.
  RawExec(scratch / u"YUBINDIC.MDB", "UPDATE \"郵便番号辞書\" SET \"住所\" = x'00ff' WHERE rowid = 30");
  Open();
  const std::string before = ReadBytes(scratch / u"YUBINDIC.MDB");
  // Nothing of the build survives: the second message names the failure and the file, the
  // dictionary stays open, IndexCount is 0 and the bytes match those from before.
  EXPECT_FALSE(EnsureIndexes(dict, port, port));
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_NE(port.messages[1].find(u"インデックスを作成できませんでした"), std::u16string::npos);
  EXPECT_NE(port.messages[1].find(u"YUBINDIC.MDB"), std::u16string::npos);
  EXPECT_EQ(port.progress.size(), 3u);  // it did get half-way
  ASSERT_TRUE(dict.IsOpen());
  EXPECT_EQ(dict.IndexCount(), 0);
  dict.CloseDictionary();
  EXPECT_EQ(ReadBytes(scratch / u"YUBINDIC.MDB"), before);
}

TEST_F(IndexBuildTest, StoppedInItsWindowRollsBackAndEndsAsDeclined) {
  std::vector<AddressEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(Entry(481501 + i, 1, u"ニセコ" + FromUtf8(std::to_string(i))));
  Make(entries);
  Open();
  const std::string before = ReadBytes(scratch / u"YUBINDIC.MDB");
  port.stopAtReport = 2;  // 中止 while "補正 +10" comes in
  // A stop ends like a decline: the same two messages, busy set then cleared, the database back to
  // shared, and the transaction rolled back with no journal left.
  EXPECT_FALSE(EnsureIndexes(dict, port, port));
  EXPECT_EQ(port.messages, (std::vector<std::u16string>{kPrompt, u"実行を中止します"}));
  EXPECT_TRUE(port.progressShown);
  EXPECT_TRUE(port.progressClosed);
  EXPECT_EQ(port.busy, (std::vector<bool>{true, false}));
  ASSERT_TRUE(dict.IsOpen());
  EXPECT_FALSE(dict.Db().Exclusive());
  EXPECT_EQ(dict.IndexCount(), 0);
  dict.CloseDictionary();
  EXPECT_EQ(ReadBytes(scratch / u"YUBINDIC.MDB"), before);
  EXPECT_FALSE(std::filesystem::exists(scratch / u"YUBINDIC.MDB-journal"));
}

// A port that ends the process in the middle of the build, as a kill would.
class DyingPort : public testing::FakeUserPort {
 public:
  void SetProgressText(std::u16string_view text) override {
    // _exit ends the child at once with status 9, so no destructor or atexit handler runs and the
    // open transaction's journal stays on disk.
    if (text == u"補正 +20") ::_exit(9);
  }
};

TEST_F(IndexBuildTest, KilledHalfWayTheNextOpenFindsTheFileAsItWas) {
  std::vector<AddressEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(Entry(481501 + i, 1, u"ニセコ" + FromUtf8(std::to_string(i))));
  Make(entries);
  const std::string before = ReadBytes(scratch / u"YUBINDIC.MDB");
  // The build runs in a forked child so that its sudden end does not take the test process with
  // it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Dictionary d;
    DyingPort dying;
    // The child opens exclusively and calls BuildIndexes directly, with no prompt; exit status 1
    // marks a failed open and keeps it apart from the 9 of the planned kill.
    if (!d.OpenDictionary(scratch.dir(), true).empty()) ::_exit(1);
    BuildIndexes(d, dying);
    ::_exit(0);  // not reached when the kill comes half-way
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  // A journal beside the file proves the child died inside the build's transaction.
  ASSERT_TRUE(std::filesystem::exists(scratch / u"YUBINDIC.MDB-journal"));  // it was mid-transaction

  Open();  // the engine rolls the journal back here
  EXPECT_EQ(dict.IndexCount(), 0);
  dict.CloseDictionary();
  // After the rollback the file equals its bytes from before the child ran.
  EXPECT_EQ(ReadBytes(scratch / u"YUBINDIC.MDB"), before);
  Open();
  EXPECT_TRUE(EnsureIndexes(dict, port, port));  // and the build simply runs again
  EXPECT_EQ(dict.IndexCount(), 2);
  // The rebuilt dictionary still reads all 40 entries.
  EXPECT_EQ(All().size(), entries.size());
  dict.CloseDictionary();
  // A completed build leaves no journal.
  EXPECT_FALSE(std::filesystem::exists(scratch / u"YUBINDIC.MDB-journal"));
}

TEST_F(IndexBuildTest, DamagedTablesAreClearErrors) {
  // A missing column fails at open, naming the file.
  RawExec(scratch / u"YUBINDIC.MDB",
          "CREATE TABLE \"郵便番号辞書\" (\"郵便番号７\" INTEGER, \"郵便番号５\" INTEGER, \"住所\" TEXT, \"備考\" TEXT)");
  // The open fails with a message naming both the file and the missing column, and the dictionary
  // stays closed.
  std::u16string error = dict.OpenDictionary(scratch.dir(), false);
  EXPECT_NE(error.find(u"YUBINDIC.MDB"), std::u16string::npos);
  EXPECT_NE(error.find(u"県コード"), std::u16string::npos);
  EXPECT_FALSE(dict.IsOpen());

  // Values outside their column's range fail when read.
  std::filesystem::remove(scratch / u"YUBINDIC.MDB");
  Make({Entry(1000000, 13, u"千代田区"), Entry(1000001, 13, u"千代田区一")}, {{"住所順", "住所"}});
  // The open still succeeds with 70000 in 県コード; the error comes only when All reads that row.
  RawExec(scratch / u"YUBINDIC.MDB", "UPDATE \"郵便番号辞書\" SET \"県コード\" = 70000 WHERE rowid = 2");
  Open();
  try {
    All();
    // Reaching this line means the read did not throw.
    FAIL() << "no error";
  } catch (const DictionaryError& e) {
    EXPECT_NE(e.Message().find(u"YUBINDIC.MDB"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"県コード"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace kirimo
