/*
 * Tests the database engine over a small generated dictionary: walks along a named index, updates
 * made during a walk, errors for unknown names, exclusive opening, refusal of files that are not
 * databases, and triggers stored in a file that must not run. WalkTest builds its table in SetUp
 * with one index, 住所順 on 住所, and opens it shared. Each test walks through ForEachRow, whose
 * callback gets a TableRow that can be read, updated and asked for its row id.
 */
#include "dictionary/db_engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "dictionary_fixture.h"

namespace kirimo {
namespace {

using test::Entry;
using test::ScratchDir;

// Keys in table order; duplicates tell the row ids apart.
const std::vector<std::u16string> kKeys = {u"東京", u"あい", u"あいう", u"あ", u"あいう", u"𠮷野", u"\uFF5E", u"か"};

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<AddressEntry> entries;
    // Row ids follow vector order from 1, so kKeys[0] is row 1 and the two "あいう" entries are rows
    // 3 and 5.
    for (std::size_t i = 0; i < kKeys.size(); ++i) entries.push_back(Entry(1000001 + static_cast<int>(i), 13, kKeys[i]));
    test::MakeDatabase(file(), test::Encode(entries), {{"住所順", "住所"}});
    db = Database::Open(file(), false);
  }
  std::filesystem::path file() const { return scratch / u"YUBINDIC.MDB"; }
  static std::u16string Key(const TableRow& row) { return row.Field(row.ColumnIndex(u"住所")).Text(); }

  ScratchDir scratch;
  std::unique_ptr<Database> db;
};

TEST_F(WalkTest, WalksForwardInBinaryUtf8OrderWithTiesByRowId) {
  std::vector<std::pair<std::u16string, std::int64_t>> seen;
  db->ForEachRow(u"郵便番号辞書", u"住所順", [&](TableRow& row) { seen.emplace_back(Key(row), row.RowId()); });
  // U+FF5E sorts before U+20BB7 (the surrogate pair) in code-point order, unlike UTF-16 units.
  std::vector<std::pair<std::u16string, std::int64_t>> expected = {
      {u"あ", 4}, {u"あい", 2}, {u"あいう", 3}, {u"あいう", 5}, {u"か", 8}, {u"東京", 1}, {u"\uFF5E", 7}, {u"𠮷野", 6}};
  EXPECT_EQ(seen, expected);
  for (std::size_t i = 1; i < expected.size(); ++i) {
    // Each neighbouring pair must compare below zero, or at most zero when the keys are equal as
    // rows 3 and 5 are, so CompareKeys agrees with the order the walk produced.
    EXPECT_LT(CompareKeys(expected[i - 1].first, expected[i].first), expected[i - 1].first == expected[i].first ? 1 : 0);
  }
}

TEST_F(WalkTest, UpdateRewritesInPlaceAndTheWalkGoesOn) {
  ASSERT_NO_THROW(db->CreateIndex(u"郵便番号辞書", {u"郵便番号順", u"郵便番号７"}));
  int visited = 0;
  // The walk goes by 郵便番号順 while each callback rewrites 住所, the column of the other index; visited
  // must still end at eight, one per row.
  db->ForEachRow(u"郵便番号辞書", u"郵便番号順", [&](TableRow& row) {
    ++visited;
    // An empty FieldValue writes null, which the second walk checks for 備考 on every row.
    row.Update({{u"住所", FieldValue(Key(row) + u"!")}, {u"備考", FieldValue()}});
    EXPECT_EQ(Key(row).back(), u'!');
  });
  EXPECT_EQ(visited, static_cast<int>(kKeys.size()));  // every record once, none twice
  std::vector<std::u16string> keys;
  db->ForEachRow(u"郵便番号辞書", u"住所順", [&](TableRow& row) {
    keys.push_back(Key(row));
    EXPECT_TRUE(row.Field(row.ColumnIndex(u"備考")).IsNull());
  });
  // Appending "!" keeps the old order: "あい!" still sorts before "あいう!" because the byte of '!' is
  // below the lead byte of う in UTF-8.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"あ!", u"あい!", u"あいう!", u"あいう!", u"か!", u"東京!",
                                               u"\uFF5E!", u"𠮷野!"}));
}

TEST_F(WalkTest, UnknownIndexOrColumnIsAnError) {
  EXPECT_THROW(db->ForEachRow(u"郵便番号辞書", u"なし", [](TableRow&) {}), DbError);
  int visited = 0;
  db->ForEachRow(u"郵便番号辞書", u"住所順", [&](TableRow& row) {
    // Only the first row runs the checks; later callbacks return at once.
    if (visited++) return;
    EXPECT_EQ(row.ColumnIndex(u"なし"), -1);
    // Index 4 is 備考, the last column, so 5 is out of range and throws.
    EXPECT_THROW(row.Field(5), DbError);
    EXPECT_THROW(row.Update({{u"なし", FieldValue()}}), DbError);
    EXPECT_EQ(row.ColumnIndex(u"備考"), 4);
  });
}

TEST(DatabaseTest, ExclusiveOpenKeepsOthersOutUntilClosed) {
  ScratchDir scratch;
  auto file = scratch / u"YUBINDIC.MDB";
  test::MakeDatabase(file, test::Encode({Entry(1000000, 13, u"千代田区")}));
  auto exclusive = Database::Open(file, true);
  // While the exclusive handle lives a shared open fails; reset closes it and lets the next open
  // succeed.
  EXPECT_THROW(Database::Open(file, false), DbError);
  exclusive.reset();
  EXPECT_NO_THROW(Database::Open(file, false));
}

TEST(DatabaseTest, NotADatabaseOrMissingFileIsAnError) {
  ScratchDir scratch;
  EXPECT_THROW(Database::Open(scratch / u"none.MDB", false), DbError);
  // 4096 bytes of 'x' form a file that is not a database, so opening fails just as it does for the
  // missing file.
  test::WriteBytes(scratch / u"junk.MDB", std::string(4096, 'x'));
  EXPECT_THROW(Database::Open(scratch / u"junk.MDB", false), DbError);
}

TEST(DatabaseTest, TriggersStoredInTheFileDoNotRun) {
  ScratchDir scratch;
  auto file = scratch / u"YUBINDIC.MDB";
  test::MakeDatabase(file, test::Encode({Entry(1000000, 13, u"千代田区")}), {{"住所順", "住所"}});
  sqlite3* raw = nullptr;
  // The trigger is added through plain SQLite, outside Database, so the file carries it as a file
  // from elsewhere might.
  sqlite3_open(file.c_str(), &raw);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE log(x); CREATE TRIGGER t AFTER UPDATE ON \"郵便番号辞書\" "
                         "BEGIN INSERT INTO log VALUES (1); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  auto db = Database::Open(file, false);
  // Every row is updated through the engine, which would fire the trigger once per row if stored
  // triggers ran.
  db->ForEachRow(u"郵便番号辞書", u"住所順", [](TableRow& row) { row.Update({{u"住所", FieldValue(u"x")}}); });
  // The engine is closed before the raw connection counts the rows in log.
  db.reset();
  sqlite3_open(file.c_str(), &raw);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT count(*) FROM log", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // Zero rows in log means the AFTER UPDATE trigger never fired.
  EXPECT_EQ(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

}  // namespace
}  // namespace kirimo
