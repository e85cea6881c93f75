// The conversion log: its name, its records and the file a run writes.

#include "conversion/conversion_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "conversion/conversion_run.h"
#include "test_support.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("kirimo-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::u16string Dir() const { return FromPath(path_) + u"/"; }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

TEST(ConversionLog, PathIsDocumentDirPlusBaseName) {
  EXPECT_EQ(LogPathFor(u"/data/", u"/data/ADDR.CSV"), u"/data/ADDR.LOG");
  EXPECT_EQ(LogPathFor(u"/data/", u"/data/ADDRESS"), u"/data/ADDRESS.LOG");
  // Only the last extension goes, so that list.2024.csv never writes over list.LOG.
  EXPECT_EQ(LogPathFor(u"/data/", u"/data/ADDR.2.CSV"), u"/data/ADDR.2.LOG");
  EXPECT_EQ(LogPathFor(u"/data/", u"/data/.hidden"), u"/data/.LOG");
  EXPECT_EQ(LogPathFor(u"/data/", u""), u"/data/.LOG");
}

TEST(ConversionLog, RecordLayout) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 3;
  when.tm_sec = 9;
  EXPECT_EQ(LogHeader(u"/data/ADDR.CSV", when), u"[/data/ADDR.CSV]（01-05-2026 07:03:09)");
  // Line 1: four spaces; ten full-width characters: ten spaces after them.
  EXPECT_EQ(LogConvertedRecord(1, u"一二三四五六七八九十", u"〒100-0005 ", false),
            u"    1行目：一二三四五六七八九十          →〒100-0005 ");
  EXPECT_EQ(LogConvertedRecord(12345, u"ab", u"X", true),
            u"12345行目：ab                            →X（置換）");
  EXPECT_EQ(LogSkippedRecord(7, u"川口市", u"〒333-0866 "),
            u"    7行目：川口市                        →変換せず（〒333-0866 ）");
}

// Lines 3, 5 and 10 converted, line 7 skipped, in a run of 12 lines.
TEST(ConversionLog, FileWrittenByARunByteForByte) {
  for (DocumentEncoding encoding : {DocumentEncoding::Cp932, DocumentEncoding::Utf8}) {
    TempDir dir;
    const AddressIndex index = testing::SmallIndex();
    Settings settings = testing::DefaultSettings();
    settings.WriteLog = -1;
    settings.DocumentDir = dir.Dir();
    AppState state;
    state.DocumentPath = dir.Dir() + u"ADDR.CSV";
    const std::u16string address[13] = {u"",          u"山田",     u"佐藤",       u"千代田区丸の内１", u"鈴木",
                                        u"川口市芝中田２", u"高橋",     u"千代田区大手町１", u"田中",   u"伊藤",
                                        u"札幌市中央区北一条西５", u"渡辺", u"山本"};
    for (int n = 1; n <= 12; ++n) {
      state.SourceText += address[n];
      if (n < 12) state.SourceText += u"\r\n";
    }
    testing::ScriptedConversionPort port(state);
    port.decisions = {testing::ScriptedConversionPort::kConvert, testing::ScriptedConversionPort::kConvert,
                      testing::ScriptedConversionPort::kSkip, testing::ScriptedConversionPort::kConvert};
    RichTextModel doc;
    RunOptions options;
    options.logEncoding = encoding;
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 13;
    when.tm_hour = 21;
    when.tm_min = 5;
    when.tm_sec = 0;
    options.logTime = when;
    RunConversion(settings, state, index, doc, port, options);

    EXPECT_EQ(state.LogPath, dir.Dir() + u"ADDR.LOG");
    const std::u16string expected = u"[" + state.DocumentPath + u"]（12-13-2026 21:05:00)\r\n"
                                    u"\r\n"
                                    u"    3行目：千代田区丸の内                →〒100-0005 \r\n"
                                    u"    5行目：川口市芝中田                  →〒333-0866 \r\n"
                                    u"\r\n"
                                    u"    7行目：千代田区大手町                →変換せず（〒100-0004 ）\r\n"
                                    u"   10行目：札幌市中央区北一条西          →〒060-0001 \r\n"
                                    u"\r\n"
                                    u"\r\n"
                                    u"*** 完了 ***\r\n";
    const std::string bytes = ReadBytes(ToPath(state.LogPath));
    EXPECT_EQ(bytes, encoding == DocumentEncoding::Cp932 ? ToCp932(expected) : ToUtf8(expected));
    if (encoding == DocumentEncoding::Cp932) {
      // "行目" in code page 932, not UTF-8.
      EXPECT_NE(bytes.find("\x8d\x73\x96\xda"), std::string::npos);
    }
  }
}

TEST(ConversionLog, AbortedRunKeepsItsRecordsAndASecondRunOverwrites) {
  TempDir dir;
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.WriteLog = -1;
  settings.DocumentDir = dir.Dir();
  AppState state;
  state.DocumentPath = dir.Dir() + u"LIST.TXT";
  state.SourceText = u"千代田区丸の内１\r\n川口市芝中田２";
  testing::ScriptedConversionPort port(state);
  port.decisions = {testing::ScriptedConversionPort::kConvert, testing::ScriptedConversionPort::kAbort};
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  const std::u16string log = FromCp932(ReadBytes(ToPath(state.LogPath)));
  EXPECT_NE(log.find(u"    1行目：千代田区丸の内"), std::u16string::npos);
  EXPECT_EQ(log.substr(log.size() - 16), u"\r\n\r\n--- 中断 ---\r\n");

  state.AbortRequested = false;
  state.SourceText = u"山田";
  RunConversion(settings, state, index, doc, port);
  const std::u16string second = FromCp932(ReadBytes(ToPath(state.LogPath)));
  EXPECT_EQ(second.find(u"行目"), std::u16string::npos);
  EXPECT_NE(second.find(u"*** 完了 ***"), std::u16string::npos);
}

TEST(ConversionLog, WriteLogOffLeavesLogPathAndWritesNothing) {
  TempDir dir;
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.ConfirmEach = 0;
  settings.DocumentDir = dir.Dir();
  AppState state;
  state.DocumentPath = dir.Dir() + u"LIST.TXT";
  state.LogPath = u"/earlier/run.LOG";
  state.SourceText = u"千代田区丸の内１";
  testing::ScriptedConversionPort port(state);
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  EXPECT_EQ(state.LogPath, u"/earlier/run.LOG");
  EXPECT_FALSE(fs::exists(ToPath(dir.Dir() + u"LIST.LOG")));
}

TEST(ConversionLog, ADocumentNamedLikeItsLogIsNeverOverwritten) {
  TempDir dir;
  const std::u16string documentPath = dir.Dir() + u"ADDR.LOG";
  const std::string original = ToCp932(u"千代田区丸の内１\r\n");
  std::ofstream(ToPath(documentPath), std::ios::binary) << original;
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.ConfirmEach = 0;
  settings.WriteLog = -1;
  settings.DocumentDir = dir.Dir();
  AppState state;
  state.DocumentPath = documentPath;
  state.LogPath = u"/earlier/run.LOG";
  state.SourceText = u"千代田区丸の内１";
  testing::ScriptedConversionPort port(state);
  RichTextModel doc;
  const RunResult result = RunConversion(settings, state, index, doc, port);
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.converted, 1);
  EXPECT_EQ(ReadBytes(ToPath(documentPath)), original);
  EXPECT_EQ(state.LogPath, u"/earlier/run.LOG");  // so "ログ削除" cannot delete the document
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_NE(port.messages[0].find(documentPath), std::u16string::npos);
}

TEST(ConversionLog, ALogThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn) {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.ConfirmEach = 0;
  settings.WriteLog = -1;
  settings.DocumentDir = u"/nonexistent-kirimo-dir/";
  AppState state;
  state.DocumentPath = u"/nonexistent-kirimo-dir/LIST.TXT";
  state.SourceText = u"千代田区丸の内１\r\n川口市芝中田２";
  testing::ScriptedConversionPort port(state);
  RichTextModel doc;
  const RunResult result = RunConversion(settings, state, index, doc, port);
  EXPECT_TRUE(result.completed);
  EXPECT_TRUE(result.logFailed);
  EXPECT_EQ(result.converted, 2);
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_NE(port.messages[0].find(u"/nonexistent-kirimo-dir/LIST.LOG"), std::u16string::npos);
  EXPECT_EQ(port.messages[1], kConversionDone);
}

}  // namespace
}  // namespace kirimo
