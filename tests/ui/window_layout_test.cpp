// Every dialog laid out whole, with the bundled font and with a large application font (run a
// second time at QT_SCALE_FACTOR=2): no caption cut off, Tab through the fields in their order,
// and the message boxes' buttons in Japanese.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "app/program_paths.h"
#include "app/settings.h"
#include "document/document_session.h"
#include "fake_ports.h"
#include "ui/dictionary/dictionary_folder_dialog.h"
#include "ui/dictionary/dictionary_update_box.h"
#include "ui/dictionary/index_progress_dialog.h"
#include "ui/find/find_dialog.h"
#include "ui/find/replace_dialog.h"
#include "ui/log/log_viewer.h"
#include "ui/main/help_window.h"
#include "ui/main/main_window.h"
#include "ui/platform/file_dialog.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"
#include "ui/richtext/rich_text_box.h"
#include "ui/settings/settings_dialog.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::CutOffCaptions;
using kirimo::testing::FakeUserPort;
using kirimo::test::TabChain;

namespace {

// The object names along a chain; a control without one (the editor inside a composite
// control) is named by its nearest named owner.
QStringList ChainNames(const std::vector<QWidget*>& chain) {
  QStringList names;
  for (QWidget* w : chain) {
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    names << (w ? w->objectName() : QString());
  }
  return names;
}

// In the large-font run, the point size every control is given once its window is on screen.
int g_laterPointSize = 0;

// Wholly on the available screen where the window fits; along a side where it does not, from
// the screen's start, so that its title bar and first controls are within reach.
void ExpectOnScreen(const QWidget& window) {
  const QRect area = window.screen()->availableGeometry();
  const QRect outer = window.frameGeometry();
  const QString where = QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                            .arg(window.objectName())
                            .arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())
                            .arg(area.width()).arg(area.height());
  if (outer.width() <= area.width())
    QVERIFY2(outer.left() >= area.left() && outer.right() <= area.right(), qPrintable(where));
  else
    QVERIFY2(outer.left() == area.left(), qPrintable(where));
  if (outer.height() <= area.height())
    QVERIFY2(outer.top() >= area.top() && outer.bottom() <= area.bottom(), qPrintable(where));
  else
    QVERIFY2(outer.top() == area.top(), qPrintable(where));
}

void ExpectWhole(QWidget& window, bool laterFont = true) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  ExpectOnScreen(window);
  QStringList cut = CutOffCaptions(window);
  QVERIFY2(cut.isEmpty(), qPrintable(window.objectName() + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
  if (!laterFont || g_laterPointSize == 0) return;
  // A font made larger while the window is open (the user's or the system's) grows the window.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    QFont f = w->font();
    f.setPointSize(g_laterPointSize);
    w->setFont(f);
  }
  QTRY_VERIFY(CutOffCaptions(window).isEmpty());
  cut = CutOffCaptions(window);
  QVERIFY2(cut.isEmpty(), qPrintable(window.objectName() + QStringLiteral(" after a font change: ") +
                                     cut.join(QStringLiteral("; "))));
}

void ExpectTabOrder(QWidget& window, const char* first, const QStringList& expected) {
  auto* start = window.findChild<QWidget*>(QString::fromLatin1(first));
  QVERIFY(start);
  QCOMPARE(ChainNames(TabChain(start)), expected);
}

void WhenModalShows(std::function<void(QWidget*)> inspect) {
  QTimer::singleShot(0, [inspect] {
    QWidget* modal = nullptr;
    for (int i = 0; i < 200 && !(modal = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
    inspect(modal);
  });
}

Settings SomeSettings() {
  Settings s;
  s.insertBeforeAddress = s.hyphenAfterThird = s.sevenDigitCode = true;
  s.confirmEach = s.replaceExisting = s.writeLog = s.refineLookup = true;
  s.codeHeader = s.targetHeader = u"〒";
  s.codeFooter = s.targetFooter = u" ";
  s.boundaryChars = u",";
  s.checkStart = 1;
  s.checkEnd = -1;
  return s;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    InstallFontSubstitutions();
    QVERIFY(InstallJapaneseTranslations());
    bundled_ = QApplication::font();
  }

  // Every test runs with the application's own font and again with a 20-point one.
  void initTestCase_data() {
    QTest::addColumn<int>("pointSize");
    QTest::newRow("bundled font") << 0;
    QTest::newRow("large font") << 20;
  }
  void init() {
    QFETCH_GLOBAL(int, pointSize);
    QFont font = bundled_;
    if (pointSize > 0) font.setPointSize(pointSize);
    QApplication::setFont(font);
    g_laterPointSize = pointSize;
  }

  void settingsDialog() {
    Settings settings = SomeSettings();
    FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ExpectWhole(dialog);
    ExpectTabOrder(dialog, "insertBeforeCheck",
                   {"insertBeforeCheck", "codeHeaderEdit", "codeFooterEdit", "hyphenCheck", "fullWidthCheck",
                    "sevenDigitCheck", "refineCheck", "confirmEachCheck", "replaceExistingCheck",
                    "targetHeaderEdit", "targetFooterEdit", "writeLogCheck", "boundaryEdit", "checkStartEdit",
                    "checkEndEdit", "codePlaceBox", "officesCheck", "cancelButton", "okButton"});
  }

  void findDialogs() {
    FakeUserPort port;
    FindDialog find(nullptr, port);
    ExpectWhole(find);
    ExpectTabOrder(find, "searchEdit", {"searchEdit", "cancelButton", "executeButton"});

    ReplaceDialog replace(nullptr, port);
    ExpectWhole(replace);
    // From the search text to the replacement text, then the mode and the buttons.
    ExpectTabOrder(replace, "searchEdit", {"searchEdit", "replaceEdit", "modeCombo", "cancelButton", "executeButton"});
  }

  void logViewer() {
    DocumentSession session;
    session.logPath = u"/tmp/does-not-exist/KIRIMO-TEST-ADDRESSES-WITH-A-LONG-NAME.LOG";
    LogViewer viewer(session, nullptr);
    ExpectWhole(viewer);
    ExpectTabOrder(viewer, "deleteButton", {"deleteButton", "closeButton", "logText"});
  }

  void dictionaryWindows() {
    FakeUserPort port;
    DictionaryFolderDialog locate(port, u"/tmp/");
    ExpectWhole(locate);
    ExpectTabOrder(locate, "directoryEdit", {"directoryEdit", "browseButton", "decideButton", "giveUpButton"});

    IndexProgressDialog running;
    ExpectWhole(running);
    running.SetText(QStringLiteral("住所キーを補正しています 120000 / 124000"));
    QTRY_VERIFY(CutOffCaptions(running).isEmpty());

    // Shown, it would start a build: laid out but left hidden.
    DictionaryUpdateBox update(QStringLiteral("/tmp/none/utf_ken_all.zip"), QStringLiteral("/tmp/none"));
    update.layout()->activate();
    const QStringList cut = CutOffCaptions(update);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  void mainWindow() {
    Settings settings = SomeSettings();
    settings.mainTop = settings.mainLeft = -1;
    ProgramPaths paths;
    FakeUserPort port;
    MainWindow window(settings, paths, port, nullptr);
    window.Load();
    window.Document()->SetText(u"1,日本精機　株式会社,新潟県長岡市東蔵王２丁目２－３４\r\n");
    window.Document()->SetVisible(true);
    ExpectWhole(window, false);
  }

  void documentFileDialog() {
    DocumentFileDialog dialog(nullptr, DocumentFileDialog::Purpose::Save,
                              {QStringLiteral("住所録(*.CSV;*.TXT)"), QStringLiteral("全てのﾌｧｲﾙ(*.*)")});
    dialog.setDirectory(QDir::tempPath());
    ExpectWhole(dialog, false);
  }

  void helpViewer() {
    HelpWindow viewer;
    ExpectWhole(viewer);
    ExpectTabOrder(viewer, "helpText", {"helpText", "closeButton"});
  }

  void messageBoxes_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("OK") << int(MsgButtons::Ok) << QStringList{"ＯＫ"};
    QTest::newRow("OK/Cancel") << int(MsgButtons::OkCancel) << QStringList{"ＯＫ", "キャンセル"};
    QTest::newRow("Yes/No") << int(MsgButtons::YesNo) << QStringList{"はい(&Y)", "いいえ(&N)"};
    QTest::newRow("Yes/No/Cancel") << int(MsgButtons::YesNoCancel)
                                   << QStringList{"はい(&Y)", "いいえ(&N)", "キャンセル"};
  }
  void messageBoxes() {
    QFETCH(int, buttons);
    QFETCH(QStringList, captions);
    ProgramPaths paths;
    QtUserPort port(paths);
    QStringList shown;
    QStringList cut{QStringLiteral("never shown")};
    WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      for (QAbstractButton* b : box->buttons()) shown << b->text();
      cut = CutOffCaptions(*box);
      QTest::keyClick(box, Qt::Key_Escape);
    });
    const MsgAnswer answer = port.Message(u"変換処理を中断しますか", static_cast<MsgButtons>(buttons));
    shown.sort();
    captions.sort();
    QCOMPARE(shown, captions);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    // Esc never answers OK or Yes to a question.
    if (static_cast<MsgButtons>(buttons) != MsgButtons::Ok) QVERIFY(answer != MsgAnswer::Ok && answer != MsgAnswer::Yes);
  }

  void keptInside_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("kept");
    // On a screen of 960 x 540, a full-HD screen at 200%.
    QTest::newRow("inside stays") << QRect(100, 50, 400, 300) << QRect(100, 50, 400, 300);
    QTest::newRow("past the right and the bottom") << QRect(700, 400, 400, 300) << QRect(560, 240, 400, 300);
    QTest::newRow("above and left") << QRect(-30, -10, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("wider than the screen") << QRect(300, 100, 1200, 300) << QRect(0, 100, 1200, 300);
    QTest::newRow("taller than the screen") << QRect(300, 100, 400, 900) << QRect(300, 0, 400, 900);
    QTest::newRow("larger every way") << QRect(500, 300, 2000, 1000) << QRect(0, 0, 2000, 1000);
  }
  void keptInside() {
    QFETCH(QRect, window);
    QFETCH(QRect, kept);
    QCOMPARE(KeptInside(QRect(0, 0, 960, 540), window), kept);
  }

  // Centred on a screen smaller than itself, a window keeps its title bar on the screen.
  void oversizedWindowStaysReachable() {
    QWidget window;
    window.setObjectName(QStringLiteral("oversized"));
    window.resize(window.screen()->geometry().size() * 2);
    CenterOnScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.frameGeometry().topLeft(), window.screen()->availableGeometry().topLeft());
  }

  // A dialog centred over a main window that stands at the screen's corner, or placed before its
  // layout had given it its size, still opens wholly on the screen.
  void dialogOverAWindowAtTheCornerStaysOnScreen() {
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    const QRect area = main.screen()->availableGeometry();
    main.setGeometry(area.right() - 200, area.bottom() - 150, 300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    FakeUserPort port;
    ReplaceDialog replace(&main, port);
    replace.show();
    QVERIFY(QTest::qWaitForWindowExposed(&replace));
    ExpectOnScreen(replace);

    Settings settings = SomeSettings();
    SettingsDialog dialog(settings, port, &main);
    CenterOverMain(&main, &dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ExpectOnScreen(dialog);
  }

  // The check itself sees a caption its place is too small for.
  void cutCaptionIsSeen() {
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* label = new QLabel(QStringLiteral("郵便番号辞書ファイルの格納ディレクトリ"), &window);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(0, 0, 40, 10);
    window.show();
    QCOMPARE(CutOffCaptions(window).size(), 1);
  }

 private:
  QFont bundled_;
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
