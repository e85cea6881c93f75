// The window's run with lines converted ahead on other threads gives what the run on one
// thread gives: the same text, colours, log and counts, and the same questions in the same
// order, also where an answer changes how the rest of the run goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion/code_check.h"
#include "conversion/code_column.h"
#include "conversion/parallel_run.h"
#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo {
namespace {

using testing::DefaultSettings;
using testing::RecordingQuestions;

AddressIndex MixedIndex() {
  // 府中市 and 府中市多磨町 are each listed twice under different codes, so an address naming them alone
  // has more than one candidate.
  return testing::MakeIndex({{1000005, 10000, 13, u"千代田区丸の内", u""},
                             {1000004, 10000, 13, u"千代田区大手町", u"千代田区大手町一丁目"},
                             {3330866, 33308, 11, u"川口市芝中田", u""},
                             {1830000, 18300, 13, u"府中市", u""},
                             {1830002, 18300, 13, u"府中市多磨町", u""},
                             {7260000, 72600, 34, u"府中市", u""},
                             {7260002, 72600, 34, u"府中市多磨町", u""}});
}

// Lines as a list has them: plain addresses, a choice between two 府中市, codes already
// written (right and wrong), blank lines and lines without an address.
std::u16string MixedList(int lines, bool breakAtEnd) {
  const char16_t* kinds[] = {u"千代田区丸の内{}",        u"山田太郎,府中市多磨町{}",       u"",
                             u"〒100-0004 千代田区大手町{}", u"〒999-9999 川口市芝中田{}", u"メモだけの行{}",
                             u"川口市芝中田{}　２階",       u"府中市多磨町{} 府中市多磨町"};
  std::u16string text;
  for (int n = 1; n <= lines; ++n) {
    // n * 7 mod 8 steps through all eight kinds, and n / 5 shifts the order every five lines. n =
    // 1 gives kind 7, and n = 5 gives 36 mod 8 = 4, the wrong written code. Each {} becomes the
    // line's number, so no two lines read alike.
    std::u16string line = kinds[(n * 7 + n / 5) % 8];
    const std::size_t at = line.find(u"{}");
    if (at != std::u16string::npos) line.replace(at, 2, FromUtf8(std::to_string(n)));
    text += line;
    // Every line but the last ends in CR LF, and the last one does too when breakAtEnd is set.
    if (n < lines || breakAtEnd) text += u"\r\n";
  }
  return text;
}

// Keeps what a run returned beside the recorder of what it was asked, so two runs can be compared
// on both.
struct RunRecord {
  ConversionResult result;
  RecordingQuestions questions;
};

// Runs `source` on `threads` threads in blocks of `blockChars`, answering as `script` says.
// `inPlace`: read where it stands in a longer text kept beside the run (a window's copy of its
// document), lines before and after it.
void RunWith(RunRecord& run, const std::u16string& source, const Settings& settings, const AddressIndex& index,
             int threads, std::size_t blockChars, const std::function<void(RecordingQuestions&)>& script,
             bool inPlace = false) {
  CancellationToken cancel;
  // Set before the script runs, so a script can turn aborting back on, as the aborted case does.
  run.questions.abortWhenUnscripted = false;
  script(run.questions);
  // In place, the run reads offsets before.size() to before.size() + source.size() of one shared
  // text, so the same lines sit among others.
  const std::u16string before = u"千代田区丸の内\r\n", after = u"\r\n川口市芝中田";
  TextConversion steps = inPlace ? TextConversion(std::make_shared<const std::u16string>(before + source + after),
                                                  before.size(), before.size() + source.size(), settings, index,
                                                  run.questions, cancel)
                                 : TextConversion(source, settings, index, run.questions, cancel);
  steps.UseThreads(threads, blockChars);
  steps.StartAtLine(3);
  // Stepped as the window steps it: a few lines, then back to the event loop.
  int step = 0;
  // The callback answers false on every fifth call. The loop goes on while Advance reports Running
  // and ends at the first other state.
  while (steps.Advance([&] { return ++step % 5 != 0; }) == TextConversion::State::Running) {
  }
  // A question left waiting for the dialog's buttons is given up, so the result taken holds what
  // ran before it.
  if (steps.CurrentState() == TextConversion::State::AwaitingDecision) steps.Abandon();
  run.result = steps.TakeResult();
}

void ExpectSameRun(const RunRecord& one, const RunRecord& many) {
  EXPECT_EQ(one.result.text, many.result.text);
  EXPECT_EQ(one.result.log, many.result.log);
  EXPECT_EQ(one.result.counts, many.result.counts);
  EXPECT_EQ(one.result.lines, many.result.lines);
  EXPECT_EQ(one.result.converted, many.result.converted);
  EXPECT_EQ(one.result.restAt, many.result.restAt);
  EXPECT_EQ(one.result.completed, many.result.completed);
  ASSERT_EQ(one.result.shifts.size(), many.result.shifts.size());
  for (std::size_t i = 0; i < one.result.shifts.size(); ++i) {
    EXPECT_EQ(one.result.shifts[i].from, many.result.shifts[i].from);
    EXPECT_EQ(one.result.shifts[i].by, many.result.shifts[i].by);
  }
  // The same questions, about the same lines, in the same order.
  EXPECT_EQ(one.questions.askedLines, many.questions.askedLines);
  EXPECT_EQ(one.questions.shownSelections, many.questions.shownSelections);
  EXPECT_EQ(one.questions.candidateLineNumbers, many.questions.candidateLineNumbers);
  EXPECT_EQ(one.questions.candidateLines, many.questions.candidateLines);
  // Only the number of questions about written codes is compared.
  EXPECT_EQ(one.questions.existingAsked.size(), many.questions.existingAsked.size());
  EXPECT_EQ(one.questions.told, many.questions.told);
  EXPECT_EQ(one.questions.questionSelections, many.questions.questionSelections);
}

TEST(ParallelRun, TheWindowsRunAheadGivesTheRunOfOneThread) {
  const AddressIndex index = MixedIndex();
  const struct {
    const char* name;
    bool confirmEach;
    CandidateRule lists;
    bool replaceExisting;
    std::function<void(RecordingQuestions&)> script;
  } cases[] = {
      {"without confirmation, lists skipped", false, CandidateRule::Skip, false, [](RecordingQuestions&) {}},
      {"without confirmation, first candidates, wrong codes replaced", false, CandidateRule::First, true,
       [](RecordingQuestions& q) { q.codeAnswers = {false, true, false}; }},
      {"lists asked; the third answers the rest of the run", false, CandidateRule::Ask, false,
       [](RecordingQuestions& q) {
         // The lambda's own copy of asked counts its calls. The first two calls pick candidate 1
         // and keep asking; the third picks 0 and sets First.
         int asked = 0;
         q.answer = [asked](const std::vector<AddressEntry>&, int) mutable {
           ++asked;
           return asked < 3 ? CandidateAnswer{1, CandidateRule::Ask} : CandidateAnswer{0, CandidateRule::First};
         };
       }},
      {"with confirmation; written codes replaced from the second on", true, CandidateRule::Ask, false,
       [](RecordingQuestions& q) {
         // Three decisions are scripted, then the answers about written codes: keep for the first,
         // replace all after that.
         q.decisions = {RecordingQuestions::kConvert, RecordingQuestions::kSkip, RecordingQuestions::kConvert};
         q.existingAnswers = {ExistingAnswer::Keep, ExistingAnswer::ReplaceAll};
         q.answer = [](const std::vector<AddressEntry>&, int) { return CandidateAnswer{1, CandidateRule::Ask}; };
       }},
      {"aborted in the middle", true, CandidateRule::Ask, false,
       [](RecordingQuestions& q) {
         // Forty lines are converted, then the run aborts; any question past the script aborts
         // too.
         q.decisions.assign(40, RecordingQuestions::kConvert);
         q.decisions.push_back(RecordingQuestions::kAbort);
         q.abortWhenUnscripted = true;
       }},
  };
  for (const auto& c : cases) {
    for (const bool breakAtEnd : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (breakAtEnd ? ", a break at the end" : ""));
      Settings settings = DefaultSettings();
      settings.confirmEach = c.confirmEach;
      settings.candidatesWithoutConfirm = c.lists;
      settings.replaceExisting = c.replaceExisting;
      // Three hundred lines; the one-thread run in blocks of 100 is the reference.
      const std::u16string source = MixedList(300, breakAtEnd);
      RunRecord one;
      RunWith(one, source, settings, index, 1, 100, c.script);
      ASSERT_GT(one.result.lines, 0);
      // A block of 1 character reaches only to the next line start, as BlockEnd(text, 0, 1) gives
      // 4 below, while 2000 spans many lines.
      for (const std::size_t blockChars : {std::size_t{1}, std::size_t{100}, std::size_t{2000}}) {
        SCOPED_TRACE(blockChars);
        RunRecord many;
        RunWith(many, source, settings, index, 3, blockChars, c.script);
        ExpectSameRun(one, many);
      }
      RunRecord inPlace;
      // The in-place run on three threads must match the plain one-thread run.
      RunWith(inPlace, source, settings, index, 3, 100, c.script, true);
      ExpectSameRun(one, inPlace);
    }
  }
}

// The check of written codes in blocks on several threads gives the rows of one thread, in a
// list whose records go on over quoted line breaks and in plain text.
TEST(ParallelRun, CheckingOnSeveralThreadsGivesTheRowsOfOne) {
  const AddressIndex index = MixedIndex();
  const Settings settings = DefaultSettings();
  std::u16string list = u"氏名,郵便番号,住所,メモ\r\n";
  const char16_t* codes[] = {u"100-0005", u"999-9999", u"", u"333-0866", u"183-0002"};
  // Every fifth record holds a wrong code (999-9999) and every fifth an empty one. Every third has
  // a quoted memo with line breaks and doubled quotes, so its record runs over several lines.
  for (int n = 0; list.size() < 150 * 1024; ++n) {
    list += u"山田,";
    list += codes[n % 5];
    list += n % 3 == 0 ? u",千代田区丸の内１,\"裏口\r\n\"\"二階\"\"\r\n奥\"\r\n" : u",川口市芝中田２,\r\n";
  }
  const LayoutFinding found = FindListLayout(FirstRecords(list, 200), index, settings, {}, {});
  ASSERT_EQ(found.issue, LayoutIssue::None);
  const std::u16string text = MixedList(6000, true);
  for (const bool columns : {true, false}) {
    SCOPED_TRACE(columns ? "list" : "text");
    const std::optional<ListLayout> layout = columns ? std::optional<ListLayout>(found.layout) : std::nullopt;
    const std::u16string& source = columns ? list : text;
    CheckCounts oneCounts, manyCounts;
    // The last argument is 1 for the reference and 3 for the run it is compared with.
    const std::vector<CheckRow> one = CheckText(source, settings, index, layout, &oneCounts, 1);
    const std::vector<CheckRow> many = CheckText(source, settings, index, layout, &manyCounts, 3);
    // Over a thousand rows and some Differs make sure the comparison covers real findings.
    ASSERT_GT(one.size(), 1000u);
    EXPECT_GT(oneCounts.differs, 0);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(one[i].line, many[i].line);
      EXPECT_EQ(one[i].codeLine, many[i].codeLine);
      EXPECT_EQ(one[i].written.digits, many[i].written.digits);
      EXPECT_EQ(one[i].written.codeBegin, many[i].written.codeBegin);
      EXPECT_EQ(one[i].verdict, many[i].verdict);
      EXPECT_EQ(one[i].found, many[i].found);
      EXPECT_EQ(one[i].address, many[i].address);
      // Stops at the first row that differs instead of tracing every later one.
      if (HasFailure()) return;
    }
    EXPECT_EQ(oneCounts.ok, manyCounts.ok);
    EXPECT_EQ(oneCounts.differs, manyCounts.differs);
    EXPECT_EQ(oneCounts.unsettled, manyCounts.unsettled);
  }
}

// A list's code column filled in blocks on several threads gives the run of one thread: text,
// colours, line-break shifts, log and counts, a record over quoted line breaks left whole.
TEST(ParallelRun, ColumnsInBlocksGiveTheRunOfOneThread) {
  const AddressIndex index = MixedIndex();
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  for (const CandidateRule lists : {CandidateRule::Skip, CandidateRule::First}) {
    SCOPED_TRACE(lists == CandidateRule::First ? "first candidates" : "lists skipped");
    settings.candidatesWithoutConfirm = lists;
    std::u16string list = u"氏名,住所,郵便番号\r\n";
    const char16_t* addresses[] = {u"千代田区丸の内１", u"府中市多磨町２", u"どこか", u"川口市芝中田３"};
    // The address sits before the code column. Every fourth record has a quoted name over a line
    // break, every fifth a wrong code, and one address in four is unknown.
    for (int n = 0; list.size() < 150 * 1024; ++n) {
      list += n % 4 == 1 ? u"\"山田\r\n太郎\"," : u"佐藤,";
      list += addresses[n % 4];
      list += n % 5 == 0 ? u",999-9999\r\n" : u",\r\n";
    }
    list += u"\"閉じない,千代田区丸の内１\r\n";  // an unclosed quote at the end goes out as it came
    const LayoutFinding found = FindListLayout(FirstRecords(list, 200), index, settings, {}, {});
    ASSERT_EQ(found.issue, LayoutIssue::None);
    RecordingQuestions questions;
    const CancellationToken never;
    const ConversionResult one = ConvertColumns(list, settings, index, found.layout, questions, never);
    // The block run gets a factory, each call making a fresh RecordingQuestions, and 3 threads; no
    // token is passed.
    const ConversionResult many = ConvertColumnsInBlocks(list, settings, index, found.layout,
                                                         [] { return std::make_unique<RecordingQuestions>(); }, 3);
    ASSERT_GT(one.converted, 1000);
    EXPECT_TRUE(one.text == many.text);
    EXPECT_TRUE(one.log == many.log);
    EXPECT_EQ(one.counts, many.counts);
    EXPECT_EQ(one.lines, many.lines);
    EXPECT_EQ(one.converted, many.converted);
    EXPECT_EQ(one.restAt, many.restAt);
    EXPECT_TRUE(many.completed);
    ASSERT_EQ(one.shifts.size(), many.shifts.size());
    for (std::size_t i = 0; i < one.shifts.size(); ++i) {
      EXPECT_EQ(one.shifts[i].from, many.shifts[i].from);
      EXPECT_EQ(one.shifts[i].by, many.shifts[i].by);
    }
  }
}

TEST(ParallelRun, BlocksEndAtLineStarts) {
  // Line starts are 0, 4, 8 (the empty line) and 10, and the text size is 12. Every expected end
  // is one of these, or size() + 1 when no line start follows, as for the last line "ef" or after
  // a final break.
  const std::u16string text = u"ab\r\ncd\r\n\r\nef";
  EXPECT_EQ(BlockEnd(text, 0, 1), 4u);
  EXPECT_EQ(BlockEnd(text, 0, 4), 8u);
  EXPECT_EQ(BlockEnd(text, 4, 3), 10u);
  EXPECT_EQ(BlockEnd(text, 10, 1), text.size() + 1);
  EXPECT_EQ(BlockEnd(u"ab\r\n", 0, 2), 4u);
  EXPECT_EQ(BlockEnd(u"ab\r\n", 4, 2), 5u);
}

TEST(ParallelRun, ResultsComeInTheOrderOfTheBlocks) {
  for (const int threads : {1, 2, 4}) {
    int next = 0;
    std::vector<int> taken;
    // Blocks 0 to 49 are handed out one at a time. The work sleeps 20 microseconds for each step n
    // is short of 50, so later blocks finish first. The consumer still takes squares in block
    // order and stops after the 40th by answering false.
    InOrder<int, int>(
        threads, 3, [&]() -> std::optional<int> { return next < 50 ? std::optional<int>(next++) : std::nullopt; },
        [](int& n) {
          // Later blocks finish first.
          std::this_thread::sleep_for(std::chrono::microseconds((50 - n) * 20));
          return n * n;
        },
        [&](int& r) {
          taken.push_back(r);
          return taken.size() < 40;
        });
    std::vector<int> expected;
    // The squares of 0 to 39, from 0, 1, 4 up to 1521, for 1, 2 and 4 threads alike.
    for (int n = 0; n < 40; ++n) expected.push_back(n * n);
    EXPECT_EQ(taken, expected) << threads << " threads";
  }
}

}  // namespace
}  // namespace kirimo
