// The main window: menus, caption, geometry, the close question, typing, the small commands.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QPushButton>
#include <QtTest>
#include <QGuiApplication>
#include <QScreen>

#include "app/constants.h"
#include "app/settings.h"
#include "fake_ports.h"
#include "ui/main/help_viewer.h"
#include "ui/main/kirimo_window.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;
using kirimo::testing::FakeUserPort;

namespace {

// The settings of a first start, as far as the window reads them.
Settings FirstStartSettings() {
  // With both mainTop and mainLeft at -1, firstStartCentresWindowAndLogo expects the window
  // centred on its screen. oneNegativeCoordinateStillApplied shows that one negative coordinate
  // alone is still taken as a position.
  Settings s;
  s.soundEnabled = true;
  s.mainTop = -1;
  s.mainLeft = -1;
  // 0 is what a closed normal window records; maximisedWindowOpensMaximised shows that 2 is
  // recorded for a maximised one and brings the window back maximised.
  s.mainWindowState = 0;
  return s;
}

// Each test builds its own Fixture, so the settings and the fake port's answers, questions and
// played sounds start empty. The window writes into f.settings and f.port, as closeQuestion and
// geometryRecordedAndRestored check, so the Fixture has to outlive every Kirimo built from it.
struct Fixture {
  explicit Fixture(const QString& appDir) {
    // PortablePaths roots everything in appDir, which is where
    // helpCommandPlaysCueThenOpensContents expects the viewer to find KIRIMO.HLP.
    paths = PortablePaths(ToU16(appDir));
    settings = FirstStartSettings();
  }
  Settings settings;
  ProgramPaths paths;
  FakeUserPort port;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all tests and writes the help file into the shared appDir_. Its h1 carries
  // the id "contents", the fragment the help command opens to.
  void initTestCase() {
    QVERIFY(appDir_.isValid());
    QFile help(appDir_.path() + QStringLiteral("/KIRIMO.HLP"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("<html><body><h1 id=\"contents\">Contents</h1><p>help text</p></body></html>");
  }

  // Checks the menus after Load: captions, shortcuts, enabled state and which menu holds each
  // action. At first start, only Open, Exit, CheckCodes, Settings, DictionaryUpdate and the two
  // help items are enabled.
  void menusAtFirstStart() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();

    const QStringList titles = {QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("実行(&R)"), QStringLiteral("検索(&S)"),
                                QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")};
    QStringList shown;
    // The titles are compared as an ordered list, so moving a menu fails the test just as renaming
    // one does.
    for (QAction* a : w.menuBar()->actions()) shown << a->text();
    QCOMPARE(shown, titles);

    struct Item {
      QMenu* menu;
      QAction* action;
      const char* caption;
      QKeySequence shortcut;
      bool enabled;
    };
    const Item table[] = {
        {Control<QMenu>(w, "fileMenu"), w.Action(MainCommand::Open), "ﾌｧｲﾙ読込(&R)", {}, true},
        {Control<QMenu>(w, "fileMenu"), w.Action(MainCommand::Save), "ﾌｧｲﾙ保存(&W)", {}, false},
        {Control<QMenu>(w, "fileMenu"), w.Action(MainCommand::Exit), "終了(&X)", {}, true},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::ConvertAll), "全体変換(&S)", QKeySequence(QStringLiteral("Ctrl+S")), false},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::ConvertSelection), "選択範囲変換(&P)", QKeySequence(QStringLiteral("Ctrl+P")), false},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::UndoConversion), "変換前の状態に戻す(&R)", QKeySequence(QStringLiteral("Ctrl+R")), false},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::CheckCodes), "郵便番号を照合(&C)", {}, true},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::CorrectCodes), "照合した郵便番号を訂正(&E)", {}, false},
        {Control<QMenu>(w, "runMenu"), w.Action(MainCommand::ViewLog), "変換ログの参照(&V)", QKeySequence(QStringLiteral("Ctrl+W")), false},
        {Control<QMenu>(w, "searchMenu"), w.Action(MainCommand::Find), "文字検索(&F)", QKeySequence(QStringLiteral("Ctrl+F")), false},
        {Control<QMenu>(w, "searchMenu"), w.Action(MainCommand::FindNext), "次を検索", QKeySequence(QStringLiteral("F3")), false},
        {Control<QMenu>(w, "searchMenu"), w.Action(MainCommand::Replace), "文字置換(&H)", QKeySequence(QStringLiteral("Ctrl+H")), false},
        {Control<QMenu>(w, "searchMenu"), w.Action(MainCommand::ReplaceNext), "次を置換", QKeySequence(QStringLiteral("F4")), false},
        {Control<QMenu>(w, "optionMenu"), w.Action(MainCommand::Settings), "設定(&S)", {}, true},
        {Control<QMenu>(w, "optionMenu"), w.Action(MainCommand::DictionaryUpdate), "辞書更新(&U)...", {}, true},
        {Control<QMenu>(w, "helpMenu"), w.Action(MainCommand::HelpContents), "目次(&C)", {}, true},
        {Control<QMenu>(w, "helpMenu"), w.Action(MainCommand::Version), "ﾊﾞｰｼﾞｮﾝ情報(&A)", {}, true},
    };
    // The null check comes first so the loop stops before dereferencing a missing action. The last
    // check ties each action to its own menu, not merely to the window.
    for (const Item& item : table) {
      QVERIFY(item.action);
      QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
      QCOMPARE(item.action->shortcut(), item.shortcut);
      QVERIFY2(item.action->isEnabled() == item.enabled, item.caption);
      QVERIFY2(item.menu->actions().contains(item.action), item.caption);
    }
    // Separators stand where the table puts them.
    auto kinds = [](QMenu* m) {
      QString k;
      for (QAction* a : m->actions()) k += a->isSeparator() ? QLatin1Char('-') : QLatin1Char('x');
      return k;
    };
    QCOMPARE(kinds(Control<QMenu>(w, "fileMenu")), QStringLiteral("xx-x"));
    QCOMPARE(kinds(Control<QMenu>(w, "runMenu")), QStringLiteral("xx-x-xx-x"));
    QCOMPARE(kinds(Control<QMenu>(w, "searchMenu")), QStringLiteral("xx-xx"));
    QCOMPARE(kinds(Control<QMenu>(w, "helpMenu")), QStringLiteral("x-x"));

    // After Load, nothing counts as modified and the document widget is still hidden.
    QVERIFY(w.Search().replaceMode == ReplaceMode::Continuous);
    QVERIFY(!w.Modified());
    QVERIFY(!w.Document()->isVisible());
  }

  // Before Load the title is the bare name. Load adds the version and a trailing space, and
  // UpdateCaption then appends the session path in brackets, or nothing when the path is empty.
  void caption() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    QCOMPARE(w.windowTitle(), QStringLiteral("Kirimo"));
    w.Load();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kirimo（V1.44） "));
    // The path is written straight into the session, and the title is read only after
    // UpdateCaption has been called.
    w.session().path = u"/home/user/住所録.TXT";
    w.UpdateCaption();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kirimo（V1.44） [/home/user/住所録.TXT]"));
    w.session().path.clear();
    w.UpdateCaption();
    QCOMPARE(w.windowTitle(), QStringLiteral("Kirimo（V1.44） "));
  }

  // Load must not change the size the window was created with. The one-pixel allowance on the
  // centre covers rounding when the frame and the screen differ by an odd number of pixels.
  void firstStartCentresWindowAndLogo() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    const QSize created = w.size();
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), created);
    const QRect screen = w.screen()->geometry();
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 1);
    // The logo in the middle of the client area above the strip.
    const QWidget* client = w.centralWidget();
    QVERIFY(qAbs(Control<QLabel>(w, "logo")->geometry().center().x() - client->width() / 2) <= 1);
    // above is the client height less the strip, and the logo is centred in that part. For
    // example, a client 400 high with a strip 20 high leaves 380, so the logo's centre must be at
    // 190, within a pixel.
    const int above = client->height() - Control<QLabel>(w, "addressStrip")->height();
    QVERIFY(qAbs(Control<QLabel>(w, "logo")->geometry().center().y() - above / 2) <= 1);
    // The strip along the bottom edge, the document above it.
    QCOMPARE(Control<QLabel>(w, "addressStrip")->geometry().bottom(), client->height() - 1);
    QCOMPARE(Control<QLabel>(w, "addressStrip")->width(), client->width());
    // The document's height equals the strip's y, so the document fills exactly the space above
    // the strip.
    QCOMPARE(w.Document()->height(), Control<QLabel>(w, "addressStrip")->y());
  }

  // The minimum sizes are cleared so the window can shrink below the strip's height. A height of
  // the menu bar plus 3 leaves a client area smaller than the strip, and the layout must then
  // clamp the document to 0 and the strip to y 0 rather than going negative.
  void tinyWindowGivesDocumentNoNegativeHeight() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setMinimumSize(0, 0);
    w.centralWidget()->setMinimumSize(0, 0);
    w.resize(200, w.menuBar()->height() + 3);
    // QTRY waits for the resize to reach the central widget before the layout is measured.
    QTRY_VERIFY(w.centralWidget()->height() < Control<QLabel>(w, "addressStrip")->height());
    QCOMPARE(w.Document()->height(), 0);
    QCOMPARE(Control<QLabel>(w, "addressStrip")->y(), 0);
  }

  void windowStoredOffEveryScreenComesBackOnScreen() {
    // 32767 is the largest int16 and -30000 lies far the other way; both, with a 9000 by 6000
    // size, put the stored frame off every screen. After show, the frame's centre must lie on the
    // primary screen's available area.
    for (const std::int16_t place : {std::int16_t{32767}, std::int16_t{-30000}}) {
      Fixture f(appDir_.path());
      f.settings.mainTop = place;
      f.settings.mainLeft = place;
      f.settings.mainHeight = 6000;
      f.settings.mainWidth = 9000;
      Kirimo w(f.settings, f.paths, f.port, nullptr);
      w.Load();
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      QTRY_VERIFY(screen.intersects(w.frameGeometry()));
      QVERIFY(screen.contains(w.frameGeometry().center()));
    }
  }

  // The position is preset to 1234 so it shows whether the close recorded the geometry. Answering
  // No keeps the window open, emits no Closed and records nothing; Yes through Exit closes, emits
  // Closed once and overwrites mainTop.
  void closeQuestion() {
    Fixture f(appDir_.path());
    f.settings.mainTop = 1234;
    f.settings.mainLeft = 1234;
    f.settings.mainHeight = 6000;
    f.settings.mainWidth = 9000;
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy closed(&w, &Kirimo::Closed);

    // Changes the text so that closing has something unsaved to ask about;
    // closeWithoutChangesAsksNothing shows that no question comes without a change.
    w.Document()->SetSelText(u"x");  // a text that was never saved
    f.port.answers = {MsgAnswer::No};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(f.settings.mainTop, std::int16_t{1234});  // nothing recorded
    QCOMPARE(f.port.asked.size(), std::size_t{1});
    const auto& q = f.port.asked.back();
    QVERIFY(q.text == u"保存されていませんが終了してもよろしいですか ");
    QVERIFY(q.buttons == MsgButtons::YesNo);
    QCOMPARE(q.defaultButton, 1);
    QVERIFY(q.icon == MsgIcon::None);
    QVERIFY(q.title == u"Kirimo");

    // 終了 asks the same question; Yes closes.
    f.port.answers = {MsgAnswer::Yes};
    // The question count is already 2 right after trigger, so Exit asks and closes before trigger
    // returns.
    w.Action(MainCommand::Exit)->trigger();
    QCOMPARE(f.port.asked.size(), std::size_t{2});
    QVERIFY(!w.isVisible());
    QCOMPARE(closed.count(), 1);
    QVERIFY(f.settings.mainTop != 1234);
  }

  void closeWithoutChangesAsksNothing() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.close());
    QVERIFY(f.port.asked.empty());
  }

  // Left and top are recorded from the frame position in pixels, converted with PixelsToTwipsX/Y,
  // rounded with lround and narrowed to int16; width is recorded from the frame's width. A second
  // window built from those settings must come back with the same frame rectangle. QTRY allows the
  // move to take effect after move() returns.
  void geometryRecordedAndRestored() {
    Fixture f(appDir_.path());
    QRect placed;
    {
      Kirimo w(f.settings, f.paths, f.port, nullptr);
      w.Load();
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.move(90, 60);
      w.resize(700, 480);
      QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(90, 60));
      placed = w.frameGeometry();
      QVERIFY(w.close());
    }
    QCOMPARE(f.settings.mainWindowState, std::int16_t{0});
    QCOMPARE(f.settings.mainLeft, static_cast<std::int16_t>(std::lround(PixelsToTwipsX(90))));
    QCOMPARE(f.settings.mainTop, static_cast<std::int16_t>(std::lround(PixelsToTwipsY(60))));
    QCOMPARE(f.settings.mainWidth, static_cast<std::int16_t>(std::lround(PixelsToTwipsX(placed.width()))));

    Kirimo again(f.settings, f.paths, f.port, nullptr);
    again.Load();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(again.frameGeometry(), placed);
  }

  // A top of -300 with a left of 1500 is applied as given: right after Load, before show, the
  // frame equals the stored twips converted back to pixels.
  void oneNegativeCoordinateStillApplied() {
    Fixture f(appDir_.path());
    f.settings.mainTop = -300;
    f.settings.mainLeft = 1500;
    f.settings.mainHeight = 6000;
    f.settings.mainWidth = 9000;
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    QCOMPARE(w.frameGeometry(), QRect(TwipsToPixelsX(1500), TwipsToPixelsY(-300), TwipsToPixelsX(9000),
                                      TwipsToPixelsY(6000)));
  }

  void maximisedWindowOpensMaximised() {
    Fixture f(appDir_.path());
    {
      Kirimo w(f.settings, f.paths, f.port, nullptr);
      w.Load();
      w.showMaximized();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QTRY_VERIFY(w.isMaximized());
      QVERIFY(w.close());
    }
    QCOMPARE(f.settings.mainWindowState, std::int16_t{2});
    Kirimo again(f.settings, f.paths, f.port, nullptr);
    again.Load();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(again.isMaximized());
  }

  // Each row gives a key, its modifiers and whether pressing it must mark the window modified.
  // Copying, cutting with nothing selected, arrows and F5 leave it unmarked.
  void typedCharactersMarkModified_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("marks");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << true;
    // Copying changes nothing; neither does cutting without a selection.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << false;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << false;
    // Delete types no character, but it removes one: an unmarked change would be lost at close.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << false;
  }

  // The text is set and then marked unmodified, so only the key press counts. The caret at 3 has a
  // character on either side, so Backspace and Delete each remove one, and the clipboard holds a
  // character for Ctrl+V to insert. Ctrl+Z must bring the flag back down, so the flag follows the
  // text against its saved state rather than staying set once raised.
  void typedCharactersMarkModified() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, marks);
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.Document()->SetText(u"東京都千代田区\r\n大阪市");
    w.Document()->SetVisible(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.MarkUnmodified();
    w.Document()->SetSelStart(3);
    QApplication::clipboard()->setText(QStringLiteral("貼"));
    QWidget* editor = w.Document()->Editor();
    editor->setFocus();
    QTest::keyClick(editor, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(w.Modified(), marks);
    // Taken back, the text is the one saved again.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!w.Modified());
  }

  // A composing (preedit) string alone does not mark the window modified; only the committed text
  // does.
  void inputMethodTextMarksModified() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.Document()->SetVisible(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* editor = w.Document()->Editor();
    QInputMethodEvent composing(QStringLiteral("とうきょう"), {});
    QApplication::sendEvent(editor, &composing);
    QVERIFY(!w.Modified());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("東京"));
    QApplication::sendEvent(editor, &commit);
    QVERIFY(w.Modified());
  }

  // The menu command and a click on the logo must each show a box, so the port records two. In
  // each box the text starts with the name and version line and is followed by exactly two more
  // paragraphs split by \r\r\n. For example, rest "A\r\r\nB" gives brk 1, a size of 6 past brk +
  // 3, and no second separator.
  void versionBoxFromMenuAndLogo() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Action(MainCommand::Version)->trigger();
    QTest::mouseClick(Control<QLabel>(w, "logo"), Qt::LeftButton);
    QCOMPARE(f.port.asked.size(), std::size_t{2});
    for (const auto& box : f.port.asked) {
      QVERIFY(box.title == u"Information");
      QVERIFY(box.buttons == MsgButtons::Ok);
      QVERIFY(box.icon == MsgIcon::None);
      QVERIFY(box.text.starts_with(u"Kirimo V1.44\r\r\n"));
      // Two credit lines, each after a paragraph break.
      const std::u16string rest = box.text.substr(std::u16string_view(u"Kirimo V1.44\r\r\n").size());
      const auto brk = rest.find(u"\r\r\n");
      QVERIFY(brk != std::u16string::npos && brk > 0);
      QVERIFY(rest.size() > brk + 3);
      QVERIFY(rest.find(u"\r\r\n", brk + 3) == std::u16string::npos);
    }
  }

  // Clicking the strip asks with Ok and Cancel. Cancel leaves the clipboard at "before"; Ok copies
  // the strip's own text, which must not be empty.
  void addressStripAsksBeforeCopying() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    f.port.answers = {MsgAnswer::Cancel};
    QTest::mouseClick(Control<QLabel>(w, "addressStrip"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    const auto& q = f.port.asked.back();
    QVERIFY(q.text == u"MIRABOのホームページの\r\nURLをクリックボードに記憶しますか？");
    QVERIFY(q.buttons == MsgButtons::OkCancel);
    QVERIFY(q.icon == MsgIcon::None);

    f.port.answers = {MsgAnswer::Ok};
    QTest::mouseClick(Control<QLabel>(w, "addressStrip"), Qt::LeftButton);
    QVERIFY(!Control<QLabel>(w, "addressStrip")->text().isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), Control<QLabel>(w, "addressStrip")->text());
  }

  // The menu command plays its sound through the port and then opens a HelpViewer child at the
  // help file with the fragment "contents". QTRY allows the viewer to appear after trigger
  // returns.
  void helpCommandPlaysCueThenOpensContents() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Action(MainCommand::HelpContents)->trigger();
    QCOMPARE(f.port.played, std::vector<std::u16string>{u"JAPYEAH.WAV"});
    HelpViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = w.findChild<HelpViewer*>()) != nullptr && viewer->isVisible());
    const QUrl source = viewer->Browser()->source();
    QCOMPARE(source.toLocalFile(), appDir_.path() + QStringLiteral("/KIRIMO.HLP"));
    QCOMPARE(source.fragment(), QStringLiteral("contents"));
    QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("help text")));
  }

  // F1 in the editor opens the viewer at once, with no sound. Esc from the browser and the 閉じる
  // button each hide it.
  void f1OpensHelpWithoutCue() {
    Fixture f(appDir_.path());
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.Document()->SetVisible(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Document()->Editor()->setFocus();
    QTest::keyClick(w.Document()->Editor(), Qt::Key_F1);
    HelpViewer* viewer = w.findChild<HelpViewer*>();
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(f.port.played.empty());

    // Esc closes it wherever its focus is, and so does its 閉じる button.
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    viewer->Browser()->setFocus();
    QTest::keyClick(viewer->Browser(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer->isVisible());
    // The earlier pointer is checked again, so reopening must show that same viewer rather than a
    // new one.
    w.OpenHelpViewer();
    QVERIFY(viewer->isVisible());
    auto* close = viewer->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QVERIFY(close && close->text() == QStringLiteral("閉じる"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!viewer->isVisible());
  }

  // With sound off, the help command still opens the viewer but nothing is played.
  void helpCueFollowsSoundSetting() {
    Fixture f(appDir_.path());
    f.settings.soundEnabled = false;
    Kirimo w(f.settings, f.paths, f.port, nullptr);
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Action(MainCommand::HelpContents)->trigger();
    QTRY_VERIFY(w.findChild<HelpViewer*>() != nullptr);
    QVERIFY(f.port.played.empty());
  }

 private:
  // One temporary directory serves every test; initTestCase fills it, and it is removed only when
  // the test object is destroyed.
  QTemporaryDir appDir_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
