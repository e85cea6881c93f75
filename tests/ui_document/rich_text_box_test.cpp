// The control suite on the window control, a differential run against the model, and the
// control's own signals.

#include "ui/richtext/rich_text_box.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <random>

#include "document/rich_text_model.h"
#include "rich_text_suite.h"

namespace kirimo::testing {
namespace {

// Hands the shared typed suite a fresh window control behind the RichText interface, so the same
// tests run on it unchanged.
struct BoxFactory {
  static std::unique_ptr<RichText> Make() { return std::make_unique<RichTextBox>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Box, RichTextSuite, ::testing::Types<BoxFactory>);

// The same random edits on both implementations must leave the same text, selection and
// colours: this exercises the position mapping across many lines.
TEST(RichTextBox, AgreesWithTheModelUnderRandomEdits) {
  RichTextBox box;
  RichTextModel model;
  // A fixed seed replays the same 600 steps on every run, so the step number printed by a failing
  // assertion can be reproduced.
  std::mt19937 rng(20261213);
  // The pieces mix wide characters, half-width kana, CR LF, a lone CR and a lone LF. The empty
  // piece only deletes the selection, so insertions shift positions both within lines and across
  // them.
  const std::u16string pieces[] = {u"東京", u"a", u"B\r\n", u"\r\n", u"ｶﾅ", u"x\ny", u"", u"\r"};
  const Rgb colors[] = {kBlack, kBrightBlue, kBrightRed, kBrightMagenta};
  std::u16string start;
  // Each line is "line " plus a letter cycling A to Z plus CR LF, which is 8 units. The 200 lines
  // therefore start the text at 1600 units.
  for (int i = 0; i < 200; ++i) start += u"line " + std::u16string(1, u'A' + i % 26) + u"\r\n";
  box.SetText(start);
  model.SetText(start);
  for (int step = 0; step < 600; ++step) {
    const std::int64_t length = model.TextLength();
    // The start can be any position from 0 to the full length inclusive, so the caret may sit at
    // the very end. A length of up to 12 may run past the end, and the next checks compare how
    // each side settles it.
    const std::int64_t a = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
    const std::int64_t n = std::uniform_int_distribution<std::int64_t>(0, 12)(rng);
    for (RichText* doc : {static_cast<RichText*>(&box), static_cast<RichText*>(&model)}) {
      doc->SetSelStart(a);
      doc->SetSelLength(n);
    }
    ASSERT_EQ(box.SelStart(), model.SelStart()) << step;
    ASSERT_EQ(box.SelLength(), model.SelLength()) << step;
    ASSERT_EQ(box.SelText(), model.SelText()) << step;
    switch (rng() % 4) {
      case 0: {
        const auto& piece = pieces[rng() % std::size(pieces)];
        box.SetSelText(piece);
        model.SetSelText(piece);
        break;
      }
      case 1: {
        const Rgb color = colors[rng() % std::size(colors)];
        box.SetSelColor(color);
        model.SetSelColor(color);
        break;
      }
      case 2: {
        // The model's fragment is compared with the box's, then pasted on both at a fresh random
        // point. That point stays within the text because `length` was read this step, before any
        // change.
        const RichFragment f = model.SelRTF();
        ASSERT_EQ(box.SelRTF(), f) << step;
        const std::int64_t to = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
        box.SetSelStart(to);
        model.SetSelStart(to);
        box.SetSelRTF(f);
        model.SetSelRTF(f);
        break;
      }
      default: {
        // Odd steps search "LINE", which differs in case from the text's "line". Even steps search
        // a pattern that spans a line break. Both sides get the same start and -1, so only their
        // agreement is checked.
        const std::u16string what = step % 2 ? u"LINE" : u"e\r\nl";
        ASSERT_EQ(box.Find(what, a, -1), model.Find(what, a, -1)) << step;
        break;
      }
    }
    ASSERT_EQ(box.SelStart(), model.SelStart()) << step;
    ASSERT_EQ(box.TextLength(), model.TextLength()) << step;
  }
  // The whole text, and then its complete rich fragment with everything selected, must match. This
  // catches colour differences that the per-step checks never compare.
  EXPECT_EQ(box.Text(), model.Text());
  box.SetSelStart(0);
  box.SetSelLength(box.TextLength());
  model.SetSelStart(0);
  model.SetSelLength(model.TextLength());
  EXPECT_EQ(box.SelRTF(), model.SelRTF());
}

TEST(RichTextBox, ReportsTypedCharactersAndUserEdits) {
  RichTextBox box;
  box.show();
  box.SetText(u"abc");
  QSignalSpy typed(&box, &RichTextBox::KeyPress);
  QSignalSpy edited(&box, &RichTextBox::UserEdited);
  // Every call here goes through RichText, so UserEdited must stay silent. The spies count only
  // from their creation.
  box.SetSelText(u"programmatic");
  box.SetSelStart(0);
  box.SetSelLength(3);
  box.SetSelColor(kBrightRed);
  EXPECT_EQ(edited.count(), 0);

  QWidget* editor = box.Editor();
  // Expected KeyPress characters are x, Return as CR, Backspace as BS, and Ctrl+C as 0x03. Delete,
  // Left and F3 produce none.
  QTest::keyClick(editor, Qt::Key_X);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Delete);  // no character
  QTest::keyClick(editor, Qt::Key_Left);
  QTest::keyClick(editor, Qt::Key_F3);
  std::vector<char16_t> chars;
  for (const auto& args : typed) chars.push_back(args.at(0).value<char16_t>());
  EXPECT_EQ(chars, (std::vector<char16_t>{u'x', u'\r', u'\b', 0x03}));
  EXPECT_GT(edited.count(), 0);

  // Shift+Enter makes an ordinary line break.
  box.SetText(u"ab");
  box.SetSelStart(1);
  // Shift+Return at offset 1 inserts CR LF between the two letters.
  QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(box.Text(), u"a\r\nb");
}

// A selection made through RichText reaches the editor the user sees, and the arrow keys
// go on from it.
TEST(RichTextBox, SelectionReachesTheEditorAndKeysContinueFromIt) {
  RichTextBox box;
  box.show();
  // "abcd\r\n" takes offsets 0 to 5, so offset 8 is 'g'. The 5 units cover g, h, CR, LF and i, and
  // the editor reports the CR LF break as a single "\n".
  box.SetText(u"abcd\r\nefgh\r\nijkl");
  box.SetSelStart(8);
  box.SetSelLength(5);
  // Pending events are processed so that the editor holds the selection before it is queried.
  QCoreApplication::processEvents();
  EXPECT_EQ(box.Editor()->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("gh\ni"));
  box.SetText(u"abcd\r\nabcd\r\nabcd");
  // The third line begins at offset 12, so offset 14 is its 'c'. Up should land on offset 8, the
  // 'c' of the second line.
  box.SetSelStart(14);  // the third line's 'c'
  QTest::keyClick(box.Editor(), Qt::Key_Up);
  EXPECT_EQ(box.SelStart(), 8);  // the same column a line up
  // Extends the selection from the caret at 8 by one unit.
  QTest::keyClick(box.Editor(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(box.SelText(), u"c");
}

}  // namespace
}  // namespace kirimo::testing

int main(int argc, char** argv) {
  // The QApplication must exist before any test creates a widget, so it is built before
  // RUN_ALL_TESTS.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
