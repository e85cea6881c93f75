// The conversion run on the display-free document, with scripted answers.

#include "conversion/conversion_run.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "text/text.h"

namespace kirimo {
namespace {

using testing::DefaultSettings;
using testing::ScriptedConversionPort;
using testing::SmallIndex;
constexpr int C = ScriptedConversionPort::kConvert;
constexpr int S = ScriptedConversionPort::kSkip;
constexpr int A = ScriptedConversionPort::kAbort;

struct Colored {
  std::u16string text;  // its first occurrence in the document
  Rgb color;
};

struct RunCase {
  const char* name;
  std::function<void(Settings&)> adjust;
  std::u16string before, source, after;
  std::vector<int> decisions;
  std::vector<MsgAnswer> answers;
  int abortAtYield = -1;  // the yield after line n sets AbortRequested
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
       [](Settings& s) { s.ConfirmEach = 0; }, u"", u"千代田区丸の内１\r\n川口市芝中田２\r\n山田太郎", u"",
       {}, {}, -1, u"〒100-0005 千代田区丸の内１\r\n〒333-0866 川口市芝中田２\r\n山田太郎",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue},
        {u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"behind the address, in front of the next boundary",
       [](Settings& s) { s.InsertBeforeAddress = 0; }, u"", u"山田,千代田区丸の内１,03", u"", {C}, {}, -1,
       u"山田,千代田区丸の内１〒100-0005 ,03",
       {{u"千代田区丸の内", kBrightBlue}, {u"〒100-0005 ", kBrightMagenta}}},
      {"behind the address with no boundary after it: the line end",
       [](Settings& s) { s.InsertBeforeAddress = 0; }, u"", u"千代田区丸の内１－２", u"", {C}, {}, -1,
       u"千代田区丸の内１－２〒100-0005 ", {{u"千代田区丸の内", kBrightBlue}, {u"〒100-0005 ", kBrightMagenta}}},
      {"the address as far as the line holds it, prefecture included", NoChange, u"",
       u"東京都千代田区大手町１", u"", {C}, {}, -1, u"〒100-0004 東京都千代田区大手町１",
       {{u"〒100-0004 ", kBrightMagenta}, {u"東京都千代田区大手町", kBrightBlue}}},
      {"an address the line does not hold: nothing inserted, nothing asked", NoChange, u"",
       u"千代田区霞が関１ 川口市芝中田２", u"", {C}, {}, -1, u"千代田区霞が関１ 〒333-0866 川口市芝中田２",
       {{u"〒333-0866 ", kBrightMagenta}, {u"川口市芝中田", kBrightBlue}}},
      {"scan range: CheckEnd before the address", [](Settings& s) { s.CheckEnd = 3; }, u"",
       u"山田太郎,千代田区丸の内１", u"", {}, {}, -1, u"山田太郎,千代田区丸の内１", {}, false},
      {"a leading space: the first position does not qualify, the next one does", NoChange, u"",
       u" 千代田区丸の内１", u"", {C}, {}, -1, u" 〒100-0005 千代田区丸の内１",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue}}},
      {"empty lines and a last line without a line end are kept and counted",
       [](Settings& s) { s.ConfirmEach = 0; }, u"", u"\r\n千代田区丸の内１\r\n\r\n\r\n川口市芝中田２", u"", {}, {}, -1,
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
      {"abort noticed after the last line of a selection", [](Settings& s) { s.ConfirmEach = 0; }, u"前\r\n",
       u"千代田区丸の内１", u"\r\n後", {}, {}, 1, u"前\r\n〒100-0005 千代田区丸の内１\r\n後",
       {{u"〒100-0005 ", kBrightMagenta}, {u"千代田区丸の内", kBrightBlue}}, true,
       {std::u16string(kConversionAborted)}},
      {"abort noticed after line 2: the rest comes back unconverted",
       [](Settings& s) { s.ConfirmEach = 0; }, u"", Lines(1, 4, false), u"", {}, {}, 2,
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
    AppState state;
    state.TextBefore = c.before;
    state.SourceText = c.source;
    state.TextAfter = c.after;
    ScriptedConversionPort port(state);
    port.decisions.assign(c.decisions.begin(), c.decisions.end());
    port.answers.assign(c.answers.begin(), c.answers.end());
    if (c.abortAtYield > 0) {
      port.onYield = [&](int n) {
        if (n == c.abortAtYield) state.AbortRequested = true;
      };
    }
    RichTextModel doc;
    doc.SetText(u"古い内容");
    const RunResult result = RunConversion(settings, state, index, doc, port);

    EXPECT_EQ(ToUtf8(doc.Text()), ToUtf8(c.expected));
    EXPECT_EQ(state.Modified, c.modified);
    EXPECT_EQ(port.messages, c.messages);
    EXPECT_EQ(port.decisions.size(), 0u) << "decisions left unused";
    EXPECT_EQ(result.completed, c.messages.front() == kConversionDone);
    // The caret stands behind the converted lines.
    EXPECT_EQ(doc.SelLength(), 0);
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
    settings.RefineLookup = refine ? -1 : 0;
    settings.ConfirmEach = 0;
    AppState state;
    state.SourceText = u"山田,見本市大字大瀬１－１,０３－１２３４－５６７８";
    ScriptedConversionPort port(state);
    RichTextModel doc;
    RunConversion(settings, state, index, doc, port);
    if (refine) {
      EXPECT_EQ(ToUtf8(doc.Text()), ToUtf8(u"山田,〒999-0071 見本市大字大瀬１－１,０３－１２３４－５６７８"));
      const auto at = static_cast<std::int64_t>(doc.Text().find(u"見本市"));
      EXPECT_TRUE(HasRun(testing::Runs(doc), at, 7, kBrightBlue));
    } else {
      EXPECT_EQ(doc.Text(), state.SourceText);
    }
  }
}

TEST(ConversionRun, CaretAndLineNumbers) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  AppState state;
  state.SourceText = u"千代田区丸の内１\r\n\r\n山田\r\n川口市芝中田２\r\nあと";
  state.TextAfter = u"\r\n後ろ";
  ScriptedConversionPort port(state);
  port.decisions = {C, S};
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  // Empty lines count: the second address is on line 4 of the document.
  EXPECT_EQ(port.askedLines, (std::vector<std::int64_t>{1, 4}));
  // The caret stands right behind the converted lines, in front of TextAfter.
  const std::u16string text = doc.Text();
  EXPECT_EQ(doc.SelStart(), static_cast<std::int64_t>(text.size() - state.TextAfter.size()));
}

TEST(ConversionRun, AbortFromTheCandidateListEndsTheRunWithTheLineUnconverted) {
  // Two entries under one key: the lookup asks for a choice, and the choice aborts.
  const AddressIndex index = testing::MakeIndex({{1830000, 18300, 13, u"府中市", u""},
                                                 {1830002, 18300, 13, u"府中市多磨町", u""},
                                                 {7260000, 72600, 34, u"府中市", u""},
                                                 {7260002, 72600, 34, u"府中市多磨町", u""}});
  class AbortingPort : public ScriptedConversionPort {
   public:
    AbortingPort(AppState& s) : ScriptedConversionPort(s), state(s) {}
    std::optional<int> ChooseCandidate(const std::vector<AddressEntry>&, int, std::u16string_view) override {
      state.AbortRequested = true;
      return std::nullopt;
    }
    AppState& state;
  };
  Settings settings = DefaultSettings();
  AppState state;
  state.SourceText = u"府中市多磨町１ 府中市多磨町２\r\n次";
  AbortingPort port(state);
  RichTextModel doc;
  const RunResult result = RunConversion(settings, state, index, doc, port);
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(doc.Text(), state.SourceText);
  EXPECT_EQ(port.waits, 0);
  EXPECT_EQ(port.messages, (std::vector<std::u16string>{std::u16string(kConversionAborted)}));
}

// An existing code in each form, found and removed; the insertion point follows.
TEST(ConversionRun, ExistingCodeInEachFormIsReplaced) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.HyphenAfterThird = 0;
  settings.ConfirmEach = 0;
  const std::vector<std::u16string> existing = {
      u"〒333-0866 ", u"〒３３３－０８６６ ", u"〒3330866 ", u"〒３３３０８６６ ",
      u"〒333-08 ",   u"〒３３３－０８ ",     u"〒33308 ",   u"〒３３３０８ ",
  };
  for (const std::u16string& old : existing) {
    for (bool before : {true, false}) {
      SCOPED_TRACE(ToUtf8(old) + (before ? " insert before" : " insert behind"));
      settings.InsertBeforeAddress = before ? -1 : 0;
      AppState state;
      state.SourceText = old + u"川口市芝中田２,x";
      ScriptedConversionPort port(state);
      RichTextModel doc;
      RunConversion(settings, state, index, doc, port);
      EXPECT_EQ(doc.Text(), before ? u"〒3330866 川口市芝中田２,x" : u"川口市芝中田２〒3330866 ,x");
      EXPECT_EQ(port.messages.size(), 1u);  // only the end of the run
    }
  }
  // A code behind the insertion point is removed and leaves the point where it was.
  settings.InsertBeforeAddress = -1;
  AppState state;
  state.SourceText = u"川口市芝中田２ 〒333-0866 ";
  ScriptedConversionPort port(state);
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  EXPECT_EQ(doc.Text(), u"〒3330866 川口市芝中田２ ");
}

TEST(ConversionRun, MarkedTextIsRemovedOnlyWhenTheUserSaysItIsACode) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.ConfirmEach = 0;
  for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
    AppState state;
    state.SourceText = u"〒12345 川口市芝中田２";
    ScriptedConversionPort port(state);
    port.answers = {answer};
    RichTextModel doc;
    RunConversion(settings, state, index, doc, port);
    ASSERT_EQ(port.messages.size(), 2u);
    EXPECT_EQ(port.messages[0], u"これは郵便番号ですか？");
    EXPECT_EQ(port.defaultButtons[0], 0);  // Yes
    EXPECT_EQ(port.questionSelections[0], u"〒12345 ");
    EXPECT_EQ(doc.Text(), answer == MsgAnswer::Yes ? u"〒333-0866 川口市芝中田２"
                                                    : u"〒12345 〒333-0866 川口市芝中田２");
  }
}

TEST(ConversionRun, ReplaceExistingOffLeavesOldCodes) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.ConfirmEach = 0;
  settings.ReplaceExisting = 0;
  AppState state;
  state.SourceText = u"〒333-0866 川口市芝中田２";
  ScriptedConversionPort port(state);
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  EXPECT_EQ(doc.Text(), u"〒333-0866 〒333-0866 川口市芝中田２");
}

TEST(ConversionRun, LongLinesAreScannedToTheirEnd) {
  const AddressIndex index = SmallIndex();
  Settings settings = DefaultSettings();
  settings.ConfirmEach = 0;
  settings.InsertBeforeAddress = 0;
  AppState state;
  const std::u16string filler(40000, u'x');
  state.SourceText = filler + u",千代田区丸の内１" + std::u16string(20000, u'y') + u",z";
  ScriptedConversionPort port(state);
  RichTextModel doc;
  RunConversion(settings, state, index, doc, port);
  EXPECT_EQ(doc.Text(), filler + u",千代田区丸の内１" + std::u16string(20000, u'y') + u"〒100-0005 ,z");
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
  settings.ConfirmEach = 0;
  settings.WriteLog = 0;
  settings.InsertBeforeAddress = 0;
  AppState state;
  state.SourceText = u"1,東京都千代田区丸ノ内１－１,メモ：千代田区丸の内支店と同じ";
  testing::ScriptedConversionPort port(state);
  RichTextModel doc;
  const RunResult result = RunConversion(settings, state, index, doc, port);
  ASSERT_EQ(result.converted, 1);
  const std::u16string text = doc.Text();
  const std::size_t code = text.find(u"〒");
  ASSERT_NE(code, std::u16string::npos) << ToUtf8(text);
  EXPECT_LT(code, text.find(u"メモ")) << ToUtf8(text);
}

}  // namespace
}  // namespace kirimo
