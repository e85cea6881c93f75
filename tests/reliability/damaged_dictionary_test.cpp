// Damaged and crafted dictionary files through the engine's start-up sequence: each is either
// used as a dictionary or refused with a message naming the file and what is wrong; the run
// ends cleanly, the settings are written, and a refused file is left as it was.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "app/constants.h"
#include "app/settings_store.h"
#include "ui/main/startup.h"
#include "dictionary/dictionary.h"
#include "lookup/lookup.h"
#include "reliability/reliability_support.h"

namespace kirimo::reliability {
namespace {

const std::string kMagic("SQLite format 3\0", 16);

std::string Scrambled(std::string bytes) {
  if (bytes.size() < kScrambledHeadBytes) return bytes;
  const std::vector<std::uint16_t> stream = ScrambleStream();
  for (std::size_t i = 0; i < stream.size(); ++i) {
    bytes[2 * i] = static_cast<char>(static_cast<unsigned char>(bytes[2 * i]) ^ (stream[i] & 0xFF));
    bytes[2 * i + 1] = static_cast<char>(static_cast<unsigned char>(bytes[2 * i + 1]) ^ (stream[i] >> 8));
  }
  return bytes;
}

// The file as a plain database image, whichever form it is in.
std::string Plain(const std::string& bytes) {
  if (bytes.compare(0, kMagic.size(), kMagic) == 0) return bytes;
  const std::string unscrambled = Scrambled(bytes);
  if (unscrambled.compare(0, kMagic.size(), kMagic) == 0) return unscrambled;
  return bytes;
}

// The sample dictionary as a plain database, with or without its indexes.
const std::string& SampleImage(bool indexed) {
  static std::string images[2];
  std::string& image = images[indexed ? 1 : 0];
  if (image.empty()) {
    TempDir dir;
    testing::FakeUserPort port;
    EXPECT_TRUE(WriteStoredDictionary(SampleEntries(), dir.dir(), indexed, port).empty());
    image = Plain(ReadBytes(dir.path() / "YUBINDIC.DAT"));
  }
  return image;
}

// A database file made by running `sql` on an empty one; its image is returned.
std::string Crafted(const std::string& sql) {
  TempDir dir;
  const std::string file = (dir.path() / "craft.db").string();
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  std::string bytes = ReadBytes(file);
  // The stored form needs a head of 2,048 bytes.
  if (bytes.size() < kScrambledHeadBytes) ADD_FAILURE() << "crafted file too short";
  return bytes;
}

// The sample with `sql` run on it afterwards.
std::string SampleWith(bool indexed, const std::string& sql) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "sample.db";
  WriteBytes(file, SampleImage(indexed));
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  return ReadBytes(file);
}

// Bytes from a fixed generator written over [from, from + count).
std::string Overwritten(std::string bytes, std::size_t from, std::size_t count) {
  std::mt19937 random(static_cast<unsigned>(from * 31 + count));
  for (std::size_t i = from; i < std::min(bytes.size(), from + count); ++i) bytes[i] = static_cast<char>(random());
  return bytes;
}

constexpr const char* kColumns =
    "\"郵便番号７\" INTEGER, \"郵便番号５\" INTEGER, \"県コード\" INTEGER, \"住所\" TEXT, \"備考\" TEXT";
constexpr const char* kIndexes =
    "CREATE INDEX \"住所順\" ON \"郵便番号辞書\"(\"住所\");"
    "CREATE INDEX \"郵便番号順\" ON \"郵便番号辞書\"(\"郵便番号７\");";
// A record of 千代田区丸の内 as the builder stores it (prefecture and codes scrambled).
std::string GoodRow() {
  Random random;
  AddressEntry e;
  e.code7 = 1000005;
  e.code5 = 100 * 100;
  e.prefCode = 13;
  e.address = e.matchKey = u"千代田区丸の内";
  const StoredRecord r = EncodeEntry(e, random);
  return "(" + std::to_string(r.code7) + "," + std::to_string(r.code5) + "," + std::to_string(r.prefCode) + ",'" +
         ToUtf8(r.address) + "',NULL)";
}

enum class Form { Stored, Working };  // YUBINDIC.DAT scrambled, or YUBINDIC.MDB plain
enum class Outcome { Refused, Opens };

struct Damage {
  const char* what;
  Form form;
  std::function<std::string()> image;  // the plain database image, damaged
  Outcome outcome;
  const char* says = "";  // a part of the message that says what is wrong
};

std::vector<Damage> Damages() {
  const auto sample = [](bool indexed) { return SampleImage(indexed); };
  const std::size_t page = 4096;
  return {
      {"empty stored file", Form::Stored, [] { return std::string(); }, Outcome::Refused, "ではありません"},
      {"stored file shorter than its head", Form::Stored, [=] { return sample(false).substr(0, 2047); },
       Outcome::Refused, "ではありません"},
      {"stored file cut in half", Form::Stored, [=] { return sample(false).substr(0, sample(false).size() / 2); },
       Outcome::Refused},
      {"working file cut in half", Form::Working, [=] { return sample(true).substr(0, sample(true).size() / 2); },
       Outcome::Refused},
      {"working file cut to its first page", Form::Working, [=] { return sample(true).substr(0, page); },
       Outcome::Refused},
      {"random bytes over the database header", Form::Working, [=] { return Overwritten(sample(true), 16, 84); },
       Outcome::Refused},
      {"random bytes over the schema", Form::Stored, [=] { return Overwritten(sample(false), 100, page - 100); },
       Outcome::Refused},
      {"random bytes over the records", Form::Stored,
       [=] { return Overwritten(sample(false), page, sample(false).size() - page); }, Outcome::Refused},
      {"random bytes over the indexed records", Form::Working,
       [=] { return Overwritten(sample(true), page, sample(true).size() - page); }, Outcome::Refused},
      {"random bytes in place of a database", Form::Stored,
       [=] { return Overwritten(sample(false), 0, sample(false).size()); }, Outcome::Refused, "ではありません"},
      {"a text file as the working file", Form::Working, [] { return std::string(5000, 'x'); }, Outcome::Refused,
       "file is not a database"},
      {"no dictionary table", Form::Stored, [] { return Crafted("CREATE TABLE other(a); INSERT INTO other VALUES(zeroblob(3000));"); },
       Outcome::Refused, "表「郵便番号辞書」がありません"},
      {"a column missing", Form::Working,
       [] {
         return Crafted(std::string("CREATE TABLE \"郵便番号辞書\"(\"郵便番号７\", \"郵便番号５\", \"県コード\", \"住所\");") +
                        "CREATE TABLE pad(a); INSERT INTO pad VALUES(zeroblob(3000));");
       },
       Outcome::Refused, "列「備考」がありません"},
      {"a view of that name", Form::Stored,
       [] {
         return Crafted(std::string("CREATE TABLE t(") + kColumns + "); INSERT INTO t VALUES " + GoodRow() +
                        "; CREATE VIEW \"郵便番号辞書\" AS SELECT * FROM t; CREATE TABLE pad(a); INSERT INTO pad VALUES(zeroblob(3000));");
       },
       Outcome::Refused, "表「郵便番号辞書」がありません"},
      {"a table without row ids", Form::Stored,
       [] {
         return Crafted(std::string("CREATE TABLE \"郵便番号辞書\"(") + kColumns +
                        ", PRIMARY KEY(\"郵便番号７\")) WITHOUT ROWID; INSERT INTO \"郵便番号辞書\" VALUES " + GoodRow() +
                        "; CREATE TABLE pad(a); INSERT INTO pad VALUES(zeroblob(3000));");
       },
       Outcome::Refused},
      {"text in an integer column", Form::Stored,
       [=] { return SampleWith(false, "UPDATE \"郵便番号辞書\" SET \"郵便番号７\" = 'abc' WHERE rowid = 3"); },
       Outcome::Refused, "列「郵便番号７」"},
      {"a prefecture code too large", Form::Working,
       [=] { return SampleWith(true, "UPDATE \"郵便番号辞書\" SET \"県コード\" = 1099511627776 WHERE rowid = 5"); },
       Outcome::Refused, "列「県コード」"},
      {"a null address", Form::Stored,
       [] {
         return Crafted(std::string("CREATE TABLE \"郵便番号辞書\"(") + kColumns + "); INSERT INTO \"郵便番号辞書\" VALUES " +
                        GoodRow() + ", (1, 2, 3, NULL, NULL); CREATE TABLE pad(a); INSERT INTO pad VALUES(zeroblob(3000));");
       },
       Outcome::Refused, "列「住所」"},
      {"a blob as remark", Form::Working,
       [=] { return SampleWith(true, "UPDATE \"郵便番号辞書\" SET \"備考\" = x'00ff' WHERE rowid = 4"); },
       Outcome::Refused, "列「備考」"},
      {"an address index in descending order", Form::Working,
       [=] {
         return SampleWith(true, "DROP INDEX \"住所順\"; CREATE INDEX \"住所順\" ON \"郵便番号辞書\"(\"住所\" DESC)");
       },
       Outcome::Opens},
      {"an address index on another column", Form::Working,
       [=] {
         return SampleWith(true, "DROP INDEX \"住所順\"; CREATE INDEX \"住所順\" ON \"郵便番号辞書\"(\"備考\")");
       },
       Outcome::Refused, "住所順"},
      {"two indexes, neither the address index", Form::Working,
       [=] {
         return SampleWith(true, "DROP INDEX \"住所順\"; CREATE INDEX other ON \"郵便番号辞書\"(\"県コード\")");
       },
       Outcome::Refused, "住所順"},
      {"a huge address among the records", Form::Working,
       [=] {
         return SampleWith(true, "INSERT INTO \"郵便番号辞書\" SELECT \"郵便番号７\", \"郵便番号５\", \"県コード\", "
                                 "\"住所\" || replace(hex(zeroblob(200000)), '0', 'あ'), NULL FROM \"郵便番号辞書\" LIMIT 1");
       },
       Outcome::Opens},
      // Triggers and views in the file never run: the index build below rewrites records, and
      // a trigger on them would otherwise write into the table `fired`.
      {"a trigger on the dictionary table", Form::Stored,
       [=] {
         return SampleWith(false,
                           "CREATE TABLE fired(x); CREATE TRIGGER t AFTER UPDATE ON \"郵便番号辞書\" "
                           "BEGIN INSERT INTO fired VALUES (new.\"住所\"); END;");
       },
       Outcome::Opens},
      {"a database in WAL mode", Form::Working, [=] { return SampleWith(true, "PRAGMA journal_mode=WAL"); },
       Outcome::Opens},
  };
}

struct RunOutcome {
  StartUpVerdict verdict = StartUpVerdict::EndNow;
  std::vector<std::u16string> messages;  // shown by the start-up and the first read
  bool indexLoaded = false;
};

// The program's engine sequence: start-up, the address index read as the first conversion
// reads it, shutdown.
RunOutcome RunProgram(const TempDir& dir) {
  const ProgramPaths paths = PortablePaths(dir.dir());
  Settings settings;
  testing::FakeUserPort port;
  Dictionary dictionary;
  RunOutcome out;
  out.verdict = StartUp(settings, paths, port, dictionary, 400, 573);
  if (out.verdict == StartUpVerdict::ShowMainWindow) {
    try {
      const AddressIndex index = LoadAddressIndex(dictionary);
      out.indexLoaded = index.size() > 0;
    } catch (const DictionaryError& e) {
      port.messages.push_back(e.Message());
    }
  }
  if (out.verdict != StartUpVerdict::EndNow) ShutDown(settings, paths, dictionary);
  out.messages = port.messages;
  return out;
}

// A settings file with a 23rd line, which reading ignores and writing leaves out: the file
// after the run shows whether the settings were written.
std::string SettingsWithExtraLine(const TempDir& dir) {
  Settings s;
  s.soundEnabled = false;
  s.mainTop = s.mainLeft = -1;
  s.mainHeight = 400;  // pixels: 6000 and 8595 twips in the file
  s.mainWidth = 573;
  s.dictionaryDir = s.documentDir = dir.dir();
  s.boundaryChars = u",";
  s.checkStart = 1;
  s.checkEnd = -1;
  return FormatSettingsFile(s) + "extra\r\n";
}

bool IsIndexPrompt(const std::u16string& m) { return m.starts_with(u"郵便番号辞書のインデックスを作成します。"); }

TEST(DamagedDictionary, EachIsUsedOrRefusedByNameAndTheRunEndsCleanly) {
  int tried = 0;
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.what);
    TempDir dir;
    const std::string plain = damage.image();
    const std::string given = damage.form == Form::Stored ? Scrambled(plain) : plain;
    const std::string fileName = damage.form == Form::Stored ? "YUBINDIC.DAT" : "YUBINDIC.MDB";
    WriteBytes(dir.path() / fileName, given);
    const std::string settingsBefore = SettingsWithExtraLine(dir);
    WriteBytes(dir.path() / "KIRIMO.INI", settingsBefore);

    const RunOutcome run = RunProgram(dir);
    ++tried;

    // Messages other than the index-building question.
    std::vector<std::u16string> told;
    for (const auto& m : run.messages)
      if (!IsIndexPrompt(m)) told.push_back(m);

    if (damage.outcome == Outcome::Opens) {
      EXPECT_EQ(run.verdict, StartUpVerdict::ShowMainWindow);
      EXPECT_TRUE(run.indexLoaded);
      EXPECT_TRUE(told.empty()) << ToUtf8(told.front());
    } else {
      EXPECT_EQ(told.size(), 1u) << (told.empty() ? "nothing shown" : ToUtf8(told.back()));
      if (told.empty()) continue;
      const std::string message = ToUtf8(told.front());
      std::cout << damage.what << ":\n  " << message << "\n";
      EXPECT_NE(message.find(dir.str() + "/YUBINDIC."), std::string::npos) << message;
      EXPECT_NE(message.find(damage.says), std::string::npos) << message;
      EXPECT_FALSE(run.verdict == StartUpVerdict::ShowMainWindow && run.indexLoaded);
    }

    // A clean end: the settings written; a dictionary that served is stored away beside
    // nothing else, a refused file stays as it was, under its own name, for the user to replace.
    EXPECT_NE(run.verdict, StartUpVerdict::EndNow);
    EXPECT_EQ(ReadBytes(dir.path() / "KIRIMO.INI") + "extra\r\n", settingsBefore);
    // (A file that opened as a dictionary and failed only later is stored away like any other.)
    // The lookup's prepared index, which the index build leaves beside a dictionary, is no
    // leftover.
    std::vector<std::string> listing = Listing(dir.path());
    std::erase(listing, "YUBINDIC.IDX");
    const bool storedAway = listing == std::vector<std::string>{"KIRIMO.INI", "YUBINDIC.DAT"};
    if (damage.outcome == Outcome::Opens) {
      EXPECT_TRUE(storedAway);
    }
    if (!storedAway) {
      EXPECT_EQ(listing, (std::vector<std::string>{"KIRIMO.INI", fileName}));
    }
    if (damage.outcome == Outcome::Refused) {
      const std::string after = ReadBytes(dir.path() / (storedAway ? "YUBINDIC.DAT" : fileName));
      EXPECT_TRUE(storedAway ? Plain(after) == Plain(given) : after == given) << "the refused file was changed";
    }
  }
  std::cout << "damaged dictionaries tried: " << tried << "\n";
  ::testing::Test::RecordProperty("damaged_dictionaries", tried);
}

// The trigger case again, looking into the file afterwards: the index build rewrote records,
// and the trigger did not run.
TEST(DamagedDictionary, TriggersInTheFileNeverRun) {
  TempDir dir;
  WriteBytes(dir.path() / "YUBINDIC.DAT",
             Scrambled(SampleWith(false, "CREATE TABLE fired(x); CREATE TRIGGER t AFTER UPDATE ON \"郵便番号辞書\" "
                                         "BEGIN INSERT INTO fired VALUES (new.\"住所\"); END;")));
  const RunOutcome run = RunProgram(dir);
  ASSERT_EQ(run.verdict, StartUpVerdict::ShowMainWindow);

  const std::filesystem::path plain = dir.path() / "plain.db";
  WriteBytes(plain, Plain(ReadBytes(dir.path() / "YUBINDIC.DAT")));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plain.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM fired), "
                                   "(SELECT count(*) FROM \"郵便番号辞書\" WHERE \"備考\" LIKE '@%')", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0) << "the trigger ran";
  EXPECT_GT(sqlite3_column_int(stmt, 1), 0) << "no record was rewritten";
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// Every way of opening a dictionary file turns SQLite's defences on.
TEST(DamagedDictionary, DatabasesAreOpenedDefensively) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "YUBINDIC.MDB";
  WriteBytes(file, SampleImage(true));
  const std::vector<std::function<std::unique_ptr<Database>()>> opens = {
      [&] { return Database::Open(file, false); },
      [&] { return Database::Open(file, true); },
      [&] { return Database::OpenReadOnly(file); },
      [&] { return Database::OpenImage(SampleImage(true), file); },
  };
  for (const auto& open : opens) {
    const std::unique_ptr<Database> db = open();
    const auto setting = [&](int op) {
      int value = -1;
      EXPECT_EQ(sqlite3_db_config(db->Handle(), op, -1, &value), SQLITE_OK);
      return value;
    };
    EXPECT_EQ(setting(SQLITE_DBCONFIG_DEFENSIVE), 1);
    EXPECT_EQ(setting(SQLITE_DBCONFIG_TRUSTED_SCHEMA), 0);
    EXPECT_EQ(setting(SQLITE_DBCONFIG_ENABLE_TRIGGER), 0);
    EXPECT_EQ(setting(SQLITE_DBCONFIG_ENABLE_VIEW), 0);
    EXPECT_EQ(sqlite3_limit(db->Handle(), SQLITE_LIMIT_ATTACHED, -1), 0);
  }
}

}  // namespace
}  // namespace kirimo::reliability
