// The conversion on the display-free document, with scripted answers.

#include "conversion/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "lookup/normalize.h"
#include "lookup/refine.h"

#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo {
namespace {

using testing::DefaultSettings;
using testing::DocumentRun;
using testing::RecordingQuestions;
using testing::RunInDocument;
using testing::SmallIndex;
constexpr int C = RecordingQuestions::kConvert;
constexpr int S = RecordingQuestions::kSkip;
constexpr int A = RecordingQuestions::kAbort;

struct Colored {
  std::u16string text;  // its first occurrence in the document
  Rgb color;
};

struct RunCase {
  const char* name;
  std::function<void(Settings&)> adjust;
  std::u16string before, source, after;
  std::vector<int> decisions;
  std::vector<bool> answers;  // to the code question
  int abortAtYield = -1;      // the abort button pressed after line n
  std::u16string expected;
  std::vector<Colored> colors;
  bool modified = true;
  std::vector<std::u16string> messages = {std::u16string(kConversionDone)};
};

void NoChange(Settings&) {}

std::u16string Lines(int first, int last, bool converted) {
  std::u16string text;
  for (int n = first; n <= last; ++n) {
    if (converted) text += u"〒100-0005 ";
    text += u"千代田区丸の内" + FromUtf8(std::to_string(n)) + u"\r\n";
  }
  return text;
}

const std::vector<RunCase>& Cases() {
  static const std::vector<RunCase> cases = {
      {"skip then convert on one line: the scan goes on after a skip", NoChange, u"",
       u"千代田区丸の内１ 川口市芝中田２", u"", {S, C}, {}, -1,
       u"千代田区丸の内１ 〒333-0866 川口市芝中田２",
       {{u"千代田区丸の内", kBrightRed}, {u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"confirm each off: no waiting, every line converted",
       [](Settings& s) { s.confirmEach = false; }, u"", u"千代田区丸の内１\r\n川口市芝中田２\r\n山田太郎", u"",
       {}, {}, -1, u"〒100-0005 千代田区丸の内１\r\n〒333-0866 川口市芝中田２\r\n山田太郎",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue},
        {u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"behind the address, in front of the next boundary",
       [](Settings& s) { s.insertBeforeAddress = false; }, u"", u"山田,千代田区丸の内１,03", u"", {C}, {}, -1,
       u"山田,千代田区丸の内１〒100-0005 ,03",
       {{u"千代田区丸の内", kBrightBlue}, {u"〒100-0005 ", kBrightMagenta}}},
      {"behind the address with no boundary after it: the line end",
       [](Settings& s) { s.insertBeforeAddress = false; }, u"", u"千代田区丸の内１－２", u"", {C}, {}, -1,
       u"千代田区丸の内１－２〒100-0005 ", {{u"千代田区丸の内", kBrightBlue}, {u"〒100-0005 ", kBrightMagenta}}},
      {"the address as far as the line holds it, prefecture included", NoChange, u"",
       u"東京都千代田区大手町１", u"", {C}, {}, -1, u"〒100-0004 東京都千代田区大手町１",
       {{u"〒100-0004 ", kBrightMagenta}, {u"東京都千代田区大手町", kBrightBlue}}},
      {"an address the line does not hold: nothing inserted, nothing asked", NoChange, u"",
       u"千代田区霞が関１ 川口市芝中田２", u"", {C}, {}, -1, u"千代田区霞が関１ 〒333-0866 川口市芝中田２",
       {{u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"scan range: CheckEnd before the address", [](Settings& s) { s.checkEnd = 3; }, u"",
       u"山田太郎,千代田区丸の内１", u"", {}, {}, -1, u"山田太郎,千代田区丸の内１", {}, false},
      {"a leading space: the first position does not qualify, the next one does", NoChange, u"",
       u" 千代田区丸の内１", u"", {C}, {}, -1, u" 〒100-0005 千代田区丸の内１",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue}}},
      {"empty lines and a last line without a line end are kept and counted",
       [](Settings& s) { s.confirmEach = false; }, u"", u"\r\n千代田区丸の内１\r\n\r\n\r\n川口市芝中田２", u"", {}, {}, -1,
       u"\r\n〒100-0005 千代田区丸の内１\r\n\r\n\r\n〒333-0866 川口市芝中田２",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue},
        {u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"a selection inside a line: no line break added", NoChange, u"山田 ", u"千代田区丸の内１",
       u" 様\r\n次の行", {C}, {}, -1, u"山田 〒100-0005 千代田区丸の内１ 様\r\n次の行",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue}}},
      {"an empty source", NoChange, u"前", u"", u"後", {}, {}, -1, u"前後", {}, false},
      {"abort during the decision on line 5 of 10", NoChange, u"", Lines(1, 10, false), u"末尾", {C, C, C, C, A},
       {}, -1, Lines(1, 4, true) + Lines(5, 10, false) + u"末尾", {}, true,
       {std::u16string(kConversionAborted)}},
      {"abort noticed after the last line of a selection", [](Settings& s) { s.confirmEach = false; }, u"前\r\n",
       u"千代田区丸の内１", u"\r\n後", {}, {}, 1, u"前\r\n〒100-0005 千代田区丸の内１\r\n後",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue}}, true,
       {std::u16string(kConversionAborted)}},
      {"abort noticed after line 2: the rest comes back unconverted",
       [](Settings& s) { s.confirmEach = false; }, u"", Lines(1, 4, false), u"", {}, {}, 2,
       Lines(1, 2, true) + Lines(3, 4, false), {}, true, {std::u16string(kConversionAborted)}},
  };
  return cases;
}

bool HasRun(const std::vector<ColorRun>& runs, std::int64_t start, std::int64_t length, Rgb color) {
  for (const ColorRun& r : runs) {
    if (r.start == start && r.length == length && r.color == color) return true;
  }
  return false;
}

TEST(ConversionRun, TableOfCases) {
  const AddressIndex index = SmallIndex();
  for (const RunCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Settings settings = DefaultSettings();
    c.adjust(settings);
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    questions.decisions.assign(c.decisions.begin(), c.decisions.end());
    questions.codeAnswers.assign(c.answers.begin(), c.answers.end());
    RichTextModel doc;
    DocumentRun run;
    run.before = c.before;
    run.source = c.source;
    run.after = c.after;
    run.abortAfterLine = c.abortAtYield;
    const testing::DocumentRunResult ran = RunInDocument(settings, index, doc, questions, cancel, run);
    const ConversionResult& result = ran.result;

    EXPECT_EQ(ToUtf8(doc.Text()), ToUtf8(c.expected));
    EXPECT_EQ(result.converted > 0, c.modified);
    // The closing message up to its counts, which have a test of their own.
    std::vector<std::u16string> told = questions.told;
    for (std::u16string& m : told)
      if (m.starts_with(kConversionDone)) m.resize(kConversionDone.size());
    EXPECT_EQ(told, c.messages);
    EXPECT_EQ(questions.decisions.size(), 0u) << "decisions left unused";
    EXPECT_EQ(result.completed, c.messages.front() == kConversionDone);
    // The converted lines stand from the start of the part, the unconverted rest behind them.
    EXPECT_EQ(ran.placed.from, static_cast<std::int64_t>(c.before.size()));
    EXPECT_EQ(ran.placed.Length(), static_cast<std::int64_t>(result.restAt));
    if (!c.colors.empty() || c.expected.find(u"〒") == std::u16string::npos) {
      const std::vector<ColorRun> runs = testing::Runs(doc);
      for (const Colored& want : c.colors) {
        const auto at = static_cast<std::int64_t>(doc.Text().find(want.text));
        EXPECT_TRUE(HasRun(runs, at, static_cast<std::int64_t>(want.text.size()), want.color))
            << ToUtf8(want.text);
      }
      EXPECT_EQ(runs.size(), c.colors.size());
    }
  }
}

// The document after converting `source` as a whole, with `questions` answering.
std::u16string Converted(const Settings& settings, const AddressIndex& index, const std::u16string& source,
                         RecordingQuestions& questions) {
  CancellationToken cancel;
  RichTextModel doc;
  DocumentRun run;
  run.source = source;
  RunInDocument(settings, index, doc, questions, cancel, run);
  return doc.Text();
}

TEST(ConversionRun, AnAddressReadInAnotherFormIsMarkedAsTheLineWritesIt) {
  // The dictionary writes 見本市大瀬; the line writes 大字 before the town. Refined, the whole
  // address as the line writes it is marked; the plain lookup can only offer the municipality's
  // list, which this user cancels.
  const AddressIndex index = testing::MakeIndex({
      {9990000, 99900, 13, u"見本市", u""},
      {9990071, 99900, 13, u"見本市大瀬", u""},
      {9990072, 99900, 13, u"見本市小瀬", u""},
  });
  for (const bool refine : {true, false}) {
    SCOPED_TRACE(refine ? "refined" : "plain");
    Settings settings = DefaultSettings();
    settings.refineLookup = refine;
    settings.confirmEach = false;
    const std::u16string source = u"山田,見本市大字大瀬１－１,０３－１２３４－５６７８";
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    RichTextModel doc;
    DocumentRun run;
    run.source = source;
    RunInDocument(settings, index, doc, questions, cancel, run);
    if (refine) {
      EXPECT_EQ(ToUtf8(doc.Text()), ToUtf8(u"山田,〒999-0071 見本市大字大瀬１－１,０３－１２３４－５６７８"));
      const auto at = static_cast<std::int64_t>(doc.Text().find(u"見本市"));
      EXPECT_TRUE(HasRun(testing::Runs(doc), at, 7, kBrightBlue));
    } else {
      EXPECT_EQ(doc.Text(), source);
    }
  }
}

// "The first candidate" (the rest-of-run choice, 複数候補の扱い, --candidates first) is the entry
// the refined lookup selects first; without the refinement, the first listed, as before.
TEST(ConversionRun, TheFirstCandidateIsTheOneSelectedFirst) {
  std::vector<IndexedEntry> records;
  for (const auto& [code, address, note] : std::vector<std::tuple<std::int32_t, std::u16string, std::u16string>>{
           {9990000, u"見本市", u""}, {9990022, u"見本市早稲田", u"その他"}, {9990021, u"見本市早稲田", u"２丁目１番１～２３号、２番"}}) {
    IndexedEntry e;
    e.key = NormalizeForLookup(address);
    e.entry.code7 = code;
    e.entry.code5 = code / 100;
    e.entry.prefCode = 13;
    e.entry.address = address;
    e.entry.matchKey = e.key;
    e.entry.note = note;
    records.push_back(std::move(e));
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const IndexedEntry& a, const IndexedEntry& b) { return CompareKeys(a.key, b.key) < 0; });
  const AddressIndex index(std::move(records));
  const std::u16string line = u"見本市早稲田２丁目９－９";
  const LookupAnswer answer = LookupAddressRefined(index, line);
  ASSERT_TRUE(answer.Choice());
  ASSERT_EQ(answer.entries[static_cast<std::size_t>(answer.preselected)].code7, 9990022);
  ASSERT_NE(answer.preselected, 0) << "the case needs a best entry that is not listed first";

  for (const bool refine : {true, false}) {
    SCOPED_TRACE(refine ? "refined" : "plain");
    const std::u16string expected = (refine ? u"〒999-0022 " : u"〒999-0021 ") + line;
    Settings settings = DefaultSettings();
    settings.refineLookup = refine;
    settings.confirmEach = false;
    settings.candidatesWithoutConfirm = CandidateRule::First;
    CancellationToken cancel;
    RecordingQuestions quiet(&cancel);
    EXPECT_EQ(ToUtf8(ConvertText(line, settings, index, quiet, cancel).text.text), ToUtf8(expected));

    // Chosen in the list for the rest of the run: the same entry, the list selecting it first.
    settings.confirmEach = true;
    RecordingQuestions asked(&cancel);
    asked.abortWhenUnscripted = false;
    int selected = -1;
    asked.answer = [&](const std::vector<AddressEntry>&, int first) {
      selected = first;
      return CandidateAnswer{std::nullopt, CandidateRule::First};
    };
    const ConversionResult result = ConvertText(line + u"\r\n" + line, settings, index, asked, cancel);
    EXPECT_EQ(asked.choices, 1);
    if (refine) EXPECT_EQ(selected, answer.preselected);
    EXPECT_EQ(ToUtf8(result.text.text), ToUtf8(expected + u"\r\n" + expected));
  }
}

TEST(ConversionRun, CaretAndLineNumbers) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.decisions = {C, S};
  RichTextModel doc;
  DocumentRun run;
  run.source = u"千代田区丸の内１\r\n\r\n山田\r\n川口市芝中田２\r\nあと";
  run.after = u"\r\n後ろ";
  const TextRange placed = RunInDocument(settings, index, doc, questions, cancel, run).placed;
  // Empty lines count: the second address is on line 4 of the document.
  EXPECT_EQ(questions.askedLines, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(questions.shownSelections, (std::vector<std::u16string>{u"千代田区丸の内", u"川口市芝中田"}));
  // The converted lines end right in front of the text after them.
  const std::u16string text = doc.Text();
  EXPECT_EQ(placed.to, static_cast<std::int64_t>(text.size() - run.after.size()));
}

TEST(ConversionRun, AbortFromTheCandidateListEndsTheRunWithTheLineUnconverted) {
  // Two entries under one key: the lookup asks for a choice, and the choice aborts.
  const AddressIndex index = testing::MakeIndex({{1830000, 18300, 13, u"府中市", u""},
                                                 {1830002, 18300, 13, u"府中市多磨町", u""},
                                                 {7260000, 72600, 34, u"府中市", u""},
                                                 {7260002, 72600, 34, u"府中市多磨町", u""}});
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.choose = [&](const std::vector<AddressEntry>&, int) -> std::optional<int> {
    cancel.Cancel();
    return std::nullopt;
  };
  RichTextModel doc;
  DocumentRun run;
  run.source = u"府中市多磨町１ 府中市多磨町２\r\n次";
  const ConversionResult result = RunInDocument(settings, index, doc, questions, cancel, run).result;
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(doc.Text(), run.source);
  EXPECT_EQ(questions.waits, 0);
  EXPECT_EQ(questions.candidateLines, (std::vector<std::u16string>{u"府中市多磨町１ 府中市多磨町２"}));
  EXPECT_EQ(questions.told, (std::vector<std::u16string>{std::u16string(kConversionAborted)}));
}

// 府中市多磨町 in two prefectures: every line naming it brings a list of two candidates.
AddressIndex TwoFuchuIndex() {
  return testing::MakeIndex({{1000005, 10000, 13, u"千代田区丸の内", u""},
                             {1830000, 18300, 13, u"府中市", u""},
                             {1830002, 18300, 13, u"府中市多磨町", u""},
                             {7260000, 72600, 34, u"府中市", u""},
                             {7260002, 72600, 34, u"府中市多磨町", u""}});
}

// 200 lines; every fourth (4, 8 ... 200) names 府中市多磨町, the others 千代田区丸の内.
std::u16string ListWithFiftyChoices() {
  std::u16string text;
  for (int n = 1; n <= 200; ++n) {
    text += n % 4 == 0 ? u"府中市多磨町" : u"千代田区丸の内";
    text += FromUtf8(std::to_string(n));
    if (n < 200) text += u"\r\n";
  }
  return text;
}

// "The rest of this run" chosen in the first list, or set beforehand for a run without
// confirmation: at most one list is shown, and every later one is answered the same way.
TEST(ConversionRun, TheRestOfARunIsAnsweredAsChosenOnce) {
  const AddressIndex index = TwoFuchuIndex();
  const struct {
    const char* name;
    bool confirmEach;
    CandidateRule setting;
    CandidateRule answered;  // in the list, when it is shown
    int lists;
    CandidateRule outcome;
  } cases[] = {
      {"first, chosen in the list", false, CandidateRule::Ask, CandidateRule::First, 1, CandidateRule::First},
      {"skip, chosen in the list", false, CandidateRule::Ask, CandidateRule::Skip, 1, CandidateRule::Skip},
      {"first, set for runs without confirmation", false, CandidateRule::First, CandidateRule::Ask, 0,
       CandidateRule::First},
      {"skip, set for runs without confirmation", false, CandidateRule::Skip, CandidateRule::Ask, 0,
       CandidateRule::Skip},
      {"the setting does not apply with confirmation", true, CandidateRule::Skip, CandidateRule::First, 1,
       CandidateRule::First},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = DefaultSettings();
    settings.confirmEach = c.confirmEach;
    settings.candidatesWithoutConfirm = c.setting;
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    questions.abortWhenUnscripted = false;  // 変換する to every match
    std::vector<AddressEntry> offered;
    questions.answer = [&](const std::vector<AddressEntry>& candidates, int) {
      offered = candidates;
      return CandidateAnswer{std::nullopt, c.answered};
    };
    const ConversionResult result = ConvertText(ListWithFiftyChoices(), settings, index, questions, cancel);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(questions.choices, c.lists);
    if (c.lists > 0) {
      EXPECT_EQ(questions.candidateLineNumbers, std::vector<std::int64_t>{4});
      EXPECT_EQ(offered.size(), 2u);
    }
    EXPECT_EQ(questions.told.size(), 0u);

    std::vector<std::int64_t> several;
    std::int64_t converted = 0;
    for (const LogRecord& r : result.log) {
      if (r.kind == LogRecord::Kind::Converted) ++converted;
      if (r.kind == LogRecord::Kind::Several) {
        several.push_back(r.lineNumber);
        EXPECT_EQ(r.matched, u"府中市多磨町");
        EXPECT_EQ(r.code, u"");
      }
      EXPECT_NE(r.kind, LogRecord::Kind::Cancelled);
    }
    if (c.outcome == CandidateRule::First) {
      EXPECT_EQ(result.counts, (LineCounts{200, 0, 0, 0}));
      EXPECT_EQ(converted, 200);
      EXPECT_TRUE(several.empty());
      // Every one of the fifty took the same entry: the first of the list.
      std::set<std::u16string> codes;
      for (const LogRecord& r : result.log)
        if (r.matched == u"府中市多磨町") codes.insert(r.code);
      ASSERT_EQ(codes.size(), 1u);
      if (!offered.empty()) {
        EXPECT_EQ(*codes.begin(), FormatPostalCode(offered[0], settings));
      }
    } else {
      EXPECT_EQ(result.counts, (LineCounts{150, 50, 0, 0}));
      EXPECT_EQ(converted, 150);
      std::vector<std::int64_t> everyFourth;
      for (std::int64_t n = 4; n <= 200; n += 4) everyFourth.push_back(n);
      EXPECT_EQ(several, everyFourth);
      // The lines left alone are marked red where the address stands.
      const std::u16string& text = result.text.text;
      const auto at = static_cast<std::int64_t>(text.find(u"府中市多磨町200"));
      EXPECT_NE(text.find(u"\r\n府中市多磨町200"), std::u16string::npos);
      EXPECT_TRUE(std::any_of(result.text.runs.begin(), result.text.runs.end(), [&](const ColorRun& r) {
        return r.start == at && r.length == 6 && r.color == kBrightRed;
      }));
    }
  }
}

// A line is offered once per run: after キャンセル, or after a choice the user then declined,
// the same address later in the line (behind a space here) is not offered again.
TEST(ConversionRun, ALineIsOfferedOnce) {
  const AddressIndex index = TwoFuchuIndex();
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "chosen, then 変換しない");
    Settings settings = DefaultSettings();
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    questions.decisions = cancelled ? std::deque<int>{C} : std::deque<int>{S, C};
    questions.choose = [&](const std::vector<AddressEntry>&, int) {
      return cancelled ? std::optional<int>() : std::optional<int>(0);
    };
    const ConversionResult result =
        ConvertText(u"府中市多磨町１ 府中市多磨町２\r\n千代田区丸の内１\r\n\r\n山田", settings, index, questions, cancel);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(questions.choices, 1);
    const std::vector<std::int64_t> asked = cancelled ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{1, 2};
    EXPECT_EQ(questions.askedLines, asked);
    ASSERT_EQ(result.log.size(), 2u);
    EXPECT_EQ(result.log[0].kind, cancelled ? LogRecord::Kind::Cancelled : LogRecord::Kind::Skipped);
    EXPECT_EQ(result.log[0].lineNumber, 1);
    EXPECT_EQ(result.log[0].matched, u"府中市多磨町");
    EXPECT_EQ(result.log[1].kind, LogRecord::Kind::Converted);
    // The blank line counts nowhere; 山田 holds no address.
    EXPECT_EQ(result.counts, (LineCounts{1, cancelled ? 1 : 0, cancelled ? 0 : 1, 1}));
    // Marked red, like a match the user skipped.
    EXPECT_TRUE(std::any_of(result.text.runs.begin(), result.text.runs.end(), [](const ColorRun& r) {
      return r.start == 0 && r.length == 6 && r.color == kBrightRed;
    }));
  }
}

// A name that begins with a municipality, in front of the address: the name's list of towns is
// not offered when the address field needs none; when that field needs a list too, the first
// list of the line is offered as before.
TEST(ConversionRun, ANameBeginningWithAMunicipalityGivesWayToTheAddressBehindIt) {
  const AddressIndex index = TwoFuchuIndex();
  struct Case {
    const char16_t* line;
    const char16_t* converted;
    int lists;
  } cases[] = {
      {u"府中市役所,千代田区丸の内１", u"府中市役所,〒100-0005 千代田区丸の内１", 0},
      {u"\"府中市役所\",\"千代田区丸の内１\"", u"\"府中市役所\",\"〒100-0005 千代田区丸の内１\"", 0},
      {u"府中市役所,府中市多磨町１", u"府中市役所,府中市多磨町１", 1},
      {u"府中市役所", u"府中市役所", 1},
      // An address with two entries comes first: it is asked, the rest of the line still converts.
      {u"府中市多磨町１,千代田区丸の内１", u"府中市多磨町１,〒100-0005 千代田区丸の内１", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    Settings settings = DefaultSettings();
    settings.confirmEach = false;
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    questions.choose = [](const std::vector<AddressEntry>&, int) { return std::optional<int>(); };
    const ConversionResult result = ConvertText(c.line, settings, index, questions, cancel);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.text.text, c.converted);
    EXPECT_EQ(questions.choices, c.lists);
    EXPECT_TRUE(questions.told.empty());
  }
}

// The log numbers the lines of a part of a document as the document numbers them.
TEST(ConversionRun, LinesOfAPartAreNumberedFromItsFirstLine) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.decisions = {C, S, C};
  TextConversion run(u"千代田区丸の内１\r\n川口市芝中田２\r\n札幌市中央区北一条西５", settings, index, questions, cancel);
  run.StartAtLine(22);
  ASSERT_EQ(run.Advance([] { return true; }), TextConversion::State::Done);
  const ConversionResult result = run.TakeResult();
  EXPECT_EQ(questions.askedLines, (std::vector<std::int64_t>{22, 23, 24}));
  ASSERT_EQ(result.log.size(), 3u);
  EXPECT_EQ(result.log[0].lineNumber, 22);
  EXPECT_EQ(result.log[1].lineNumber, 23);
  EXPECT_EQ(result.log[2].lineNumber, 24);
}

TEST(ConversionRun, CompletionMessageGivesTheCounts) {
  EXPECT_EQ(CompletionMessage({150, 50, 0, 3}),
            u"変換が完了しました\r\n\r\n変換した行：150 行\r\n候補が複数あり変換しなかった行：50 行\r\n"
            u"住所を認識できなかった行：3 行");
  // Lines the user declined are named only where there are some.
  EXPECT_EQ(CompletionMessage({1, 0, 2, 0}),
            u"変換が完了しました\r\n\r\n変換した行：1 行\r\n候補が複数あり変換しなかった行：0 行\r\n"
            u"「変換しない」とした行：2 行\r\n住所を認識できなかった行：0 行");
}

// A code the line already holds that is right, in any of its forms, stays as it is and the
// line gets no second one, whatever the settings say about replacing.
TEST(ConversionRun, ARightWrittenCodeInEachFormStaysAlone) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.hyphenAfterThird = false;
  settings.confirmEach = false;
  const std::vector<std::u16string> existing = {
      u"〒333-0866 ", u"〒３３３－０８６６ ", u"〒3330866 ", u"〒３３３０８６６ ",
      u"〒333-08 ",   u"〒３３３－０８ ",     u"〒33308 ",   u"〒３３３０８ ",
  };
  for (const std::u16string& old : existing) {
    for (bool before : {true, false}) {
      for (bool replace : {true, false}) {
        SCOPED_TRACE(ToUtf8(old) + (before ? " insert before" : " insert behind") + (replace ? " replace" : ""));
        settings.insertBeforeAddress = before;
        settings.replaceExisting = replace;
        RecordingQuestions questions;
        EXPECT_EQ(Converted(settings, index, old + u"川口市芝中田２,x", questions), old + u"川口市芝中田２,x");
        EXPECT_EQ(questions.told.size(), 1u);  // only the end of the run
      }
    }
  }
  RecordingQuestions questions;
  EXPECT_EQ(Converted(settings, index, u"川口市芝中田２ 〒333-0866 ", questions), u"川口市芝中田２ 〒333-0866 ");
}

// A code that differs: replaced where codes go, or kept, as the setting says without
// confirmation; never a second code in the line.
TEST(ConversionRun, ADifferingWrittenCodeIsReplacedOrKeptNeverDoubled) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  const struct {
    std::u16string line;
    bool before, replace;
    std::u16string expected;
  } cases[] = {
      {u"〒123-4567 川口市芝中田２", true, true, u"〒333-0866 川口市芝中田２"},
      {u"〒123-4567 川口市芝中田２", true, false, u"〒123-4567 川口市芝中田２"},
      {u"川口市芝中田２ 〒123-4567 ", true, true, u"〒333-0866 川口市芝中田２ "},
      {u"川口市芝中田２ 〒123-4567 ", false, true, u"川口市芝中田２〒333-0866  "},
      {u"山田,123-4567,川口市芝中田２", true, true, u"山田,,〒333-0866 川口市芝中田２"},
      {u"山田,123-4567,川口市芝中田２", true, false, u"山田,123-4567,川口市芝中田２"},
      {u"〒12345 川口市芝中田２", true, true, u"〒333-0866 川口市芝中田２"},
      // A telephone number is no code.
      {u"川口市芝中田２,048-123-4567", true, true, u"〒333-0866 川口市芝中田２,048-123-4567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    settings.insertBeforeAddress = c.before;
    settings.replaceExisting = c.replace;
    RecordingQuestions questions;
    EXPECT_EQ(Converted(settings, index, c.line, questions), c.expected);
    EXPECT_TRUE(questions.existingAsked.empty());
  }
}

// With confirmation the user is asked, with both codes and the address; 以降すべて answers the
// rest of the run.
TEST(ConversionRun, ADifferingCodeIsAskedAboutWithConfirmation) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.decisions = {C, C, C, C};
  questions.existingAnswers = {ExistingAnswer::Keep, ExistingAnswer::ReplaceAll};
  const ConversionResult result = ConvertText(
      u"〒111-1111 川口市芝中田２\r\n〒222-2222 川口市芝中田２\r\n〒333-3333 川口市芝中田２\r\n〒333-0866 川口市芝中田２",
      settings, index, questions, cancel);
  EXPECT_EQ(result.text.text,
            u"〒111-1111 川口市芝中田２\r\n〒333-0866 川口市芝中田２\r\n〒333-0866 川口市芝中田２\r\n〒333-0866 川口市芝中田２");
  ASSERT_EQ(questions.existingAsked.size(), 2u);
  EXPECT_EQ(questions.existingAsked[0].written, u"111-1111");
  EXPECT_EQ(questions.existingAsked[0].found, u"333-0866");
  EXPECT_EQ(questions.existingAsked[0].address, u"川口市芝中田");
  EXPECT_EQ(questions.existingAsked[0].selected, u"〒111-1111 ");
  EXPECT_EQ(result.counts.kept, 2);  // the one kept as written and the right one
  EXPECT_EQ(result.counts.converted, 2);
  using K = LogRecord::Kind;
  ASSERT_EQ(result.log.size(), 4u);
  EXPECT_EQ(result.log[0], (LogRecord{K::Kept, 1, u"川口市芝中田", u"〒333-0866 ", false, u"1111111"}));
  EXPECT_EQ(result.log[1], (LogRecord{K::Converted, 2, u"川口市芝中田", u"〒333-0866 ", true, u"2222222"}));
}

TEST(ConversionRun, MarkedTextIsRemovedOnlyWhenTheUserSaysItIsACode) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  for (bool answer : {true, false}) {
    RecordingQuestions questions;
    questions.codeAnswers = {answer};
    const std::u16string text = Converted(settings, index, u"〒12A45 川口市芝中田２", questions);
    ASSERT_EQ(questions.told.size(), 2u);
    EXPECT_EQ(questions.told[0], u"これは郵便番号ですか？");
    EXPECT_EQ(questions.questionSelections[0], u"〒12A45 ");
    EXPECT_EQ(text, answer ? u"〒333-0866 川口市芝中田２" : u"〒12A45 〒333-0866 川口市芝中田２");
  }
}

TEST(ConversionRun, LongLinesAreScannedToTheirEnd) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.confirmEach = false;
  settings.insertBeforeAddress = false;
  const std::u16string filler(40000, u'x');
  RecordingQuestions questions;
  EXPECT_EQ(Converted(settings, index, filler + u",千代田区丸の内１" + std::u16string(20000, u'y') + u",z", questions),
            filler + u",千代田区丸の内１" + std::u16string(20000, u'y') + u"〒100-0005 ,z");
}

// The records of a run: what was converted, skipped or replaced, on which line.
TEST(ConversionRun, LogRecordsOfARun) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.decisions = {C, S, C};
  const ConversionResult result =
      ConvertText(u"山田\r\n〒333-0866 川口市芝中田２\r\n千代田区大手町１\r\n\r\n札幌市中央区北一条西５", settings, index,
                  questions, cancel);
  using K = LogRecord::Kind;
  EXPECT_EQ(result.log, (std::vector<LogRecord>{{K::Kept, 2, u"川口市芝中田", u"〒333-0866 ", false, u"3330866"},
                                                {K::Skipped, 3, u"千代田区大手町", u"〒100-0004 ", false},
                                                {K::Converted, 5, u"札幌市中央区北一条西", u"〒060-0001 ", false}}));
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.lines, 5);
  EXPECT_EQ(result.converted, 1);
}

// Decisions given later, as the window gives them from its buttons, and lines fed one by one,
// as a stream gives them, come to the same text, colours and log as answers given at once.
TEST(ConversionRun, DecisionsLaterAndLinesOneByOneGiveTheSameResult) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  const std::u16string source = u"千代田区丸の内１ 川口市芝中田２\r\n山田\r\n札幌市中央区北一条西５\r\n千代田区大手町１";
  const std::vector<int> script = {S, C, C, S};

  CancellationToken cancel;
  RecordingQuestions direct(&cancel);
  direct.decisions.assign(script.begin(), script.end());
  const ConversionResult whole = ConvertText(source, settings, index, direct, cancel);

  RecordingQuestions later(&cancel);
  later.decisions.assign(script.size(), RecordingQuestions::kLater);
  LineConversion lines(settings, index, later, cancel);
  std::size_t next = 0;
  for (const std::u16string_view line : {u"千代田区丸の内１ 川口市芝中田２", u"山田", u"札幌市中央区北一条西５", u"千代田区大手町１"}) {
    const bool last = line == u"千代田区大手町１";
    LineConversion::Status status = lines.Feed(line, last ? u"" : u"\r\n");
    while (status == LineConversion::Status::AwaitingDecision) {
      ASSERT_LT(next, script.size());
      status = lines.Decide(script[next++] == C ? Decision::Convert : Decision::Skip);
    }
    ASSERT_EQ(status, LineConversion::Status::Finished);
  }
  EXPECT_EQ(next, script.size());
  EXPECT_EQ(lines.TakeOutput(), whole.text);
  EXPECT_EQ(lines.TakeLog(), whole.log);
  EXPECT_EQ(later.askedLines, direct.askedLines);
}

// An abort while a decision is awaited: the line goes back as it was, with the rest.
TEST(ConversionRun, AbortWhileADecisionIsAwaited) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.decisions = {C, RecordingQuestions::kLater};
  const std::u16string source = u"千代田区丸の内１\r\n山田 川口市芝中田２\r\n札幌市中央区北一条西５";
  TextConversion run(source, settings, index, questions, cancel);
  ASSERT_EQ(run.Advance([] { return true; }), TextConversion::State::AwaitingDecision);
  EXPECT_EQ(run.LineNumber(), 2);
  EXPECT_EQ(run.Line().TextIn(run.Marked()), u"川口市芝中田");
  cancel.Cancel();
  ASSERT_EQ(run.Decide(Decision::Convert), TextConversion::State::Done);
  const ConversionResult result = run.TakeResult();
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.text.text, u"〒100-0005 千代田区丸の内１\r\n山田 川口市芝中田２\r\n札幌市中央区北一条西５");
  EXPECT_EQ(result.restAt, std::u16string(u"〒100-0005 千代田区丸の内１\r\n").size());
  EXPECT_EQ(result.lines, 1);
  EXPECT_EQ(result.log.size(), 1u);
}

TEST(ConversionRun, MatchLength) {
  struct Case {
    std::u16string line;
    std::int64_t pos;
    std::u16string address;
    std::int64_t length;
  };
  const std::vector<Case> cases = {
      {u"東京都千代田区丸の内１", 0, u"千代田区丸の内", 10},
      {u"千代田区丸の１", 0, u"千代田区丸の内", 6},      // longest prefix
      {u"丸の内 千代田区丸の内", 4, u"千代田区丸の内", 7},  // only at or after the position
      {u"山田", 0, u"千代田区", 0},
      // The dictionary's "ヶ" stands for the line's "ケ" or "が" too.
      {u"鈴木,札幌市中央区旭ケ丘5丁目", 3, u"札幌市中央区旭ヶ丘", 9},
      {u"旭が丘２", 0, u"旭ヶ丘", 3},
      {u"旭ヶ丘", 0, u"旭ヶ丘", 3},
      {u"山田", 0, u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchLength(c.line, c.pos, c.address), c.length) << ToUtf8(c.line);
  }
  // With the field ends given, the address is looked for only in the field it starts in: a
  // memo that names a similar place further on is not part of the match.
  const std::vector<Case> fields = {
      {u"1,東京都千代田区丸ノ内１－１,メモ：千代田区丸の内支店と同じ", 2, u"千代田区丸の内", 8},
      {u"東京都千代田区丸の内１,千代田区丸の内", 0, u"千代田区丸の内", 10},
      {u"\"千代田区丸\",丸の内", 1, u"千代田区丸の内", 5},
      {u"千代田区丸の内", 0, u"千代田区丸の内", 7},  // no field end in the line
  };
  for (const Case& c : fields) {
    EXPECT_EQ(MatchLength(c.line, c.pos, c.address, u"\"'(,)"), c.length) << ToUtf8(c.line);
  }
}

TEST(ConversionRun, TheCodeStaysInTheAddressFieldWhenTheLaterFieldNamesASimilarPlace) {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  settings.writeLog = false;
  settings.insertBeforeAddress = false;
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  RichTextModel doc;
  DocumentRun run;
  run.source = u"1,東京都千代田区丸ノ内１－１,メモ：千代田区丸の内支店と同じ";
  const ConversionResult result = RunInDocument(settings, index, doc, questions, cancel, run).result;
  ASSERT_EQ(result.converted, 1);
  const std::u16string text = doc.Text();
  const std::size_t code = text.find(u"〒");
  ASSERT_NE(code, std::u16string::npos) << ToUtf8(text);
  EXPECT_LT(code, text.find(u"メモ")) << ToUtf8(text);
}

}  // namespace
}  // namespace kirimo
