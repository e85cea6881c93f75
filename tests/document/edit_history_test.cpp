// Undo and redo on the display-free document: every step gives back exactly the text and the
// colours it replaced.

#include "document/edit_history.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kirimo {
namespace {

RichFragment Whole(RichTextModel& model) {
  return model.FragmentIn({0, model.TextLength()});
}

RichFragment Plain(std::u16string text) {
  RichFragment fragment;
  fragment.text = std::move(text);
  return fragment;
}

std::vector<LineEndAt> Ends(const RichTextModel& model) { return model.LineEndsAt(0, model.TextLength()); }

TEST(EditHistory, EachStepUndoesAndRedoesToTheSameTextAndColours) {
  RichTextModel model;
  model.SetText(u"山田\r\n千代田区丸の内１\r\n川口市芝中田２");
  model.Colour({4, 11}, kBrightBlue);
  EditHistory history;
  history.Clear();

  std::vector<RichFragment> states{Whole(model)};
  std::vector<std::uint64_t> versions{history.Version()};
  auto note = [&] {
    states.push_back(Whole(model));
    versions.push_back(history.Version());
  };
  // A whole-text replacement with colours (a conversion), a deletion across a line break,
  // typed characters (one step), and a group of scattered edits (a batch replacement).
  history.Replace(model, 0, model.TextLength(),
                  {u"山田\r\n〒100-0005 千代田区丸の内１\r\n川口市芝中田２", {{4, 10, kBrightMagenta}, {14, 7, kBrightBlue}}, {}},
                  0);
  note();
  history.Replace(model, 1, 6, Plain(u""), 1);
  note();
  for (const char16_t c : std::u16string(u"abc")) {
    const std::int64_t at = model.TextLength();
    history.Replace(model, at, at, Plain(std::u16string(1, c)), at, true);
  }
  note();
  history.BeginGroup();
  history.Replace(model, 0, 1, Plain(u"XX"), 0);
  history.Replace(model, 5, 6, Plain(u""), 0);
  history.Replace(model, model.TextLength() - 1, model.TextLength(), Plain(u"ZZZ"), 0);
  history.EndGroup();
  note();

  for (std::size_t step = states.size() - 1; step > 0; --step) {
    ASSERT_TRUE(history.Undo(model));
    EXPECT_EQ(Whole(model), states[step - 1]) << "undo to state " << step - 1;
    EXPECT_EQ(history.Version(), versions[step - 1]);
  }
  EXPECT_FALSE(history.CanUndo());
  for (std::size_t step = 1; step < states.size(); ++step) {
    ASSERT_TRUE(history.Redo(model));
    EXPECT_EQ(Whole(model), states[step]) << "redo to state " << step;
    EXPECT_EQ(history.Version(), versions[step]);
  }
  EXPECT_FALSE(history.CanRedo());
}

TEST(EditHistory, VersionsNameTheText) {
  RichTextModel model;
  model.SetText(u"abc");
  EditHistory history;
  history.Clear();
  const std::uint64_t opened = history.Version();
  history.Replace(model, 3, 3, Plain(u"d"), 3, true);
  const std::uint64_t typed = history.Version();
  EXPECT_NE(typed, opened);
  // Typing on joins the step but is another text.
  history.Replace(model, 4, 4, Plain(u"e"), 4, true);
  EXPECT_NE(history.Version(), typed);
  history.Undo(model);
  EXPECT_EQ(history.Version(), opened);
  EXPECT_EQ(model.Text(), u"abc");
  // A new edit after an undo is never taken for the step it replaced.
  history.Replace(model, 0, 0, Plain(u"z"), 0);
  EXPECT_NE(history.Version(), typed);
  EXPECT_FALSE(history.CanRedo());
  // An edit that changes nothing is no step.
  const std::uint64_t before = history.Version();
  history.Replace(model, 2, 2, Plain(u""), 2);
  EXPECT_EQ(history.Version(), before);
}

// A step is held while it is done and not undone, whatever edits follow it; undone it is not,
// redone it is again, and a new edit after its undo drops it for good.
TEST(EditHistory, HoldsTheStepsDoneAndNotUndone) {
  RichTextModel model;
  model.SetText(u"abc");
  EditHistory history;
  history.Clear();
  const std::uint64_t opened = history.Version();
  history.Replace(model, 0, 3, Plain(u"ABC"), 0);
  const std::uint64_t converted = history.Version();
  history.Replace(model, 3, 3, Plain(u"d"), 3, true);
  EXPECT_TRUE(history.Holds(opened));
  EXPECT_TRUE(history.Holds(converted));
  history.Undo(model);
  EXPECT_TRUE(history.Holds(converted));
  history.Undo(model);
  EXPECT_FALSE(history.Holds(converted));
  EXPECT_TRUE(history.Holds(opened));
  history.Redo(model);
  EXPECT_TRUE(history.Holds(converted));
  history.Undo(model);
  history.Replace(model, 0, 0, Plain(u"z"), 0);
  EXPECT_FALSE(history.Holds(converted));
  history.Clear();
  EXPECT_FALSE(history.Holds(opened));  // another text
}

// A file read with mixed line ends: its odd breaks move with the text around them, a typed break
// is of the main kind, and a break deleted and brought back by undo is the one it was.
TEST(EditHistory, LineEndsKeptAsideComeBackWithUndo) {
  RichTextModel model;
  model.TakeText(u"a\r\nb\r\nc\r\nd", {{1, LineEnd::Lf}, {7, LineEnd::Cr}});
  EditHistory history;
  history.Clear();
  history.Replace(model, 0, 0, Plain(u"xx\r\n"), 0);
  EXPECT_EQ(Ends(model), (std::vector<LineEndAt>{{5, LineEnd::Lf}, {11, LineEnd::Cr}}));
  history.Replace(model, 5, 7, Plain(u""), 5);  // the lone LF between a and b
  EXPECT_EQ(model.Text(), u"xx\r\nab\r\nc\r\nd");
  EXPECT_EQ(Ends(model), (std::vector<LineEndAt>{{9, LineEnd::Cr}}));
  history.Replace(model, 5, 5, Plain(u"\r\n"), 5, true);  // Enter typed where it was
  EXPECT_EQ(model.Text(), u"xx\r\na\r\nb\r\nc\r\nd");
  EXPECT_EQ(Ends(model), (std::vector<LineEndAt>{{11, LineEnd::Cr}}));

  const std::vector<std::vector<LineEndAt>> back{
      {{9, LineEnd::Cr}}, {{5, LineEnd::Lf}, {11, LineEnd::Cr}}, {{1, LineEnd::Lf}, {7, LineEnd::Cr}}};
  for (const auto& ends : back) {
    ASSERT_TRUE(history.Undo(model));
    EXPECT_EQ(Ends(model), ends);
  }
  EXPECT_EQ(model.Text(), u"a\r\nb\r\nc\r\nd");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.Redo(model));
  EXPECT_EQ(Ends(model), (std::vector<LineEndAt>{{11, LineEnd::Cr}}));

  // A piece taken with its marks and put elsewhere keeps them; lone breaks in it become CR LF
  // without losing the marks behind them.
  RichFragment piece;
  piece.text = u"p\nq\r\nr";
  piece.lineEnds = {{3, LineEnd::Cr}};
  model.Replace({0, 0}, piece);
  EXPECT_EQ(model.TextAt(0, 7), u"p\r\nq\r\nr");
  EXPECT_EQ(Ends(model), (std::vector<LineEndAt>{{4, LineEnd::Cr}, {18, LineEnd::Cr}}));
}

// A whole text replaced by one the caller gives up (a conversion put in) changes places with
// the old one: undo and redo give back each exactly, with colours and marked breaks, also when
// the new text has lone breaks or the replacement is one of several edits of a group.
TEST(EditHistory, WholeTextTakenOverUndoesExactly) {
  struct Case {
    const char* what;
    RichFragment after;
    bool grouped;
  };
  const std::vector<Case> cases{
      {"coloured, CR LF", {u"〒100-0005 千代田区\r\nb", {{0, 9, kBrightMagenta}, {10, 4, kBrightBlue}}, {}}, false},
      {"lone breaks with a mark", {u"x\ny\rz\r\n", {{0, 3, kBrightRed}}, {{3, LineEnd::Cr}}}, false},
      {"empty", {}, false},
      {"in a group after a partial edit", {u"p\r\nq", {}, {{1, LineEnd::Lf}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RichTextModel model;
    model.TakeText(u"a\r\nb\r\nc", {{1, LineEnd::Lf}});
    model.Colour({3, 4}, kBrightBlue);
    EditHistory history;
    history.Clear();
    const RichFragment before = Whole(model);
    if (c.grouped) {
      history.BeginGroup();
      history.Replace(model, 0, 1, Plain(u"A"), 0);
    }
    RichFragment after = c.after;
    history.Replace(model, 0, model.TextLength(), std::move(after), 0);
    if (c.grouped) history.EndGroup();
    RichTextModel expected;
    expected.Replace({0, 0}, c.after);
    const RichFragment converted = Whole(expected);
    EXPECT_EQ(Whole(model), converted);
    ASSERT_TRUE(history.Undo(model));
    EXPECT_EQ(Whole(model), before);
    EXPECT_FALSE(history.CanUndo());
    ASSERT_TRUE(history.Redo(model));
    EXPECT_EQ(Whole(model), converted);
    ASSERT_TRUE(history.Undo(model));
    EXPECT_EQ(Whole(model), before);
  }
}

// Many random edits of a text with marked breaks, pieces of it copied about with their marks:
// undoing every step gives back each earlier text with its marks, and redoing them the later.
TEST(EditHistory, RandomEditsOfMarkedBreaksUndoExactly) {
  RichTextModel model;
  std::u16string text;
  std::vector<LineEndAt> ends;
  for (int i = 0; i < 150; ++i) {
    text += u"line";
    if (i % 3 != 0) ends.push_back({static_cast<std::int64_t>(text.size()), i % 3 == 1 ? LineEnd::Lf : LineEnd::Cr});
    text += u"\r\n";
  }
  model.TakeText(std::move(text), ends);
  EditHistory history;
  history.Clear();
  std::mt19937 rng(11);
  const std::u16string typed[] = {u"", u"x", u"\r\n", u"y\r\nz"};
  std::vector<RichFragment> states{Whole(model)};
  for (int step = 0; step < 300; ++step) {
    auto pick = [&](std::int64_t up) { return std::uniform_int_distribution<std::int64_t>(0, up)(rng); };
    RichFragment insert = Plain(typed[rng() % std::size(typed)]);
    if (rng() % 2 == 0) {  // a piece of the text itself, as a move or a copy would take it
      const std::int64_t at = pick(model.TextLength());
      insert = model.FragmentIn({at, at + pick(20)});
    }
    const std::int64_t from = pick(model.TextLength());
    const std::uint64_t version = history.Version();
    history.Replace(model, from, from + pick(6), insert, from);
    if (history.Version() == version) continue;  // an edit that changed nothing is no step
    states.push_back(Whole(model));
    for (const LineEndAt& end : states.back().lineEnds)
      ASSERT_EQ(model.TextAt(end.at, 2), u"\r\n") << "step " << step;
  }
  ASSERT_GT(states.back().lineEnds.size(), 0u);
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.Undo(model));
    ASSERT_EQ(Whole(model), states[i - 1]) << "undo to " << i - 1;
  }
  while (history.Redo(model)) {
  }
  EXPECT_EQ(Whole(model), states.back());
}

}  // namespace
}  // namespace kirimo
