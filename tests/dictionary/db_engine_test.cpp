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

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<AddressEntry> entries;
    for (std::size_t i = 0; i < kKeys.size(); ++i) entries.push_back(Entry(1000001 + static_cast<int>(i), 13, kKeys[i]));
    test::MakeDatabase(file(), test::Encode(entries), {{"住所順", "住所"}});
    db = Database::Open(file(), false);
    rs = db->OpenRecordset(u"郵便番号辞書", u"住所順");
  }
  std::filesystem::path file() const { return scratch / u"YUBINDIC.MDB"; }
  std::u16string Key() const { return rs->Field(rs->ColumnIndex(u"住所")).Text(); }

  ScratchDir scratch;
  std::unique_ptr<Database> db;
  std::unique_ptr<Recordset> rs;
};

TEST_F(CursorTest, WalksForwardInBinaryUtf8OrderWithTiesByRowId) {
  std::vector<std::pair<std::u16string, std::int64_t>> seen;
  for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) seen.emplace_back(Key(), rs->RowId());
  // U+FF5E sorts before U+20BB7 (the surrogate pair) in code-point order, unlike UTF-16 units.
  std::vector<std::pair<std::u16string, std::int64_t>> expected = {
      {u"あ", 4}, {u"あい", 2}, {u"あいう", 3}, {u"あいう", 5}, {u"か", 8}, {u"東京", 1}, {u"\uFF5E", 7}, {u"𠮷野", 6}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(rs->HasCurrent());
  EXPECT_THROW(rs->Field(0), DbError);
  rs->MoveNext();  // past the end it stays there
  EXPECT_TRUE(rs->IsEOF());
  for (std::size_t i = 1; i < expected.size(); ++i) {
    EXPECT_LT(CompareKeys(expected[i - 1].first, expected[i].first), expected[i - 1].first == expected[i].first ? 1 : 0);
  }
}

TEST_F(CursorTest, UpdateRewritesInPlaceAndTheWalkGoesOn) {
  rs.reset();
  ASSERT_NO_THROW(db->CreateIndex(u"郵便番号辞書", {u"郵便番号順", u"郵便番号７"}));
  rs = db->OpenRecordset(u"郵便番号辞書", u"郵便番号順");
  int visited = 0;
  for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
    ++visited;
    rs->Update({{u"住所", FieldValue(Key() + u"!")}, {u"備考", FieldValue()}});
    EXPECT_EQ(Key().back(), u'!');
  }
  EXPECT_EQ(visited, static_cast<int>(kKeys.size()));  // every record once, none twice
  rs = db->OpenRecordset(u"郵便番号辞書", u"住所順");
  std::vector<std::u16string> keys;
  for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
    keys.push_back(Key());
    EXPECT_TRUE(rs->Field(rs->ColumnIndex(u"備考")).IsNull());
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"あ!", u"あい!", u"あいう!", u"あいう!", u"か!", u"東京!",
                                               u"\uFF5E!", u"𠮷野!"}));
}

TEST_F(CursorTest, UnknownIndexOrColumnIsAnError) {
  EXPECT_THROW(db->OpenRecordset(u"郵便番号辞書", u"なし"), DbError);
  rs->MoveFirst();
  EXPECT_EQ(rs->ColumnIndex(u"なし"), -1);
  EXPECT_THROW(rs->Field(5), DbError);
  EXPECT_THROW(rs->Update({{u"なし", FieldValue()}}), DbError);
  EXPECT_EQ(rs->ColumnIndex(u"備考"), 4);
}

TEST(DatabaseTest, ExclusiveOpenKeepsOthersOutUntilClosed) {
  ScratchDir scratch;
  auto file = scratch / u"YUBINDIC.MDB";
  test::MakeDatabase(file, test::Encode({Entry(1000000, 13, u"千代田区")}));
  auto exclusive = Database::Open(file, true);
  EXPECT_THROW(Database::Open(file, false), DbError);
  exclusive.reset();
  EXPECT_NO_THROW(Database::Open(file, false));
}

TEST(DatabaseTest, NotADatabaseOrMissingFileIsAnError) {
  ScratchDir scratch;
  EXPECT_THROW(Database::Open(scratch / u"none.MDB", false), DbError);
  test::WriteBytes(scratch / u"junk.MDB", std::string(4096, 'x'));
  EXPECT_THROW(Database::Open(scratch / u"junk.MDB", false), DbError);
}

TEST(DatabaseTest, TriggersStoredInTheFileDoNotRun) {
  ScratchDir scratch;
  auto file = scratch / u"YUBINDIC.MDB";
  test::MakeDatabase(file, test::Encode({Entry(1000000, 13, u"千代田区")}), {{"住所順", "住所"}});
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE log(x); CREATE TRIGGER t AFTER UPDATE ON \"郵便番号辞書\" "
                         "BEGIN INSERT INTO log VALUES (1); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  auto db = Database::Open(file, false);
  auto rs = db->OpenRecordset(u"郵便番号辞書", u"住所順");
  rs->MoveFirst();
  rs->Update({{u"住所", FieldValue(u"x")}});
  rs.reset();
  db.reset();
  sqlite3_open(file.c_str(), &raw);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT count(*) FROM log", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

}  // namespace
}  // namespace kirimo
