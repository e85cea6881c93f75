// The conversion log: its name, its records and the file a run writes.

#include "conversion/conversion_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "conversion/conversion_run.h"
#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CRLF and the encoded bytes exactly as written.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each instance makes its own directory, named from the process id and a per-process counter, and
// removes it with everything inside when destroyed.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("kirimo-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // The trailing slash lets tests append file names directly, the form documentDir takes.
  std::u16string Dir() const { return FromPath(path_) + u"/"; }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

// The log goes to documentDir under the document's base name with its last extension swapped for
// .LOG. A name that is all extension, or no name at all, leaves just .LOG.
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
  // The header puts the month before the day and the year last, each part and the 24-hour time
  // padded to two digits.
  EXPECT_EQ(LogHeader(u"/data/ADDR.CSV", when), u"[/data/ADDR.CSV]（01-05-2026 07:03:09)");
  // Line 1: four spaces; ten full-width characters: ten spaces after them.
  EXPECT_EQ(LogConvertedRecord(1, u"一二三四五六七八九十", u"〒100-0005 ", false),
            u"    1行目：一二三四五六七八九十          →〒100-0005 ");
  // A five-digit line number fills the width with no leading space, and the replace flag adds its
  // marker after the code.
  EXPECT_EQ(LogConvertedRecord(12345, u"ab", u"X", true),
            u"12345行目：ab                            →X（置換）");
  EXPECT_EQ(LogSkippedRecord(7, u"川口市", u"〒333-0866 "),
            u"    7行目：川口市                        →変換せず（〒333-0866 ）");
  // Lines left without a code where several entries fit: the reason in place of the code.
  EXPECT_EQ(LogUnansweredRecord(8, u"府中市多磨町", false),
            u"    8行目：府中市多磨町" + std::u16string(18, u' ') + u"→変換せず（候補複数）");
  // The flag chooses which of the two reasons stands in place of the code.
  EXPECT_EQ(LogUnansweredRecord(10, u"府中市", true),
            u"   10行目：府中市" + std::u16string(24, u' ') + u"→変換せず（取消）");
}

// Lines 3, 5 and 10 converted, line 7 skipped, in a run of 12 lines.
TEST(ConversionLog, FileWrittenByARunByteForByte) {
  // The same run is made once for each log encoding; only the bytes on disk may differ.
  for (DocumentEncoding encoding : {DocumentEncoding::Cp932, DocumentEncoding::Utf8}) {
    TempDir dir;
    const AddressIndex index = testing::SmallIndex();
    Settings settings = testing::DefaultSettings();
    settings.writeLog = true;
    settings.documentDir = dir.Dir();
    testing::DocumentRun run;
    run.documentPath = dir.Dir() + u"ADDR.CSV";
    // Index 0 is empty so that address[n] is line n.
    const std::u16string address[13] = {u"",          u"山田",     u"佐藤",       u"千代田区丸の内１", u"鈴木",
                                        u"川口市芝中田２", u"高橋",     u"千代田区大手町１", u"田中",   u"伊藤",
                                        u"札幌市中央区北一条西５", u"渡辺", u"山本"};
    for (int n = 1; n <= 12; ++n) {
      run.source += address[n];
      if (n < 12) run.source += u"\r\n";
    }
    CancellationToken cancel;
    testing::RecordingQuestions questions(&cancel);
    questions.decisions = {testing::RecordingQuestions::kConvert, testing::RecordingQuestions::kConvert,
                           testing::RecordingQuestions::kSkip, testing::RecordingQuestions::kConvert};
    RichTextModel doc;
    run.logEncoding = encoding;
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 13;
    when.tm_hour = 21;
    when.tm_min = 5;
    when.tm_sec = 0;
    // A fixed time makes the header line predictable.
    run.logTime = when;
    const std::u16string logPath = testing::RunInDocument(settings, index, doc, questions, cancel, run).log.path;

    EXPECT_EQ(logPath, dir.Dir() + u"ADDR.LOG");
    // The records show each address as matched, without the house number that followed it on the
    // line.
    const std::u16string expected = u"[" + run.documentPath + u"]（12-13-2026 21:05:00)\r\n"
                                    u"\r\n"
                                    u"    3行目：千代田区丸の内                →〒100-0005 \r\n"
                                    u"    5行目：川口市芝中田                  →〒333-0866 \r\n"
                                    u"\r\n"
                                    u"    7行目：千代田区大手町                →変換せず（〒100-0004 ）\r\n"
                                    u"   10行目：札幌市中央区北一条西          →〒060-0001 \r\n"
                                    u"\r\n"
                                    u"\r\n"
                                    u"*** 完了 ***\r\n";
    const std::string bytes = ReadBytes(ToPath(logPath));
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
  settings.writeLog = true;
  settings.documentDir = dir.Dir();
  testing::DocumentRun run;
  run.documentPath = dir.Dir() + u"LIST.TXT";
  run.source = u"千代田区丸の内１\r\n川口市芝中田２";
  CancellationToken cancel;
  testing::RecordingQuestions questions(&cancel);
  questions.decisions = {testing::RecordingQuestions::kConvert, testing::RecordingQuestions::kAbort};
  RichTextModel doc;
  const std::u16string logPath = testing::RunInDocument(settings, index, doc, questions, cancel, run).log.path;
  const std::u16string log = FromCp932(ReadBytes(ToPath(logPath)));
  EXPECT_NE(log.find(u"    1行目：千代田区丸の内"), std::u16string::npos);
  // The last 16 characters are two line ends and the abort marker line, which closes the file in
  // place of the done marker.
  EXPECT_EQ(log.substr(log.size() - 16), u"\r\n\r\n--- 中断 ---\r\n");

  // Reset clears the abort so that the second run is not cancelled from its start.
  cancel.Reset();
  run.source = u"山田";
  testing::RunInDocument(settings, index, doc, questions, cancel, run);
  const std::u16string second = FromCp932(ReadBytes(ToPath(logPath)));
  // A line without an address writes no record, and none of the first run's records remain, so the
  // log was written over rather than added to.
  EXPECT_EQ(second.find(u"行目"), std::u16string::npos);
  EXPECT_NE(second.find(u"*** 完了 ***"), std::u16string::npos);
}

// With writeLog left at its default and no per-line questions, the run reports an empty log path
// and creates no file.
TEST(ConversionLog, WriteLogOffLeavesLogPathAndWritesNothing) {
  TempDir dir;
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  settings.documentDir = dir.Dir();
  testing::DocumentRun run;
  run.documentPath = dir.Dir() + u"LIST.TXT";
  run.source = u"千代田区丸の内１";
  CancellationToken cancel;
  testing::RecordingQuestions questions(&cancel);
  RichTextModel doc;
  // No path: the window keeps the path of the earlier log.
  EXPECT_EQ(testing::RunInDocument(settings, index, doc, questions, cancel, run).log.path, u"");
  EXPECT_FALSE(fs::exists(ToPath(dir.Dir() + u"LIST.LOG")));
}

// The document itself is named ADDR.LOG, the path LogPathFor gives for it, so the log cannot be
// written. The run still converts, the document's bytes on disk stay as they were, and the first
// report names the document.
TEST(ConversionLog, ADocumentNamedLikeItsLogIsNeverOverwritten) {
  TempDir dir;
  const std::u16string documentPath = dir.Dir() + u"ADDR.LOG";
  const std::string original = ToCp932(u"千代田区丸の内１\r\n");
  std::ofstream(ToPath(documentPath), std::ios::binary) << original;
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  settings.writeLog = true;
  settings.documentDir = dir.Dir();
  testing::DocumentRun run;
  run.documentPath = documentPath;
  run.source = u"千代田区丸の内１";
  CancellationToken cancel;
  testing::RecordingQuestions questions(&cancel);
  RichTextModel doc;
  const testing::DocumentRunResult out = testing::RunInDocument(settings, index, doc, questions, cancel, run);
  EXPECT_TRUE(out.result.completed);
  EXPECT_EQ(out.result.converted, 1);
  EXPECT_EQ(ReadBytes(ToPath(documentPath)), original);
  EXPECT_TRUE(out.log.failed);
  EXPECT_EQ(out.log.path, u"");  // the earlier log path stays, so "ログ削除" cannot delete the document
  ASSERT_EQ(questions.told.size(), 2u);
  EXPECT_NE(questions.told[0].find(documentPath), std::u16string::npos);
}

// A log directory that does not exist fails the log once. Both lines are still converted, and the
// only other report is the completion message.
TEST(ConversionLog, ALogThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn) {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  settings.writeLog = true;
  settings.documentDir = u"/nonexistent-kirimo-dir/";
  testing::DocumentRun run;
  run.documentPath = u"/nonexistent-kirimo-dir/LIST.TXT";
  run.source = u"千代田区丸の内１\r\n川口市芝中田２";
  CancellationToken cancel;
  testing::RecordingQuestions questions(&cancel);
  RichTextModel doc;
  const testing::DocumentRunResult out = testing::RunInDocument(settings, index, doc, questions, cancel, run);
  EXPECT_TRUE(out.result.completed);
  EXPECT_TRUE(out.log.failed);
  EXPECT_EQ(out.result.converted, 2);
  ASSERT_EQ(questions.told.size(), 2u);
  EXPECT_NE(questions.told[0].find(u"/nonexistent-kirimo-dir/LIST.LOG"), std::u16string::npos);
  EXPECT_TRUE(questions.told[1].starts_with(kConversionDone));
}

}  // namespace
}  // namespace kirimo
