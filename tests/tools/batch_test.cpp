// kirimo-cli lookup and convert on the sample dictionary, against expected output files.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "app/settings_store.h"
#include "cli.h"
#include "conversion/code_column.h"
#include "conversion/code_text.h"
#include "conversion/conversion_run.h"
#include "conversion/conversion_start.h"
#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "document/document_file.h"
#include "document_pieces.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "progress.h"
#include "recording_questions.h"
#include "text/text.h"

namespace kirimo {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(KIRIMO_TEST_FIXTURES) / "cli" / name;
}

struct CliRun {
  int code;
  std::string out, err;
};

CliRun Cli(std::vector<std::string> args, const std::string& stdinBytes = {}) {
  std::ostringstream out, err;
  std::istringstream in(stdinBytes);
  CliContext context;
  context.in = &in;
  const int code = RunCli(args, out, err, context);
  return {code, out.str(), err.str()};
}

std::vector<std::string> Files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sample dictionary with its indexes built, as `build-dictionary --index` makes it.
class BatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dictionary_ = new ScratchDir;
    CliRun made = Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", dictionary_->path().string(), "--index"});
    ASSERT_EQ(made.code, kExitOk) << made.err;
  }
  static void TearDownTestSuite() {
    delete dictionary_;
    dictionary_ = nullptr;
  }
  static std::string Dic() { return dictionary_->path().string(); }
  static std::string StoredBytes() { return ReadBytes(*dictionary_ / u"YUBINDIC.DAT"); }

  // A copy of a fixture in a scratch directory (the log is written beside the input).
  std::string Input(const std::string& name) {
    std::filesystem::copy_file(Fixture(name), work_.path() / name);
    return (work_.path() / name).string();
  }
  std::string InWork(const std::string& name) { return (work_.path() / name).string(); }

  static ScratchDir* dictionary_;
  ScratchDir work_;
};
ScratchDir* BatchTest::dictionary_ = nullptr;

TEST_F(BatchTest, LookupPrintsTheCandidatesOfEveryLine) {
  // The same lines in code page 932 with CR LF, as a list made on Windows has them.
  std::string windowsLines;
  for (char ch : ToCp932(FromUtf8(ReadBytes(Fixture("addresses.txt"))))) {
    if (ch == '\n') windowsLines += '\r';
    windowsLines += ch;
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinBytes;
    std::string expected;
  };
  const Case cases[] = {
      {"file", {"lookup", "--dictionary", Dic(), Fixture("addresses.txt").string()}, "",
       ReadBytes(Fixture("addresses.expected.txt"))},
      {"verbose", {"lookup", Fixture("addresses.txt").string(), "--verbose", "--no-refine", "--dictionary", Dic()},
       "", ReadBytes(Fixture("addresses.verbose.expected.txt"))},
      // Refined (the default), --verbose names the rule that settled the line before the
      // candidates; --no-refine gives the dictionary lookup's own list.
      {"verbose rule", {"lookup", "--verbose", "--dictionary", Dic()},
       "東京都　千代田区　永田町２丁目１\n千代田区丸の内１－１\n",
       "1\t1\t1000014\tspaces\t東京都\t千代田区永田町２丁目\t\n"
       "2\t1\t1000005\t-\t東京都\t千代田区丸の内\t次のビルを除く\n"},
      {"no refine", {"lookup", "--no-refine", "--dictionary", Dic()}, "東京都　千代田区　永田町２丁目１\n",
       "1\t6\t1000000,1000005,1000014,1000014,1000014,1000013\n"},
      // Code page 932 with CR LF on standard input reads as the same lines.
      {"cp932 stdin", {"lookup", "--dictionary", Dic()}, windowsLines,
       ReadBytes(Fixture("addresses.expected.txt"))},
      {"empty", {"lookup", "--dictionary", Dic(), Fixture("empty.txt").string()}, "", ""},
      {"no last line end", {"lookup", "--dictionary", Dic()}, "府中市宮町", "1\t1\t1830023\n"},
      // Addresses on the command line, one line each, in their order; standard input unread.
      {"addresses", {"lookup", "東京都千代田区永田町２丁目１", "--dictionary", Dic(), "府中市宮町", "存在しない住所"},
       "府中市宮町\n", "1\t1\t1000014\n2\t1\t1830023\n3\t0\t\n"},
      // A file named in Japanese is read as a file.
      {"file named in Japanese", {"lookup", "--dictionary", Dic(), InWork("住所.txt")}, "", "1\t1\t1830023\n"},
  };
  WriteBytes(work_.path() / "住所.txt", "府中市宮町\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliRun r = Cli(c.args, c.stdinBytes);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST_F(BatchTest, LookupGivesTheSameCandidatesAsTheLookupItself) {
  // The printed codes are those the refined lookup offers, in its order: the municipality's own
  // entry last.
  Dictionary dictionary;
  ASSERT_EQ(dictionary.OpenDictionaryReadOnly(FromPath(dictionary_->path()) + u"/"), u"");
  const AddressIndex index = LoadAddressIndex(dictionary);
  const LookupAnswer answer = LookupAddressRefined(index, u"府中市");
  ASSERT_EQ(answer.entries.size(), 3u);
  EXPECT_TRUE(answer.entries.back().IsAreaLevel());
  CliRun r = Cli({"lookup", "--dictionary", Dic()}, "府中市\n");
  std::string codes;
  for (const auto& e : answer.entries) {
    std::string code = std::to_string(e.code7);
    codes += (codes.empty() ? "" : ",") + std::string(7 - code.size(), '0') + code;
  }
  EXPECT_EQ(r.out, "1\t3\t" + codes + "\n");
}

struct ConvertCase {
  const char* input;
  std::vector<std::string> options;
  const char* expected;     // the converted document
  const char* expectedLog;  // the log without its header line; nullptr: no log
};

TEST_F(BatchTest, ConvertWritesTheExpectedDocumentAndLog) {
  const ConvertCase cases[] = {
      {"list_cp932.csv", {}, "list_cp932.skip.expected.csv", "list_cp932.skip.expected.log"},
      {"list_cp932.csv", {"--candidates", "first"}, "list_cp932.first.expected.csv", nullptr},
      {"list_utf8_bom.csv", {"--candidates", "skip"}, "list_utf8_bom.expected.csv", "list_utf8_bom.expected.log"},
      {"empty.txt", {}, "empty.txt", nullptr},
  };
  const std::string dictionaryBefore = StoredBytes();
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.options.empty() ? "" : " " + c.options[1]));
    ScratchDir work;
    std::filesystem::copy_file(Fixture(c.input), work.path() / c.input);
    const std::string input = (work.path() / c.input).string();
    const std::string output = (work.path() / "out").string();
    std::vector<std::string> args = {"convert", input, "-o", output, "--dictionary", Dic()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = Cli(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(ReadBytes(output), ReadBytes(Fixture(c.expected)));
    EXPECT_EQ(ReadBytes(input), ReadBytes(Fixture(c.input)));  // the input is only read

    // The log beside the input, named after it, in its encoding.
    const std::string base = std::filesystem::path(c.input).stem().string();
    const std::string log = ReadBytes(work.path() / (base + ".LOG"));
    if (c.expectedLog) {
      const std::string header = log.substr(0, log.find("\r\n"));
      const std::string bom = std::string(c.input).find("utf8") != std::string::npos ? "\xEF\xBB\xBF" : "";
      std::string start = bom + "[" + input + "]";
      if (bom.empty()) start = ToCp932(FromUtf8(start + "（"));
      EXPECT_EQ(header.substr(0, start.size()), start);
      EXPECT_EQ(log.substr(header.size() + 2), ReadBytes(Fixture(c.expectedLog)));
      EXPECT_NE(r.out.find("log: "), std::string::npos);
    }
  }
  // The dictionary was only read: no file renamed, added or changed (the prepared index is the
  // one its build left).
  EXPECT_EQ(Files(dictionary_->path()), (std::vector<std::string>{"YUBINDIC.DAT", "YUBINDIC.IDX"}));
  EXPECT_EQ(StoredBytes(), dictionaryBefore);
}

// A list large enough for many blocks, most of its bytes inside quoted cells that go on over
// line ends: with one thread and with several, the output the engine gives for the whole
// text at once, and the same log, report and lookups.
TEST_F(BatchTest, EveryNumberOfThreadsGivesTheOutputOfOne) {
  // A memo over many lines before the code column: a record cut inside it would lose its code.
  const char* addresses[] = {"東京都千代田区永田町２丁目１－２", "府中市宮町１－１", "札幌市中央区旭ケ丘５丁目",
                             "住所不明", "府中市１－２－３"};
  std::string list = "氏名,住所,メモ,郵便番号\r\n";
  for (int n = 0; list.size() < 300 * 1024; ++n) {
    list += "山田 太郎,";
    list += addresses[n % 5];
    list += ",\"裏口から";
    for (int k = 0; k < 10 + n % 7; ++k) list += "入って二つ目の角を右に、\"\"緑の\"\"扉,\r\n";
    list += "\",";
    list += n % 3 == 0 ? "100-0014" : "";
    list += "\r\n";
  }
  WriteBytes(work_.path() / "big.csv", ToCp932(FromUtf8(list)));
  WriteBytes(work_.path() / "big.txt", list.substr(0, list.size() - 2));  // no end after the last line

  Dictionary dictionary;
  ASSERT_EQ(dictionary.OpenDictionaryReadOnly(FromPath(dictionary_->path()) + u"/"), u"");
  const AddressIndex index = LoadAddressIndex(dictionary);
  struct Case {
    const char* input;
    std::vector<std::string> options;
    bool columns;
  };
  const Case cases[] = {
      {"big.csv", {"--candidates", "first"}, false},
      {"big.csv", {"--code-column", "--candidates", "first"}, true},
      {"big.txt", {"--existing", "replace"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.options[0]);
    // The engine over the whole text, as the window converts it.
    const std::string bytes = ReadBytes(work_.path() / c.input);
    const DocumentFormat format = DetectFormat(bytes);
    const std::u16string text = DecodeDocument(bytes, format.encoding);
    Settings settings = DefaultSettings(PortablePaths(FromPath(work_.path())), 0, 0);
    settings.confirmEach = false;
    settings.writeLog = false;
    settings.candidatesWithoutConfirm = c.columns || c.options[1] == "first" ? CandidateRule::First : CandidateRule::Skip;
    settings.replaceExisting = c.options[1] == "replace";
    testing::RecordingQuestions questions;
    questions.codeAnswers.assign(100000, false);
    const CancellationToken cancel;
    ConversionResult result;
    if (c.columns) {
      const LayoutFinding found = FindListLayout(FirstRecords(text, 200), index, settings, ColumnName{}, ColumnName{});
      ASSERT_EQ(found.issue, LayoutIssue::None);
      result = ConvertColumns(text, settings, index, found.layout, questions, cancel);
    } else {
      result = ConvertText(text, settings, index, questions, cancel);
    }
    RichTextModel document;
    document.SetText(text);
    PutConverted(document, 0, document.TextLength(), result);
    const std::string engine = EncodeDocument(document.Text(), format).bytes;
    EXPECT_NE(engine, bytes);

    std::string output[2], log[2], report[2];
    for (const int k : {0, 1}) {
      std::vector<std::string> args = {"convert", InWork(c.input), "-o", InWork("out"), "--dictionary", Dic(),
                                       "--threads", k == 0 ? "1" : "3"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      CliRun r = Cli(args);
      ASSERT_EQ(r.code, kExitOk) << r.err;
      output[k] = ReadBytes(work_.path() / "out");
      const std::string whole = ReadBytes(work_.path() / (std::filesystem::path(c.input).stem().string() + ".LOG"));
      log[k] = whole.substr(whole.find("\r\n"));  // after the header with its time
      report[k] = r.out;
    }
    EXPECT_TRUE(output[0] == engine);
    EXPECT_TRUE(output[1] == engine);
    EXPECT_EQ(log[0], log[1]);
    EXPECT_EQ(report[0], report[1]);
  }
  const CliRun one = Cli({"lookup", "--dictionary", Dic(), "--threads", "1", "--verbose", InWork("big.txt")});
  const CliRun three = Cli({"lookup", "--dictionary", Dic(), "--threads", "3", "--verbose", InWork("big.txt")});
  EXPECT_EQ(one.code, kExitOk);
  EXPECT_TRUE(one.out == three.out);
  EXPECT_EQ(one.err, three.err);
  for (const char* wrong : {"0", "x", "1000"}) {
    EXPECT_EQ(Cli({"lookup", "--threads", wrong, "--dictionary", Dic(), InWork("big.txt")}).code, kExitUsage);
    EXPECT_EQ(Cli({"convert", InWork("big.txt"), "--threads", wrong, "--dictionary", Dic()}).code, kExitUsage);
  }
}

// lookup decodes its input a block at a time on the threads that look it up: whatever the line
// ends, the byte-order marks inside the text and the bytes that do not read, every line is the
// one the whole text decoded at once gives, under its own number.
TEST_F(BatchTest, LookupReadsEachBlockAsTheWholeTextReadsIt) {
  Dictionary dictionary;
  ASSERT_EQ(dictionary.OpenDictionaryReadOnly(FromPath(dictionary_->path()) + u"/"), u"");
  const AddressIndex index = LoadAddressIndex(dictionary);
  const char* addresses[] = {"東京都千代田区永田町２丁目１－２", "府中市宮町１－１", "札幌市中央区旭ケ丘５丁目", "住所不明", ""};
  const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  std::string marks = "\xEF\xBB\xBF", utf8 = "\xEF\xBB\xBF", cp932;
  // Longer than the window a lookup holds at once (1.5 MB): windows end at every kind of break.
  for (int n = 0; utf8.size() < 1700 * 1024; ++n) {
    // A byte-order mark's character at the start of every line, so also where a block begins.
    marks += "\xEF\xBB\xBF" + std::string(addresses[n % 5]) + ends[n % 5];
    utf8 += addresses[n % 5] + std::string(n % 97 == 0 ? "\xFF" : "") + ends[n % 5];
    // A lead byte with nothing after it before the line end.
    cp932 += ToCp932(FromUtf8(addresses[n % 5])) + (n % 89 == 0 ? "\x82" : "") + ends[(n + 1) % 5];
  }
  cp932 += ToCp932(FromUtf8(addresses[0]));  // no end after the last line
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"marks.txt", marks}, {"ends.txt", utf8},
                                    {"cp932.txt", cp932}}) {
    SCOPED_TRACE(name);
    WriteBytes(work_.path() / name, bytes);
    const std::u16string text = DecodeDocument(bytes, DetectFormat(bytes).encoding);
    std::string expected;
    std::int64_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find(u"\r\n", start);
      if (end == std::u16string::npos) end = text.size();
      std::u16string_view line = std::u16string_view(text).substr(start, end - start);
      start = end + 2;
      while (!line.empty() && IsTrimSpace(line.front())) line.remove_prefix(1);
      const LookupAnswer answer = line.empty() ? LookupAnswer{} : LookupAddressRefined(index, line);
      expected += std::to_string(++number) + "\t" + std::to_string(answer.entries.size()) + "\t";
      for (std::size_t c = 0; c < answer.entries.size(); ++c)
        expected += (c ? "," : "") + ToUtf8(Code7Plain(answer.entries[c].code7));
      expected += "\n";
    }
    EXPECT_GT(number, 50000);
    for (const char* threads : {"1", "3"}) {
      const CliRun r = Cli({"lookup", "--dictionary", Dic(), "--threads", threads, InWork(name)});
      ASSERT_EQ(r.code, kExitOk) << r.err;
      EXPECT_TRUE(r.out == expected) << threads << " threads";
    }
    // Standard input is held whole rather than read again: the same lines.
    const CliRun piped = Cli({"lookup", "--dictionary", Dic()}, bytes);
    ASSERT_EQ(piped.code, kExitOk) << piped.err;
    EXPECT_TRUE(piped.out == expected) << "standard input";
  }
}

// A document too large to hold is read in pieces: the output is that of its lines converted
// as the small list's are.
TEST_F(BatchTest, ALargeDocumentIsReadInPiecesWithTheSameOutput) {
  const std::string list = ReadBytes(Fixture("list_cp932.csv"));
  const std::string expected = ReadBytes(Fixture("list_cp932.skip.expected.csv"));
  ASSERT_TRUE(list.ends_with("\r\n"));
  std::string large, converted;
  while (large.size() <= kPiecesAbove) {
    large += list;
    converted += expected;
  }
  WriteBytes(work_.path() / "large.csv", large);
  CliRun r = Cli({"convert", InWork("large.csv"), "-o", InWork("out"), "--dictionary", Dic()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(ReadBytes(work_.path() / "out") == converted);
  EXPECT_EQ(r.out.substr(0, r.out.find(' ')), std::to_string(std::count(large.begin(), large.end(), '\n') + 1));
  // To standard output, held mostly in a temporary file until the whole document is in.
  std::ostringstream out, err;
  CliContext context;
  context.heldInMemory = 4096;
  ASSERT_EQ(RunCli({"convert", InWork("large.csv"), "--dictionary", Dic(), "--threads", "2"}, out, err, context),
            kExitOk)
      << err.str();
  EXPECT_TRUE(out.str() == converted);
}

// check: one line per written code, the verdict, the exit status; nothing changed.
TEST_F(BatchTest, CheckPrintsAVerdictPerWrittenCodeAndExitsThreeWhenOneDiffers) {
  const std::string file = InWork("codes.txt");
  WriteBytes(file, ToCp932(u"〒100-0014 東京都千代田区永田町２丁目１－２\r\n〒999-9999 府中市宮町１－１\r\n山田\r\n"
                           u"〒530-0001 大阪府大阪市北区梅田３－１\r\n〒123-4567 どこか\r\n"));
  const std::string before = ReadBytes(file);
  CliRun r = Cli({"check", file, "--dictionary", Dic()});
  EXPECT_EQ(r.code, kExitDiffers) << r.err;
  EXPECT_EQ(r.out, "1\t100-0014\t100-0014\tok\n2\t999-9999\t183-0023\tdiffers\n4\t530-0001\t530-0001\tok\n"
                   "5\t123-4567\t\tunsettled\n");
  EXPECT_NE(r.err.find("4 lines with a written code: 2 ok, 1 differ, 1 unsettled"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(file), before);
  // A list's code column; all right: 0.
  const std::string list = InWork("list.csv");
  WriteBytes(list, "name,zip,address\r\nA,100-0014,\"" + ToUtf8(u"東京都千代田区永田町２丁目１") + "\"\r\nB,,x\r\n");
  r = Cli({"check", list, "--dictionary", Dic()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "2\t100-0014\t100-0014\tok\n");
  EXPECT_EQ(Cli({"check"}).code, kExitUsage);
  EXPECT_EQ(Cli({"check", InWork("missing.txt"), "--dictionary", Dic()}).code, kExitBadInput);
}

// convert --code-column: the codes into the list's column, offices from the dictionary's own table.
TEST_F(BatchTest, ConvertIntoTheCodeColumnWithOfficesFromJigyosyo) {
  ScratchDir dir;
  const std::string offices = (dir.path() / "JIGYOSYO.CSV").string();
  WriteBytes(offices, ToCp932(u"13101,\"ｶﾌﾞｼｷｶﾞｲｼｬ ﾃｽﾄ\",\"株式会社　永田町テスト\",\"東京都\",\"千代田区\",\"永田町\","
                              u"\"２丁目１－２\",\"1008999\",\"100  \",\"麹町\",0,0,0\r\n"));
  CliRun made = Cli({"build-dictionary", offices, KIRIMO_SAMPLE_CSV, "--out", dir.path().string(), "--index"});
  ASSERT_EQ(made.code, kExitOk) << made.err;
  EXPECT_NE(made.out.find("offices:             1"), std::string::npos) << made.out;
  const std::string list = InWork("names.csv");
  WriteBytes(list, ToCp932(u"名称,郵便番号,住所\r\n（株）永田町テスト,,東京都千代田区永田町２丁目１－２\r\n"
                           u"山田,,東京都千代田区永田町２丁目１－２\r\n"));
  const std::string out = InWork("out.csv");
  CliRun r = Cli({"convert", list, "-o", out, "--dictionary", dir.path().string(), "--code-column", "--offices"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(ReadBytes(out), ToCp932(u"名称,郵便番号,住所\r\n（株）永田町テスト,100-8999,東京都千代田区永田町２丁目１－２\r\n"
                                    u"山田,100-0014,東京都千代田区永田町２丁目１－２\r\n"));
  r = Cli({"convert", list, "-o", out, "--dictionary", dir.path().string(), "--code-column"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(ReadBytes(out), ToCp932(u"名称,郵便番号,住所\r\n（株）永田町テスト,100-0014,東京都千代田区永田町２丁目１－２\r\n"
                                    u"山田,100-0014,東京都千代田区永田町２丁目１－２\r\n"));
  EXPECT_EQ(Cli({"convert", list, "--existing", "maybe"}).code, kExitUsage);
}

// A line of code page 932 reads as the converter reads it: every pair of bytes, every single
// byte, and lines cut inside a character or holding bytes the converter replaces.
// The first reading counts the lines as the conversion does (a CR LF once, a break at the end
// starting one more), also where a piece of the reading ends between a CR and its LF.
TEST(SurveyDocumentTest, CountsLinesAcrossThePieces) {
  ScratchDir dir;
  const std::string fill(kPieceBytes - 1, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t lines;
  };
  for (const Case& c : {Case{"mixed ends", "a\r\nb\nc\rd\r\r\ne\n\rf", 8}, Case{"a break at the end", "a\nb\n", 3},
                        Case{"CR LF across pieces", fill + "\r\nb\r\n", 3}, Case{"CR alone at a piece's end", fill + "\rb\n", 3},
                        Case{"LF at a piece's start", fill + "x\nb", 2}}) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / u"survey.txt", c.bytes);
    const DocumentSurvey survey = SurveyDocument(dir.path() / "survey.txt", std::uint64_t{1} << 30);
    ASSERT_EQ(survey.error, 0);
    EXPECT_EQ(survey.lines, c.lines);
    EXPECT_EQ(survey.bytes, c.bytes.size());
  }
}

TEST(DecodeLineTest, Cp932AsTheConverterReadsIt) {
  std::vector<std::string> lines;
  for (int lead = 0; lead < 256; ++lead) {
    std::string line;
    for (int trail = 1; trail < 256; ++trail) {
      if (trail == '\r' || trail == '\n' || lead == '\r' || lead == '\n') continue;  // a line holds no line end
      if (lead == 0) {
        line += static_cast<char>(trail);
        continue;
      }
      lines.push_back({static_cast<char>(lead), static_cast<char>(trail)});
      line += static_cast<char>(lead);
      line += static_cast<char>(trail);
    }
    lines.push_back(line);
  }
  const std::string sample = ToCp932(u"山田 太郎,東京都千代田区丸の内１－２ ｺｰﾎﾟ３Ｆ,〒100-0005");
  lines.push_back(sample);
  lines.push_back(sample.substr(0, sample.size() - 12) + "\x81");  // cut after a lead byte
  lines.push_back("\x85\x40" + sample);                         // a pair the code page leaves out
  std::u16string text;
  for (const std::string& line : lines) {
    DecodeLine(line, DocumentEncoding::Cp932, text);
    ASSERT_TRUE(text == DecodeDocument(line, DocumentEncoding::Cp932)) << ::testing::PrintToString(line);
  }
  DecodeLine(ToUtf8(u"東京都"), DocumentEncoding::Utf8, text);
  EXPECT_EQ(text, u"東京都");
}

TEST_F(BatchTest, ConvertToStandardOutputReportsOnStandardError) {
  CliRun r = Cli({"convert", Input("list_cp932.csv"), "--dictionary", Dic()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, ReadBytes(Fixture("list_cp932.skip.expected.csv")));
  EXPECT_NE(r.err.find("10 lines, 4 codes inserted, 1 lines kept their own code"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("left without a code"), std::string::npos) << r.err;
}

TEST_F(BatchTest, ConvertTakesTheOptionsOfASettingsFile) {
  Settings s;
  {
    const ProgramPaths paths = PortablePaths(FromPath(work_.path()));
    testing::FakeUserPort quiet;
    ApplyDefaults(s, paths, quiet, quiet, 0, 0);
  }
  s.confirmEach = true;  // never asked in a batch run
  s.insertBeforeAddress = false;
  s.sevenDigitCode = false;
  s.hyphenAfterThird = false;
  s.fullWidthDigits = true;
  s.codeHeader = u"[";
  s.codeFooter = u"]";
  s.writeLog = false;
  s.dictionaryDir = FromPath(dictionary_->path()) + u"/";  // used when --dictionary is absent
  WriteBytes(work_.path() / "KIRIMO.INI", FormatSettingsFile(s));
  const std::string input = Input("list_cp932.csv");
  CliRun r = Cli({"convert", input, "--settings", InWork("KIRIMO.INI")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, ReadBytes(Fixture("list_cp932.settings.expected.csv")));
  EXPECT_FALSE(std::filesystem::exists(work_.path() / "list_cp932.LOG"));

  // Lists of candidates: the settings' choice for runs without confirmation, unless
  // --candidates says otherwise; "ask" leaves them alone, as no settings file does.
  s = Settings{};
  {
    const ProgramPaths paths = PortablePaths(FromPath(work_.path()));
    testing::FakeUserPort quiet;
    ApplyDefaults(s, paths, quiet, quiet, 0, 0);
  }
  s.writeLog = false;
  s.dictionaryDir = FromPath(dictionary_->path()) + u"/";
  const struct {
    CandidateRule setting;
    std::vector<std::string> option;
    const char* expected;
  } rules[] = {
      {CandidateRule::First, {}, "list_cp932.first.expected.csv"},
      {CandidateRule::Skip, {}, "list_cp932.skip.expected.csv"},
      {CandidateRule::Ask, {}, "list_cp932.skip.expected.csv"},
      {CandidateRule::First, {"--candidates", "skip"}, "list_cp932.skip.expected.csv"},
      {CandidateRule::Skip, {"--candidates", "first"}, "list_cp932.first.expected.csv"},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(static_cast<int>(rule.setting));
    s.candidatesWithoutConfirm = rule.setting;
    WriteBytes(work_.path() / "RULE.INI", FormatSettingsFile(s));
    std::vector<std::string> args = {"convert", input, "--settings", InWork("RULE.INI")};
    args.insert(args.end(), rule.option.begin(), rule.option.end());
    CliRun run = Cli(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, ReadBytes(Fixture(rule.expected)));
  }

  WriteBytes(work_.path() / "BAD.INI", "not settings\r\n");
  CliRun bad = Cli({"convert", input, "--settings", InWork("BAD.INI"), "--dictionary", Dic()});
  EXPECT_EQ(bad.code, kExitBadInput);
  EXPECT_NE(bad.err.find("BAD.INI"), std::string::npos);
}

// The shared fixture: what the window program's run saves for the same input and settings,
// the user confirming every match and taking the first of several candidates.
TEST_F(BatchTest, ConvertEqualsTheEngineRunWithEveryMatchConfirmed) {
  testing::RecordingQuestions questions;
  questions.abortWhenUnscripted = false;   // every match converted
  questions.codeAnswers.assign(100, false);  // no text is taken for an old code
  // The candidate the list selects first, as --candidates first takes it.
  questions.choose = [](const std::vector<AddressEntry>&, int selected) { return std::optional<int>(selected); };
  testing::FakeUserPort port;

  const std::string input = Input("list_cp932.csv");
  const std::string bytes = ReadBytes(input);
  const DocumentFormat format = DetectFormat(bytes);
  const std::u16string text = DecodeDocument(bytes, format.encoding);
  Settings settings;
  const ProgramPaths paths = PortablePaths(FromPath(work_.path()));
  ApplyDefaults(settings, paths, port, port, 0, 0);
  ASSERT_TRUE(settings.confirmEach);
  settings.writeLog = false;
  Dictionary dictionary;
  ASSERT_EQ(dictionary.OpenDictionaryReadOnly(FromPath(dictionary_->path()) + u"/"), u"");
  const AddressIndex index = LoadAddressIndex(dictionary);
  const CancellationToken cancel;
  const ConversionResult result = ConvertText(text, settings, index, questions, cancel);
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(questions.waits, 6);
  RichTextModel document;
  document.SetText(text);
  PutConverted(document, 0, document.TextLength(), result);
  const std::string saved = EncodeDocument(document.Text(), format).bytes;

  CliRun r = Cli({"convert", input, "--dictionary", Dic(), "--candidates", "first"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, saved);
  EXPECT_EQ(saved, ReadBytes(Fixture("list_cp932.first.expected.csv")));
}

TEST_F(BatchTest, BadInputIsRefusedAndNothingIsWritten) {
  ScratchDir noIndexes, empty;
  ASSERT_EQ(Cli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", noIndexes.path().string()}).code, kExitOk);
  const std::string noIndexesBefore = ReadBytes(noIndexes / u"YUBINDIC.DAT");
  // Code page 932 bytes that are no character, in a part of the line the conversion leaves
  // alone: they are written back as they came.
  const std::string broken = "\x85\x40,\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6\r\n";
  WriteBytes(work_.path() / "broken.csv", broken);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string out = InWork("out.csv");
  const Case cases[] = {
      {"binary", {"convert", Input("binary.dat"), "-o", out, "--dictionary", Dic()}, "binary"},
      {"binary lookup", {"lookup", Fixture("binary.dat").string(), "--dictionary", Dic()}, "binary"},
      {"missing input", {"convert", InWork("none.csv"), "-o", out, "--dictionary", Dic()}, "no such file"},
      {"directory input", {"lookup", work_.path().string(), "--dictionary", Dic()}, "directory"},
      {"missing dictionary", {"convert", Input("list_cp932.csv"), "-o", out, "--dictionary", empty.path().string()},
       "no dictionary in"},
      {"missing dictionary lookup", {"lookup", Fixture("addresses.txt").string(), "--dictionary", empty.path().string()},
       "build-dictionary"},
      {"no indexes", {"convert", InWork("list_cp932.csv"), "-o", out, "--dictionary", noIndexes.path().string()},
       "--index"},
      {"no indexes lookup", {"lookup", Fixture("addresses.txt").string(), "--dictionary", noIndexes.path().string()},
       "no indexes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, kExitBadInput);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const CliRun kept = Cli({"convert", InWork("broken.csv"), "--dictionary", Dic()});
  EXPECT_EQ(kept.code, kExitOk) << kept.err;
  EXPECT_TRUE(kept.out.starts_with("\x85\x40,")) << kept.out;
  EXPECT_TRUE(kept.out.ends_with(broken.substr(3))) << kept.out;
  // Refused, not repaired: the dictionary without indexes is as it was, and alone.
  EXPECT_EQ(ReadBytes(noIndexes / u"YUBINDIC.DAT"), noIndexesBefore);
  EXPECT_EQ(Files(noIndexes.path()), std::vector<std::string>{"YUBINDIC.DAT"});
}

TEST_F(BatchTest, AWorkingFileInPlaceIsReadWhileTheWindowProgramHoldsIt) {
  // The window program has prepared the dictionary (YUBINDIC.MDB) and holds it open.
  std::filesystem::copy_file(*dictionary_ / u"YUBINDIC.DAT", work_.path() / "YUBINDIC.MDB");
  ASSERT_TRUE(ScrambleHeader(work_.path() / "YUBINDIC.MDB"));
  const std::string before = ReadBytes(work_.path() / "YUBINDIC.MDB");
  Dictionary held;
  ASSERT_EQ(held.OpenDictionary(work_.dir(), false), u"");

  CliRun r = Cli({"lookup", Fixture("addresses.txt").string(), "--dictionary", work_.path().string()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, ReadBytes(Fixture("addresses.expected.txt")));
  held.CloseDictionary();
  EXPECT_EQ(ReadBytes(work_.path() / "YUBINDIC.MDB"), before);
  EXPECT_EQ(Files(work_.path()), std::vector<std::string>{"YUBINDIC.MDB"});
}

TEST_F(BatchTest, AStoredFileThatWasNeverScrambledIsUsedAsItIs) {
  // As a start-up does for a file renamed but never scrambled.
  std::filesystem::copy_file(*dictionary_ / u"YUBINDIC.DAT", work_.path() / "YUBINDIC.DAT");
  ASSERT_TRUE(ScrambleHeader(work_.path() / "YUBINDIC.DAT"));
  Dictionary dictionary;
  EXPECT_EQ(dictionary.OpenDictionaryReadOnly(work_.dir()), u"");
  EXPECT_GT(LoadAddressIndex(dictionary).size(), 0u);

  // Not a dictionary at all: refused with the file named.
  WriteBytes(work_.path() / "YUBINDIC.DAT", std::string(4096, 'x'));
  const std::u16string failure = dictionary.OpenDictionaryReadOnly(work_.dir());
  EXPECT_NE(failure.find(u"YUBINDIC.DAT"), std::u16string::npos);
  EXPECT_FALSE(dictionary.IsOpen());
}

TEST_F(BatchTest, ALogThatWouldReplaceTheDocumentIsNotWritten) {
  // The log of a document named *.LOG would have the document's own name.
  std::filesystem::copy_file(Fixture("list_cp932.csv"), work_.path() / "ADDR.LOG");
  CliRun r = Cli({"convert", InWork("ADDR.LOG"), "-o", InWork("out.csv"), "--dictionary", Dic()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.err.find("no log is written"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(work_.path() / "ADDR.LOG"), ReadBytes(Fixture("list_cp932.csv")));
  EXPECT_EQ(ReadBytes(work_.path() / "out.csv"), ReadBytes(Fixture("list_cp932.skip.expected.csv")));

  // Converting a file onto itself replaces it with the converted text, log beside it.
  const std::string input = Input("list_cp932.csv");
  ASSERT_EQ(Cli({"convert", input, "-o", input, "--dictionary", Dic()}).code, kExitOk);
  EXPECT_EQ(ReadBytes(input), ReadBytes(Fixture("list_cp932.skip.expected.csv")));
  EXPECT_TRUE(std::filesystem::exists(work_.path() / "list_cp932.LOG"));
}

TEST_F(BatchTest, ConvertRecognisesTheFormsPeopleWriteUnlessToldNotTo) {
  // Spaces between the parts: refined, the town is found; the plain lookup only offers the ward's
  // list, which a batch run leaves alone.
  WriteBytes(InWork("spaced.txt"), "山田,東京都　千代田区　永田町２丁目１\n");
  CliRun refined = Cli({"convert", InWork("spaced.txt"), "--dictionary", Dic()});
  EXPECT_EQ(refined.code, kExitOk) << refined.err;
  EXPECT_EQ(refined.out, "山田,〒100-0014 東京都　千代田区　永田町２丁目１\n");
  CliRun plain = Cli({"convert", InWork("spaced.txt"), "--dictionary", Dic(), "--no-refine"});
  EXPECT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out, "山田,東京都　千代田区　永田町２丁目１\n");
  EXPECT_NE(plain.err.find("left without a code"), std::string::npos);
}

TEST(BatchUsageTest, HelpAndWrongUsage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;  // in the output for 0, in the messages otherwise
  };
  const Case cases[] = {
      {{"--help"}, kExitOk, "convert"},
      {{"lookup", "--help"}, kExitOk, "--verbose"},
      {{"convert", "--help"}, kExitOk, "--candidates skip|first"},
      {{"convert", "--help"}, kExitOk, "--no-refine"},
      {{"lookup", "--help"}, kExitOk, "--no-refine"},
      {{"convert"}, kExitUsage, "INPUT is missing"},
      {{"convert", "a.csv", "b.csv"}, kExitUsage, "more than one INPUT"},
      {{"convert", "a.csv", "-o"}, kExitUsage, "needs a file name"},
      {{"convert", "a.csv", "--candidates", "all"}, kExitUsage, "skip or first"},
      {{"convert", "a.csv", "--confirm"}, kExitUsage, "unknown option"},
      {{"lookup", "a.txt", "b.txt"}, kExitUsage, "more than one FILE"},
      {{"lookup", "a.txt", "府中市宮町"}, kExitUsage, "not both"},
      {{"lookup", "--dictionary"}, kExitUsage, "needs a directory"},
      {{"lookup", "--bogus"}, kExitUsage, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE((c.code == kExitOk ? r.out : r.err).find(c.text), std::string::npos);
  }
}

TEST(ProgressBarTest, ShowsOnATerminalOnlyAfterTheFirstSecond) {
  using namespace std::chrono_literals;
  std::ostringstream err;
  const auto t0 = ProgressBar::Clock::now();
  {
    ProgressBar bar(err, true, 200, "lines");
    bar.Update(10, t0 + 500ms);
    EXPECT_TRUE(err.str().empty());
    bar.Update(50, t0 + 1500ms);
    EXPECT_EQ(err.str(), "\r" + ProgressBar::Render(50, 200, "lines"));
    bar.Update(60, t0 + 1550ms);  // too soon to redraw
    EXPECT_EQ(err.str().find("60 /"), std::string::npos);
    bar.Update(200, t0 + 1700ms);
    EXPECT_NE(err.str().find("100%"), std::string::npos);
  }
  // Cleared at the end so the next message starts on a clean line.
  EXPECT_EQ(err.str().back(), '\r');

  std::ostringstream quiet;
  {
    ProgressBar bar(quiet, false, 200, "lines");
    bar.Update(100, t0 + 5s);
  }
  EXPECT_TRUE(quiet.str().empty());
  EXPECT_EQ(ProgressBar::Render(50, 200, "lines"), "[#######                       ] 25%  50 / 200 lines");
}

}  // namespace
}  // namespace kirimo
