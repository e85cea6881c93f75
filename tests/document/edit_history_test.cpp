// Undo and redo on the display-free document: every step gives back exactly the text and the
// colours it replaced.

#include "document/edit_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kirimo {
namespace {

RichFragment Whole(RichTextModel& model) {
  model.SetSelStart(0);
  model.SetSelLength(model.TextLength());
  return model.SelRTF();
}

RichFragment Plain(std::u16string text) { return {std::move(text), {}}; }

TEST(EditHistory, EachStepUndoesAndRedoesToTheSameTextAndColours) {
  RichTextModel model;
  model.SetText(u"山田\r\n千代田区丸の内１\r\n川口市芝中田２");
  model.SetSelStart(4);
  model.SetSelLength(7);
  model.SetSelColor(kBrightBlue);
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
                  {u"山田\r\n〒100-0005 千代田区丸の内１\r\n川口市芝中田２", {{4, 10, kBrightMagenta}, {14, 7, kBrightBlue}}},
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

}  // namespace
}  // namespace kirimo
