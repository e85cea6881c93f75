// The control suite on the window control, a differential run against the model, and the
// control's own signals.

#include "ui/richtext/rich_text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <random>

#include "document/rich_text_model.h"
#include "rich_text_suite.h"

namespace kirimo::testing {
namespace {

struct BoxFactory {
  static std::unique_ptr<RichText> Make() { return std::make_unique<RichTextBox>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Box, RichTextSuite, ::testing::Types<BoxFactory>);

// The same random edits on both implementations must leave the same text and colours, and
// the window's selection must clip as the document's ranges do: this exercises the position
// mapping across many lines.
TEST(RichTextBox, AgreesWithTheModelUnderRandomEdits) {
  RichTextBox box;
  RichTextModel model;
  std::mt19937 rng(20261213);
  const std::u16string pieces[] = {u"東京", u"a", u"B\r\n", u"\r\n", u"ｶﾅ", u"x\ny", u"", u"\r"};
  const Rgb colors[] = {kBlack, kBrightBlue, kBrightRed, kBrightMagenta};
  std::u16string start;
  for (int i = 0; i < 200; ++i) start += u"line " + std::u16string(1, u'A' + i % 26) + u"\r\n";
  box.SetText(start);
  model.SetText(start);
  for (int step = 0; step < 600; ++step) {
    const std::int64_t length = model.TextLength();
    const std::int64_t a = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
    const std::int64_t n = std::uniform_int_distribution<std::int64_t>(0, 12)(rng);
    const TextRange range{a, a + n};
    box.SetSelection(range);
    ASSERT_EQ(box.Selection(), model.Clip(range)) << step;
    ASSERT_EQ(box.SelText(), model.TextIn(range)) << step;
    switch (rng() % 4) {
      case 0: {
        const auto& piece = pieces[rng() % std::size(pieces)];
        const TextRange put = box.Replace(range, std::u16string_view(piece));
        ASSERT_EQ(put, model.Replace(range, std::u16string_view(piece))) << step;
        // A program's edit leaves the caret behind what it put in.
        ASSERT_EQ(box.Selection(), (TextRange{put.to, put.to})) << step;
        break;
      }
      case 1: {
        const Rgb color = colors[rng() % std::size(colors)];
        box.Colour(range, color);
        model.Colour(range, color);
        ASSERT_EQ(box.Selection(), model.Clip(range)) << step;  // colouring moves no selection
        break;
      }
      case 2: {
        const RichFragment f = model.FragmentIn(range);
        ASSERT_EQ(box.FragmentIn(range), f) << step;
        const std::int64_t to = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
        ASSERT_EQ(box.Replace({to, to}, f), model.Replace({to, to}, f)) << step;
        break;
      }
      default: {
        const std::u16string what = step % 2 ? u"LINE" : u"e\r\nl";
        ASSERT_EQ(box.Find(what, a, -1), model.Find(what, a, -1)) << step;
        ASSERT_EQ(box.Selection(), model.Clip(range)) << step;  // a search moves no selection
        break;
      }
    }
    ASSERT_EQ(box.TextLength(), model.TextLength()) << step;
  }
  EXPECT_EQ(box.Text(), model.Text());
  EXPECT_EQ(box.FragmentIn({0, box.TextLength()}), model.FragmentIn({0, model.TextLength()}));
}

TEST(RichTextBox, ReportsTypedCharactersAndUserEdits) {
  RichTextBox box;
  box.show();
  box.SetText(u"abc");
  QSignalSpy typed(&box, &RichTextBox::KeyPress);
  QSignalSpy edited(&box, &RichTextBox::UserEdited);
  box.SetSelText(u"programmatic");
  box.Colour({0, 3}, kBrightRed);
  EXPECT_EQ(edited.count(), 0);

  QWidget* editor = box.Editor();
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
  QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(box.Text(), u"a\r\nb");
}

// A selection made through RichText reaches the editor the user sees, and the arrow keys
// go on from it.
TEST(RichTextBox, SelectionReachesTheEditorAndKeysContinueFromIt) {
  RichTextBox box;
  box.show();
  box.SetText(u"abcd\r\nefgh\r\nijkl");
  box.SetSelStart(8);
  box.SetSelLength(5);
  QCoreApplication::processEvents();
  EXPECT_EQ(box.Editor()->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("gh\ni"));
  box.SetText(u"abcd\r\nabcd\r\nabcd");
  box.SetSelStart(14);  // the third line's 'c'
  QTest::keyClick(box.Editor(), Qt::Key_Up);
  EXPECT_EQ(box.SelStart(), 8);  // the same column a line up
  QTest::keyClick(box.Editor(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(box.SelText(), u"c");
}

// What the user's keys do to the text and the caret, from a given text and selection.
struct KeyCase {
  const char* name;
  std::u16string text;
  std::int64_t anchor;
  std::int64_t caret;
  std::vector<std::pair<int, int>> keys;  // key, modifiers
  std::u16string wantText;
  std::int64_t wantStart;
  std::int64_t wantLength;
};

TEST(RichTextEditor, KeysEditAndMoveAsInATextField) {
  constexpr int kShift = Qt::ShiftModifier;
  constexpr int kCtrl = Qt::ControlModifier;
  const std::u16string pair = u"\U00020B9F";  // a kanji outside the basic plane
  const KeyCase cases[] = {
      {"backspace joins lines", u"ab\r\ncd", 4, 4, {{Qt::Key_Backspace, 0}}, u"abcd", 2, 0},
      {"delete joins lines", u"ab\r\ncd", 2, 2, {{Qt::Key_Delete, 0}}, u"abcd", 2, 0},
      {"backspace takes a surrogate pair whole", u"a" + pair + u"b", 3, 3, {{Qt::Key_Backspace, 0}}, u"ab", 1, 0},
      {"delete takes a surrogate pair whole", u"a" + pair + u"b", 1, 1, {{Qt::Key_Delete, 0}}, u"ab", 1, 0},
      {"enter makes CR LF", u"ab", 1, 1, {{Qt::Key_Return, 0}}, u"a\r\nb", 3, 0},
      {"tab is typed", u"ab", 1, 1, {{Qt::Key_Tab, 0}}, u"a\tb", 2, 0},
      {"typing replaces the selection", u"abcd", 1, 3, {{Qt::Key_X, 0}}, u"axd", 2, 0},
      {"right steps over a line break", u"ab\r\ncd", 2, 2, {{Qt::Key_Right, 0}}, u"ab\r\ncd", 4, 0},
      {"left from a line start", u"ab\r\ncd", 4, 4, {{Qt::Key_Left, 0}}, u"ab\r\ncd", 2, 0},
      {"left collapses a selection to its start", u"abcd", 1, 3, {{Qt::Key_Right, kShift}, {Qt::Key_Left, 0}}, u"abcd", 1, 0},
      {"shift+end selects to the line end", u"abc\r\nd", 1, 1, {{Qt::Key_End, kShift}}, u"abc\r\nd", 1, 2},
      {"shift+down selects across the break", u"abc\r\ndef", 1, 1, {{Qt::Key_Down, kShift}}, u"abc\r\ndef", 1, 5},
      {"down on the last line goes to its end", u"ab\r\ncd", 5, 5, {{Qt::Key_Down, 0}}, u"ab\r\ncd", 6, 0},
      {"up on the first line goes to its start", u"abc", 2, 2, {{Qt::Key_Up, 0}}, u"abc", 0, 0},
      {"ctrl+end and ctrl+home", u"ab\r\ncd", 1, 1, {{Qt::Key_End, kCtrl}}, u"ab\r\ncd", 6, 0},
      {"select all then type", u"ab\r\ncd", 0, 0, {{Qt::Key_A, kCtrl}, {Qt::Key_Z, 0}}, u"z", 1, 0},
      {"backspace on a selected line break", u"ab\r\ncd", 2, 4, {{Qt::Key_Backspace, 0}}, u"abcd", 2, 0},
      {"undo and redo of typing", u"ab", 2, 2,
       {{Qt::Key_X, 0}, {Qt::Key_Y, 0}, {Qt::Key_Z, kCtrl}, {Qt::Key_Y, kCtrl}, {Qt::Key_Z, kCtrl}},
       u"ab", 2, 0},
      {"undo of a deleted break", u"ab\r\ncd", 4, 4, {{Qt::Key_Backspace, 0}, {Qt::Key_Z, kCtrl}}, u"ab\r\ncd", 4, 0},
  };
  for (const KeyCase& c : cases) {
    RichTextBox box;
    box.show();
    box.SetText(c.text);
    box.SetSelStart(c.anchor);
    box.SetSelLength(0);
    // Anchor and caret as a user would leave them: the caret end moves.
    const std::int64_t from = std::min(c.anchor, c.caret);
    box.SetSelStart(from);
    box.SetSelLength(std::max(c.anchor, c.caret) - from);
    for (const auto& [key, mods] : c.keys)
      QTest::keyClick(box.Editor(), static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(mods));
    EXPECT_EQ(box.Text(), c.wantText) << c.name;
    EXPECT_EQ(box.SelStart(), c.wantStart) << c.name;
    EXPECT_EQ(box.SelLength(), c.wantLength) << c.name;
  }
}

// Undo goes back through the program's own edits too, in order, so that positions stay right.
TEST(RichTextEditor, UndoWalksBackThroughProgramAndUserEdits) {
  RichTextBox box;
  box.show();
  box.SetText(u"東京都\r\n大阪府");
  box.SetSelStart(5);
  box.SetSelText(u"〒530 ");
  box.SetSelStart(0);
  QTest::keyClicks(box.Editor(), QStringLiteral("ab"));
  EXPECT_EQ(box.Text(), u"ab東京都\r\n〒530 大阪府");
  QTest::keyClick(box.Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), u"東京都\r\n〒530 大阪府");
  QTest::keyClick(box.Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), u"東京都\r\n大阪府");
  EXPECT_FALSE(box.CanUndo());
  QTest::keyClick(box.Editor(), Qt::Key_Y, Qt::ControlModifier);
  QTest::keyClick(box.Editor(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), u"ab東京都\r\n〒530 大阪府");
  box.SetText(u"new");
  EXPECT_FALSE(box.CanUndo());
}

// A program edit over a long selection (a conversion of the whole text) undone: the caret goes
// back to where that selection began, so the view does not jump to the end of the document.
TEST(RichTextEditor, UndoOfAReplacedSelectionPutsTheCaretAtItsStart) {
  RichTextBox box;
  box.show();
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += u"東京都千代田区\r\n";
  box.SetText(text);
  box.SetSelStart(9);
  box.SetSelLength(static_cast<std::int64_t>(text.size()) - 9);
  box.SetSelText(u"〒100-0000");
  QTest::keyClick(box.Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.SelStart(), 9);
  EXPECT_EQ(box.SelLength(), 0);
}

TEST(RichTextEditor, ClipboardUsesPlainLineBreaksAndReadOnlyRefusesEdits) {
  RichTextBox box;
  box.show();
  box.SetText(u"ab\r\ncd");
  box.SetSelStart(1);
  box.SetSelLength(4);
  QTest::keyClick(box.Editor(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b\nc"));
  QApplication::clipboard()->setText(QStringLiteral("x\ny\rz"));
  box.SetSelStart(6);
  QTest::keyClick(box.Editor(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), u"ab\r\ncdx\r\ny\r\nz");

  box.Editor()->setReadOnly(true);
  box.SetSelStart(0);
  QTest::keyClick(box.Editor(), Qt::Key_Q);
  QTest::keyClick(box.Editor(), Qt::Key_Delete);
  QTest::keyClick(box.Editor(), Qt::Key_V, Qt::ControlModifier);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("東京"));
  QApplication::sendEvent(box.Editor(), &commit);
  EXPECT_EQ(box.Text(), u"ab\r\ncdx\r\ny\r\nz");
  QTest::keyClick(box.Editor(), Qt::Key_End, Qt::ShiftModifier);  // still selectable
  EXPECT_EQ(box.SelText(), u"ab");
}

// Text being composed is shown at the caret but is no part of the text until committed.
TEST(RichTextEditor, InputMethodPreeditAndCommit) {
  RichTextBox box;
  box.show();
  box.SetText(u"住所：\r\n");
  box.SetSelStart(3);
  QSignalSpy edited(&box, &RichTextBox::UserEdited);
  QInputMethodEvent composing(QStringLiteral("とうきょう"), {});
  QApplication::sendEvent(box.Editor(), &composing);
  box.Refresh();
  EXPECT_EQ(box.Text(), u"住所：\r\n");
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(box.Editor()->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("住所："));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("東京"));
  QApplication::sendEvent(box.Editor(), &commit);
  EXPECT_EQ(box.Text(), u"住所：東京\r\n");
  EXPECT_EQ(box.SelStart(), 5);
  EXPECT_EQ(edited.count(), 1);
  EXPECT_EQ(box.Editor()->inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);
}

// The mouse places the caret on the line under it and a drag selects; a selection far down a
// long document is scrolled into view.
TEST(RichTextEditor, MouseSelectsAndSelectionsAreScrolledIntoView) {
  RichTextBox box;
  box.resize(400, 300);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  std::u16string text;
  for (int i = 0; i < 10000; ++i) text += u"行" + std::u16string(1, u'0' + i % 10) + u"\r\n";
  box.SetText(text);
  QWidget* view = box.Editor()->viewport();
  const int lineHeight = box.Editor()->fontMetrics().lineSpacing();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1, 4 + lineHeight * 2 + lineHeight / 2));
  EXPECT_EQ(box.SelStart(), 8);  // the third line's start
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, 4 + lineHeight / 2));
  QTest::mouseMove(view, QPoint(1, 4 + lineHeight + lineHeight / 2));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(1, 4 + lineHeight + lineHeight / 2));
  EXPECT_EQ(box.SelText(), u"行0\r\n");

  const std::optional<TextRange> hit = box.Find(u"行7", 5000 * 4);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->from, 5007 * 4);
  box.SetSelection(*hit);  // as the find command shows it
  QCoreApplication::processEvents();
  const std::int64_t first = box.Editor()->FirstVisibleLine();
  EXPECT_LE(first, 5007);
  EXPECT_GT(first + box.Editor()->viewport()->height() / lineHeight, 5007);
  EXPECT_TRUE(box.Editor()->viewport()->rect().intersects(box.Editor()->CaretRect()));
}

// Keys that bring text: AltGr characters (Ctrl+Alt on some keyboards) and characters outside
// the basic plane are typed; Ctrl with a letter is a command and types nothing.
TEST(RichTextEditor, TypedTextFromEveryKindOfKey) {
  RichTextBox box;
  box.show();
  box.SetText(u"");
  auto send = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(box.Editor(), &press);
  };
  send(Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@"));
  send(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf16(u"\U00020BB7"));
  send(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x200D)));  // a joiner
  send(Qt::Key_B, Qt::ControlModifier, QString(QChar(0x02)));
  send(Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
  EXPECT_EQ(box.Text(), u"@\U00020BB7\u200D");
}

// A conversion ends by writing an empty TextAfter; that must not leave an undo step that does
// nothing, or the first Ctrl+Z after it would seem dead.
TEST(RichTextEditor, EmptyProgramEditsLeaveNoUndoStep) {
  RichTextBox box;
  box.show();
  box.SetText(u"abc");
  box.SetSelStart(3);
  QTest::keyClick(box.Editor(), Qt::Key_X);
  box.SetSelText(u"");
  box.Replace(box.Selection(), RichFragment{});
  QTest::keyClick(box.Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box.Text(), u"abc");
}

// Composing over a selection replaces it, and every caret move is told to the input method,
// which places its candidate window there.
TEST(RichTextEditor, InputMethodFollowsTheCaretAndReplacesTheSelection) {
  RichTextBox box;
  box.show();
  box.activateWindow();
  box.Editor()->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  box.SetText(u"abcd\r\nefgh");
  QSignalSpy moved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
  QTest::keyClick(box.Editor(), Qt::Key_Down);
  QTest::keyClick(box.Editor(), Qt::Key_End);
  EXPECT_GE(moved.count(), 2);

  box.SetSelStart(1);
  box.SetSelLength(2);
  QInputMethodEvent composing(QStringLiteral("とう"), {});
  QApplication::sendEvent(box.Editor(), &composing);
  EXPECT_EQ(box.Text(), u"ad\r\nefgh");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("東"));
  QApplication::sendEvent(box.Editor(), &commit);
  EXPECT_EQ(box.Text(), u"a東d\r\nefgh");
}

// A very long line is laid out only around what is on screen: the caret still lands where it
// is drawn, and typing far along it stays quick enough to test at all.
TEST(RichTextEditor, VeryLongLinesPlaceTheCaretWhereItIsDrawn) {
  RichTextBox box;
  box.resize(500, 200);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  std::u16string line;
  while (line.size() < 200000) line += u"東京都千代田区1-1,ｶﾅ;";
  box.SetText(u"first\r\n" + line + u"\r\nlast");
  for (const std::int64_t offset : {5, 4000, 150001}) {
    const std::int64_t pos = 7 + offset;
    box.SetSelStart(pos);
    QCoreApplication::processEvents();
    const QRect caret = box.Editor()->CaretRect();
    ASSERT_TRUE(box.Editor()->viewport()->rect().contains(caret.center())) << offset;
    box.SetSelStart(0);
    QTest::mouseClick(box.Editor()->viewport(), Qt::LeftButton, {}, QPoint(caret.x(), caret.center().y()));
    EXPECT_EQ(box.SelStart(), pos) << offset;
  }
  QTest::keyClick(box.Editor(), Qt::Key_End);
  QTest::keyClick(box.Editor(), Qt::Key_X);
  EXPECT_EQ(box.Model().LineEnd(1), 7 + static_cast<std::int64_t>(line.size()) + 1);
  QTest::keyClick(box.Editor(), Qt::Key_Down);
  EXPECT_EQ(box.Model().LineOf(box.SelStart()), 2);
}

// A document put in by an edit (a conversion's result) is as wide as the same text set whole:
// the widest line counts wherever it stands among many short ones, and beside a very long one.
TEST(RichTextEditor, AnEditOfTheWholeTextMeasuresItsWidestLine) {
  std::u16string shortLines;
  for (int i = 0; i < 30000; ++i) shortLines += u"佐藤 美咲,和歌山県西牟婁郡白浜町\r\n";
  const std::u16string building = u"とても長い建物の名前が続く行ですとても長い建物の名前が続く行です";
  std::u16string inTheMiddle = shortLines;
  inTheMiddle.insert(inTheMiddle.size() / 2 + 17, building);  // inside a line
  const std::u16string atTheEnd = shortLines + building;
  const std::u16string longLine = shortLines + std::u16string(5000, u'x') + u"\r\n" + shortLines;
  for (const std::u16string& text : {inTheMiddle, atTheEnd, longLine}) {
    RichTextBox set, edited;
    for (RichTextBox* box : {&set, &edited}) {
      box->resize(500, 200);
      box->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    }
    set.SetText(text);
    edited.Replace({0, 0}, RichFragment{text, {}, {}});
    QCoreApplication::processEvents();
    EXPECT_GT(set.Editor()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(edited.Editor()->horizontalScrollBar()->maximum(), set.Editor()->horizontalScrollBar()->maximum());
  }
}

// Text dropped from another program lands where it is dropped, as the user's own edit.
TEST(RichTextEditor, DroppedTextIsInsertedAtTheDropPoint) {
  RichTextBox box;
  box.resize(400, 200);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.SetText(u"abc\r\ndef");
  QSignalSpy edited(&box, &RichTextBox::UserEdited);
  QMimeData data;
  data.setText(QStringLiteral("X\nY"));
  const int lineHeight = box.Editor()->fontMetrics().lineSpacing();
  const QPointF at(1, 4 + lineHeight + lineHeight / 2);  // the start of the second line
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.Editor()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box.Editor()->viewport(), &drop);
  EXPECT_EQ(box.Text(), u"abc\r\nX\r\nYdef");
  EXPECT_EQ(edited.count(), 1);
}

// On a long line of narrow characters (narrower than the estimate in any proportional font),
// the view is still filled with text from edge to edge, and word moves and double clicks see
// a whole word even where it is longer than the part laid out.
TEST(RichTextEditor, LongLinesFillTheViewAndKeepWordsWhole) {
  RichTextBox box;
  box.resize(500, 200);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.SetText(std::u16string(20000, u','));
  box.SetSelStart(10000);
  QCoreApplication::processEvents();
  const QImage shot = box.Editor()->viewport()->grab().toImage();
  auto inked = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (qGray(shot.pixel(x, y)) < 128) ++n;
    return n;
  };
  EXPECT_GT(inked(0, shot.width() / 3), 0);
  EXPECT_GT(inked(shot.width() * 2 / 3, shot.width()), 0);

  box.SetText(std::u16string(5000, u'a') + u" bb");
  box.SetSelStart(0);
  QTest::keyClick(box.Editor(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_GE(box.SelStart(), 5000);
  box.SetSelStart(2500);
  QCoreApplication::processEvents();
  const QRect caret = box.Editor()->CaretRect();
  QTest::mouseDClick(box.Editor()->viewport(), Qt::LeftButton, {}, caret.center());
  EXPECT_EQ(box.SelStart(), 0);
  EXPECT_EQ(box.SelLength(), 5000);
}

}  // namespace
}  // namespace kirimo::testing

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
