/*
 * Tests the settings file end to end: the quote escaping of free texts, reading into a zero-filled
 * record, writing through a temporary file, and how damaged or older files fall back field by
 * field. The SettingsFile fixture gives each test its own temporary program directory. It builds
 * expected records with ApplyDefaults and reads with ReadSettings, passing a fake port that
 * records every message and cue. Written files are compared byte for byte with DefaultFile, whose
 * 26 CRLF-ended lines put each number after a space or a minus sign and each text between double
 * quotes. Tests that rewrite or cut lines count them from 1 in that layout.
 */
#include "app/settings_store.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_ports.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kHeight = 6330;
constexpr std::int16_t kWidth = 8505;

// Each test gets a fresh directory under the system temporary path as its program directory, so
// KIRIMO.INI and any temporary file the writer makes never meet another test's.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kirimo-settings-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, which is why the pattern is a mutable
    // string. A null result means no directory was made, and ASSERT stops the test before paths_
    // is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The settings code sees the directory only through paths_, built from the UTF-16 form of its
    // name.
    paths_ = PortablePaths(FromUtf8(dir_.string()));
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  fs::path IniPath() const { return dir_ / "KIRIMO.INI"; }
  void WriteIni(const std::string& bytes) const {
    // Binary mode writes the bytes as given, so CR, LF and stray bytes reach the file unchanged
    // for the hand-edited cases.
    std::ofstream out(IniPath(), std::ios::binary);
    out << bytes;
  }
  std::string ReadIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Settings Defaults() const {
    Settings s;
    testing::FakeUserPort quiet;
    // The port passed here is not inspected; only the record that ApplyDefaults fills matters.
    ApplyDefaults(s, paths_, quiet, quiet, kHeight, kWidth);
    return s;
  }
  // Reads with a fresh, zero-filled record as at start-up.
  Settings Read(testing::FakeUserPort& port) const {
    Settings s;
    // The same fake stands in for both port parameters, so every message and every cue lands in
    // one record and their order can be checked.
    ReadSettings(s, paths_, port, port, kHeight, kWidth);
    return s;
  }

  fs::path dir_;
  ProgramPaths paths_;
};

}  // namespace

// This sits in namespace kirimo rather than the anonymous one, so gtest finds it by
// argument-dependent lookup and prints a failed Settings comparison as the text of its file.
void PrintTo(const Settings& s, std::ostream* os) { *os << ToUtf8(FormatSettingsFile(s).empty() ? u"" : FromCp932(FormatSettingsFile(s))); }

namespace {

std::string DefaultFile(const std::string& appDir) {
  return " 1\r\n-1\r\n-1\r\n 6330\r\n 8505\r\n 0\r\n\"" + appDir + "\"\r\n\"" + appDir +
         "\"\r\n\"''(,)\"\r\n-1\r\n-1\r\n\"\x81\xA7\"\r\n\" \"\r\n-1\r\n-1\r\n\"\x81\xA7\"\r\n\" \"\r\n"
         "-1\r\n 0\r\n-1\r\n 1\r\n-1\r\n-1\r\n 0\r\n 0\r\n 0\r\n";
}

// EscapeQuotes only turns each double quote into an apostrophe. UnescapeQuotes turns a run of n
// apostrophes into n-1 double quotes followed by one apostrophe, so a lone apostrophe stays and
// ''' becomes two quotes and an apostrophe. A text that already holds apostrophe runs therefore
// does not come back as it was.
TEST(QuoteEscaping, RewritesQuotesAndApostropheRuns) {
  const struct {
    std::u16string text;
    std::u16string escaped;
    std::u16string unescaped;  // UnescapeQuotes(text)
  } cases[] = {
      {u"", u"", u""},
      {u"〒", u"〒", u"〒"},
      {u"a\"b", u"a'b", u"a\"b"},
      {u"\"'(,)", u"''(,)", u"\"'(,)"},
      {u"''(,)", u"''(,)", u"\"'(,)"},
      {u"'", u"'", u"'"},
      {u"a'b'c", u"a'b'c", u"a'b'c"},
      {u"'''", u"'''", u"\"\"'"},
      {u"''''x''", u"''''x''", u"\"\"\"'x\"'"},
      {u"\"\"", u"''", u"\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(EscapeQuotes(c.text), c.escaped);
    // UnescapeQuotes is applied to the raw text, not to the escaped one, so each row checks both
    // directions on the same input.
    EXPECT_EQ(UnescapeQuotes(c.text), c.unescaped);
  }
}

// With no file the reader shows exactly one message, plays no cue and leaves the record equal to
// the defaults. boundaryChars holds the unescaped default, with its leading double quote.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndOneMessageWithoutCue) {
  testing::FakeUserPort port;
  const Settings s = Read(port);
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.asked[0].text, u"データを初期化します");
  EXPECT_EQ(port.asked[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(port.asked[0].icon, MsgIcon::None);
  EXPECT_EQ(port.asked[0].title, u"Kirimo");
  EXPECT_TRUE(port.played.empty());
  EXPECT_EQ(s, Defaults());
  EXPECT_EQ(s.mainHeight, kHeight);
  EXPECT_EQ(s.mainWidth, kWidth);
  EXPECT_EQ(s.dictionaryDir, paths_.programDir);
  EXPECT_EQ(s.boundaryChars, u"\"'(,)");
  EXPECT_FALSE(fs::exists(IniPath()));  // reading never writes
}

// Writing the defaults must give DefaultFile exactly and leave no KIRIMO.INI.tmp behind. Reading
// that file back must show no message.
TEST_F(SettingsFile, DefaultsAreWrittenByteExact) {
  ASSERT_TRUE(WriteSettings(Defaults(), paths_));
  EXPECT_EQ(ReadIni(), DefaultFile(dir_.string() + "/"));
  EXPECT_FALSE(fs::exists(dir_ / "KIRIMO.INI.tmp"));
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), Defaults());
  EXPECT_TRUE(port.messages.empty());
}

// Every field gets a non-default value, and the window position takes both ends of the int16_t
// range. The texts include non-ASCII characters, a comma inside a directory, a tab among the
// boundary characters and an empty header, so a lost or swapped field shows in the comparison.
TEST_F(SettingsFile, EveryFieldSurvivesTheRoundTrip) {
  Settings s = Defaults();
  s.soundEnabled = false;
  s.mainTop = -32768;
  s.mainLeft = 32767;
  s.mainHeight = 1;
  s.mainWidth = 0;
  s.mainWindowState = 2;
  s.dictionaryDir = u"/home/山田/辞書 フォルダ/";
  s.documentDir = u"/home/山田/文書,CSV/";
  s.boundaryChars = u"、,;|\t";
  s.confirmEach = false;
  s.replaceExisting = false;
  s.targetHeader = u"";
  s.targetFooter = u"  ";
  s.writeLog = false;
  s.insertBeforeAddress = false;
  s.codeHeader = u"〒 ";
  s.codeFooter = u"　";
  s.hyphenAfterThird = false;
  s.fullWidthDigits = true;
  s.sevenDigitCode = false;
  s.checkStart = 12;
  s.checkEnd = 40;
  ASSERT_TRUE(WriteSettings(s, paths_));
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), s);
  EXPECT_TRUE(port.messages.empty());
  EXPECT_TRUE(port.played.empty());
}

// Directories thousands of characters long, one of wide and one of narrow characters, must come
// back whole with no message.
TEST_F(SettingsFile, LongDirectoriesAcrossReadChunksSurvive) {
  Settings s = Defaults();
  s.dictionaryDir = u"/" + std::u16string(3000, u'長') + u"/";
  s.documentDir = u"/" + std::u16string(4000, u'd') + u"/";
  ASSERT_TRUE(WriteSettings(s, paths_));
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), s);
  EXPECT_TRUE(port.messages.empty());
}

// Only what the escaping can tell apart survives. a"b is written a'b and reads back a'b. ''' is
// written unchanged and reads back as two quotes and an apostrophe, while "' is written '' and
// reads back as it was.
TEST_F(SettingsFile, QuotesInFreeTextsComeBackAsTheEscapingAllows) {
  Settings s = Defaults();
  s.codeHeader = u"a\"b";
  s.targetFooter = u"'''";
  s.targetHeader = u"\"'";
  ASSERT_TRUE(WriteSettings(s, paths_));
  const std::string file = ReadIni();
  // Each find is framed by the line ends of the neighbouring lines, so it matches a whole written
  // line.
  EXPECT_NE(file.find("\r\n\"a'b\"\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\n\"'''\"\r\n"), std::string::npos);
  testing::FakeUserPort port;
  const Settings back = Read(port);
  EXPECT_EQ(back.codeHeader, u"a'b");
  EXPECT_EQ(back.targetFooter, u"\"\"'");
  EXPECT_EQ(back.targetHeader, u"\"'");
  EXPECT_TRUE(port.messages.empty());
}

TEST_F(SettingsFile, HandEditedFormsThatStillRead) {
  // paths_.programDir already ends in a slash, so this equals the file the defaults write.
  const std::string base = DefaultFile(ToUtf8(paths_.programDir));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"LF line ends", [&] {
         // Every CR is dropped, which leaves LF-only line ends.
         std::string f;
         for (char c : base)
           if (c != '\r') f += c;
         return f;
       }()},
      {"last line without its line end", base.substr(0, base.size() - 2)},
      {"lines after the 22nd", base + "junk\r\n\x80\x80\r\n" + std::string(100000, 'x')},
      {"spaces around numbers", "   1   " + base.substr(2)},
      {"text outside the quotes", [&] {
         std::string f = base;
         const std::size_t p = f.find("\"''(,)\"");
         f.replace(p, 7, "  \"''(,)\" trailing \"x\"");
         return f;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.file);
    testing::FakeUserPort port;
    // Every variant must read as the defaults without any message.
    EXPECT_EQ(Read(port), Defaults());
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST_F(SettingsFile, TheRefinementLineIsReadAsOnWhereAFileDoesNotHaveIt) {
  std::string older = DefaultFile(ToUtf8(paths_.programDir));
  older.resize(older.size() - std::string("-1\r\n 0\r\n 0\r\n 0\r\n").size());  // the 22 lines of earlier files
  const struct {
    const char* name;
    std::string file;
    std::int16_t refine;
  } cases[] = {
      {"no 23rd line", older, -1},
      {"switched off", older + " 0\r\n", 0},
      {"switched on", older + "-1\r\n", -1},
      {"something else there", older + "\"x\"\r\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.file);
    testing::FakeUserPort port;
    const Settings s = Read(port);
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(s.refineLookup, c.refine != 0);
    EXPECT_EQ(s.checkEnd, -1);
  }
  Settings off = Defaults();
  off.refineLookup = false;
  ASSERT_TRUE(WriteSettings(off, paths_));
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), off);
}

// The 25th and 26th lines: the code into its own column, offices' own codes. Files without them
// read as the way before (around the address, no office codes).
TEST_F(SettingsFile, TheColumnAndOfficeLinesReadAsOffWhereAFileDoesNotHaveThem) {
  std::string older = DefaultFile(ToUtf8(paths_.programDir));
  older.resize(older.size() - std::string(" 0\r\n 0\r\n").size());  // the 24 lines of earlier files
  const struct {
    const char* name;
    std::string file;
    bool column, offices;
  } cases[] = {
      {"neither line", older, false, false},
      {"column only", older + "-1\r\n", true, false},
      {"both on", older + "-1\r\n-1\r\n", true, true},
      {"offices only", older + " 0\r\n-1\r\n", false, true},
      {"unreadable", older + "\"x\"\r\n\"y\"\r\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.file);
    testing::FakeUserPort port;
    const Settings s = Read(port);
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(s.codeInColumn, c.column);
    EXPECT_EQ(s.useOfficeCodes, c.offices);
  }
  Settings written = Defaults();
  written.codeInColumn = true;
  written.useOfficeCodes = true;
  ASSERT_TRUE(WriteSettings(written, paths_));
  EXPECT_TRUE(ReadIni().ends_with(" 0\r\n-1\r\n-1\r\n"));
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), written);
}

// The 24th line: how lists of candidates are answered without confirmation. Files written
// before it existed, and values it never holds, read as "ask", without a message.
TEST_F(SettingsFile, TheCandidateLineReadsAsAskWhereAFileDoesNotHaveIt) {
  std::string older = DefaultFile(ToUtf8(paths_.programDir));
  older.resize(older.size() - std::string(" 0\r\n 0\r\n 0\r\n").size());  // the 23 lines of earlier files
  const struct {
    const char* name;
    std::string file;
    CandidateRule rule;
  } cases[] = {
      {"no 24th line", older, CandidateRule::Ask},
      {"ask", older + " 0\r\n", CandidateRule::Ask},
      {"first", older + " 1\r\n", CandidateRule::First},
      {"skip", older + " 2\r\n", CandidateRule::Skip},
      {"out of range", older + " 3\r\n", CandidateRule::Ask},
      {"negative", older + "-1\r\n", CandidateRule::Ask},
      {"text", older + "\"skip\"\r\n", CandidateRule::Ask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.file);
    testing::FakeUserPort port;
    const Settings s = Read(port);
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(s.candidatesWithoutConfirm, c.rule);
    EXPECT_TRUE(s.refineLookup);
  }
  for (const CandidateRule rule : {CandidateRule::First, CandidateRule::Skip}) {
    Settings written = Defaults();
    written.candidatesWithoutConfirm = rule;
    ASSERT_TRUE(WriteSettings(written, paths_));
    EXPECT_TRUE(ReadIni().ends_with("-1\r\n " + std::to_string(static_cast<int>(rule)) + "\r\n 0\r\n 0\r\n"));
    testing::FakeUserPort port;
    EXPECT_EQ(Read(port), written);
  }
}

// A file that is mostly a settings file keeps every field that reads, and names the others; a
// file that is mostly not one starts over from the defaults. Either way one message, and the
// cue only where the settings then standing say the sound is on.
TEST_F(SettingsFile, UnreadableFieldsAreNamedAndTakeTheirDefaultAlone) {
  const std::string base = DefaultFile(ToUtf8(paths_.programDir));
  const auto replaceLine = [&](int line, const std::string& text) {
    std::string f = base;
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = f.find("\r\n", start) + 2;
    f.replace(start, f.find("\r\n", start) - start, text);
    return f;
  };
  const auto firstLines = [&](int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) end = base.find("\r\n", end) + 2;
    return base.substr(0, end);
  };
  const struct {
    const char* name;
    std::string file;
    bool cue;
    int line = 0;  // the one line named; 0: the whole file starts over
  } cases[] = {
      {"empty file", "", false},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), false},
      {"21 lines", firstLines(21), true, 22},
      {"one line", firstLines(1), true},
      {"21 lines after a 0", replaceLine(1, " 0").substr(0, firstLines(21).size()), false, 22},
      {"number above 32767", replaceLine(4, " 32768"), true, 4},
      {"number below -32768", replaceLine(2, "-32769"), true, 2},
      {"first line out of range", replaceLine(1, " 40000"), true, 1},
      // Any number but 0 turns the sound on.
      {"first line 2, later line bad", replaceLine(1, " 2").substr(0, firstLines(5).size()), true},
      {"first line -1, later line bad", replaceLine(1, "-1").substr(0, firstLines(5).size()), true},
      {"number with a fraction", replaceLine(21, " 1.5"), true, 21},
      {"empty number line", replaceLine(6, ""), true, 6},
      {"text in a number line", replaceLine(10, "\"-1\""), true, 10},
      {"huge number", replaceLine(3, std::string(40, '9')), true, 3},
      {"text line without quotes", replaceLine(7, "/tmp/"), true, 7},
      {"text line with one quote", replaceLine(12, "\"\x81\xA7"), true, 12},
      {"bytes that are not code page 932", replaceLine(13, "\"\x80\""), true, 13},
      {"a NUL inside a text", replaceLine(8, std::string("\"/tmp\0/\"", 8)), true, 8},
      {"line beyond any field's length", replaceLine(7, "\"" + std::string(20000, 'a') + "\""), true, 7},
      {"many megabytes in one line", std::string(" 1\r\n") + std::string(24 << 20, 'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.file);
    testing::FakeUserPort port;
    std::vector<std::u16string> playedBeforeMessage;
    // onMessage runs while the message is shown, so the copy holds only the cues played before it;
    // a cue played afterwards would not count.
    port.onMessage = [&](const testing::AskedMessage&) { playedBeforeMessage = port.played; };
    Settings expected = Defaults();
    if (c.name == std::string("21 lines after a 0")) expected.soundEnabled = false;
    EXPECT_EQ(Read(port), expected);
    ASSERT_EQ(port.messages.size(), 1u);
    // A line of 0 in the table means the file was judged not a settings file at all, so the
    // start-over message is expected.
    if (c.line == 0) {
      EXPECT_EQ(port.asked[0].text, u"データを初期化します");
    } else {
      const std::string text = ToUtf8(port.asked[0].text);
      // Each named line appears after a CRLF as its number followed by the line marker, so a file
      // that stops after 21 lines is reported with 22 in that place.
      const std::string named = "\r\n" + std::to_string(c.line) + "行目 ";
      EXPECT_NE(text.find(named), std::string::npos) << text;
      // find and rfind agree only when the marker occurs once.
      EXPECT_EQ(text.find("行目 "), text.rfind("行目 ")) << text;  // that line only
    }
    if (c.cue) {
      // The cue is CANT.WAV, played once and before the message.
      EXPECT_EQ(playedBeforeMessage, std::vector<std::u16string>{u"CANT.WAV"});
    } else {
      // Where no cue is expected, none is played at all, before or after the message.
      EXPECT_TRUE(port.played.empty());
    }
  }
}

// A field over the 8 KB limit takes its default alone, and every other field, including the file's
// non-default ones, keeps its value.
TEST_F(SettingsFile, OneOverlongFieldLeavesEveryOtherFieldAsItWas) {
  Settings mine = Defaults();
  mine.soundEnabled = false;
  mine.mainTop = 300;
  mine.documentDir = u"/home/user/lists/";
  mine.codeHeader = u"TEL";
  mine.checkEnd = 40;
  // Starting from a formatted custom record rather than DefaultFile shows that the kept fields
  // come from the file, not from the defaults.
  std::string file = FormatSettingsFile(mine);
  // A header of 100 KB where TargetHeader (line 12) stands.
  std::size_t start = 0;
  for (int i = 1; i < 12; ++i) start = file.find("\r\n", start) + 2;
  // The replacement is 102400 bytes of text between quotes.
  file.replace(start, file.find("\r\n", start) - start, "\"" + std::string(100 * 1024, 'h') + "\"");
  WriteIni(file);
  testing::FakeUserPort port;
  Settings expected = mine;
  expected.targetHeader = Defaults().targetHeader;
  EXPECT_EQ(Read(port), expected);
  ASSERT_EQ(port.messages.size(), 1u);
  const std::string text = ToUtf8(port.asked[0].text);
  // The message names the line, the field and the limit.
  EXPECT_NE(text.find("12行目 TargetHeader：8 KB を超えています"), std::string::npos) << text;
  EXPECT_TRUE(port.played.empty());  // the file says the sound is off
}

TEST_F(SettingsFile, DirectoryInPlaceOfTheFileCountsAsMissing) {
  // A directory at the KIRIMO.INI path is treated like no file: the defaults and the one
  // start-over message.
  fs::create_directory(IniPath());
  testing::FakeUserPort port;
  EXPECT_EQ(Read(port), Defaults());
  EXPECT_EQ(port.messages.size(), 1u);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileAndReportsFalse) {
  WriteIni("old contents\r\n");
  // A file-size limit fails the write half-way, as a full disk would, even for root.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 100 bytes is less than the default file, which holds the directory path twice among its 26
  // lines.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteSettings(Defaults(), paths_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadIni(), "old contents\r\n");
  // One entry means only KIRIMO.INI is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary file left
}

// A symbolic link named KIRIMO.INI.tmp that points elsewhere must not be written through. The
// settings file gets the defaults and is a regular file rather than the link, and the link's
// target keeps its bytes.
TEST_F(SettingsFile, ALinkAtAFormerTemporaryNameIsNeverFollowed) {
  // Another user's trap where the settings were once written first.
  WriteIni("old contents\r\n");
  const fs::path victim = dir_ / "victim";
  { std::ofstream(victim, std::ios::binary) << "keep"; }
  fs::create_symlink(victim, dir_ / "KIRIMO.INI.tmp");
  ASSERT_TRUE(WriteSettings(Defaults(), paths_));
  EXPECT_EQ(ReadIni(), DefaultFile(ToUtf8(paths_.programDir)));
  EXPECT_FALSE(fs::is_symlink(IniPath()));
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(SettingsFile, MissingDirectoryWritesNothing) {
  const ProgramPaths elsewhere = PortablePaths(FromUtf8((dir_ / "gone").string()));
  // A program directory that does not exist makes WriteSettings return false without creating the
  // directory.
  EXPECT_FALSE(WriteSettings(Defaults(), elsewhere));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(SettingsFile, WriteReplacesAnExistingFile) {
  // The 5000-byte old file is longer than the new one, so any tail left behind would show in the
  // comparison.
  WriteIni(std::string(5000, 'z'));
  ASSERT_TRUE(WriteSettings(Defaults(), paths_));
  EXPECT_EQ(ReadIni(), DefaultFile(ToUtf8(paths_.programDir)));
}

// A text code page 932 cannot hold is no longer written as "?": the file turns UTF-8.
TEST(SettingsText, TextsCodePage932CannotHoldMakeTheFileUtf8) {
  Settings s;
  s.codeHeader = u"한";
  const std::string file = FormatSettingsFile(s);
  // EF BB BF is the UTF-8 byte order mark, which marks the whole file as UTF-8.
  EXPECT_TRUE(file.starts_with("\xEF\xBB\xBF"));
  EXPECT_NE(file.find("\"한\""), std::string::npos);
  EXPECT_EQ(file.find("\"?\""), std::string::npos);
}

}  // namespace
}  // namespace kirimo
