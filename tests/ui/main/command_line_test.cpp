// `kirimo FILE`, `kirimo --version`, `kirimo --help`.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/constants.h"
#include "app/settings.h"
#include "dictionary/ken_all.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "ui/main/main_window.h"
#include "ui/main/program.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

using namespace kirimo;
using kirimo::testing::FakeUserPort;

namespace {

// Puts a one-entry dictionary into `dir` so the program can start from that folder. QVERIFY2 fails
// the test with the helper's error text when the returned string is not empty. Because it sits in
// a void helper, a failure only returns from this function, so the caller goes on.
void WriteDictionary(const QString& dir) {
  const std::u16string error = kirimo::test::WriteOneEntryDictionary(ToU16(dir + QStringLiteral("/")), true);
  QVERIFY2(error.empty(), qPrintable(ToQString(error)));
}

// What RunWith reads off the main window when it is first shown. If the hook never runs, every
// field keeps its default: empty text, empty caption and Save disabled.
struct Seen {
  QString text;
  QString caption;
  bool saveEnabled = false;
};

// Runs the program on `document` and notes what the window shows once it is up.
Seen RunWith(const QString& app, const QString& document, FakeUserPort& port) {
  Seen seen;
  ProgramHooks hooks;
  // Copies the window's state at the moment it is shown, then queues the close on a zero-delay
  // timer instead of closing inside the hook. The window is therefore closed from the event loop
  // after showing has finished, and that close is what ends the run.
  hooks.mainWindowShown = [&seen](MainWindow& w) {
    seen.text = ToQString(w.Document()->Text());
    seen.caption = w.windowTitle();
    seen.saveEnabled = w.Action(MainCommand::Save)->isEnabled();
    QTimer::singleShot(0, &w, [&w] { w.close(); });
  };
  RunProgram(app, &port, hooks, document);
  return seen;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives an argument list with the action and the number of documents it must yield. Two
  // options resolve to the first one given: `--help --version` gives PrintHelp, and an unknown
  // option before `--help` gives Usage. After `--`, `--version` is a file name, and a lone `-`
  // counts as a document.
  void argumentsAreSorted() {
    struct Case {
      QStringList args;
      CommandLine::Action action;
      int documents;
    };
    const Case cases[] = {
        {{}, CommandLine::Action::Run, 0},
        {{QStringLiteral("list.csv")}, CommandLine::Action::Run, 1},
        {{QStringLiteral("a.csv"), QStringLiteral("b.txt")}, CommandLine::Action::Run, 2},
        {{QStringLiteral("--version")}, CommandLine::Action::PrintVersion, 0},
        {{QStringLiteral("--help"), QStringLiteral("--version")}, CommandLine::Action::PrintHelp, 0},
        {{QStringLiteral("--frobnicate"), QStringLiteral("--help")}, CommandLine::Action::Usage, 0},
        {{QStringLiteral("--"), QStringLiteral("--version")}, CommandLine::Action::Run, 1},
        {{QStringLiteral("-")}, CommandLine::Action::Run, 1},
    };
    for (const Case& c : cases) {
      const CommandLine line = ParseCommandLine(c.args);
      QVERIFY2(line.action == c.action, qPrintable(c.args.join(QLatin1Char(' '))));
      QCOMPARE(line.documents.size(), c.documents);
    }
    // A relative name comes back made absolute against the current working directory.
    const CommandLine relative = ParseCommandLine({QStringLiteral("list.csv")});
    QCOMPARE(relative.documents.first(), QDir::current().absoluteFilePath(QStringLiteral("list.csv")));
  }

  void fileIsOpenedAsTheOpenCommandOpensIt() {
    QTemporaryDir app;
    WriteDictionary(app.path());
    QTemporaryDir docs;
    // Code page 932 with CR LF, as the open command reads it.
    const QString path = docs.path() + QStringLiteral("/名簿.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x8E\x52\x93\x63,\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6\r\n");  // 山田,東京都千代田区
    f.close();
    FakeUserPort port;
    const Seen seen = RunWith(app.path(), path, port);
    // The CR LF is kept in the control's text just as the file has it.
    QCOMPARE(seen.text, QStringLiteral("山田,東京都千代田区\r\n"));
    // The caption ends with the full path in square brackets.
    QVERIFY(seen.caption.endsWith(QStringLiteral("[") + path + QStringLiteral("]")));
    // Save is enabled only when a document is loaded, so this shows the file really was opened.
    QVERIFY(seen.saveEnabled);
  }

  // Three paths that cannot be opened: a missing file, a file of binary content and a folder. Each
  // one must produce its message, then CR LF, then the path, and leave the window with no
  // document.
  void unreadableOrMissingFileIsReportedAndTheWindowStaysEmpty() {
    QTemporaryDir app;
    WriteDictionary(app.path());
    QTemporaryDir docs;
    const QString binary = docs.path() + QStringLiteral("/picture.csv");
    QFile f(binary);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length of 12 is given explicitly so that the embedded NUL bytes are written too; a plain
    // C string would stop at the first one.
    f.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12));
    f.close();
    const struct {
      QString path;
      QString message;
    } cases[] = {
        {docs.path() + QStringLiteral("/none.csv"), QStringLiteral("ファイルが見つかりません")},
        {binary, QStringLiteral("テキストファイルではないため読み込めません")},
        {docs.path(), QStringLiteral("フォルダは読み込めません")},
    };
    for (const auto& c : cases) {
      // A fresh port for each case, so that `port.asked.back()` is that case's own message.
      FakeUserPort port;
      const Seen seen = RunWith(app.path(), c.path, port);
      QVERIFY(!port.asked.empty());
      QCOMPARE(ToQString(port.asked.back().text), c.message + QStringLiteral("\r\n") + c.path);
      QVERIFY(seen.text.isEmpty());
      QVERIFY(!seen.saveEnabled);
    }
  }

  // Runs the built executable as a child process rather than calling into it, so that the absence
  // of a display really applies.
  void versionAndHelpNeedNoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed, so no window system can be reached.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform that cannot start here: only an answer given before the window system counts.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const struct {
      QString option;
      QString starts;
    } cases[] = {
        {QStringLiteral("--version"), VersionText() + QLatin1Char('\n')},
        {QStringLiteral("--help"), QStringLiteral("usage: kirimo [FILE]\n")},
    };
    for (const auto& c : cases) {
      QProcess kirimo;
      kirimo.setProcessEnvironment(env);
      kirimo.start(QStringLiteral(KIRIMO_APP_DIR "/kirimo"), {c.option});
      // Waits up to 20 seconds; a process that hangs waiting for a display fails here.
      QVERIFY(kirimo.waitForFinished(20000));
      QCOMPARE(kirimo.exitCode(), 0);
      // Only the start of standard output is compared, so text after the first line does not
      // matter.
      QVERIFY2(QString::fromUtf8(kirimo.readAllStandardOutput()).startsWith(c.starts), qPrintable(c.option));
    }
    QCOMPARE(VersionText(), QStringLiteral("Kirimo V1.44"));
  }

  // Exit 2 with the usage on stderr, with a display and without one (where the application
  // object could not even be made), and also after Qt's own options.
  void unknownOptionIsAUsageError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::newRow("display") << QStringList{QStringLiteral("--frobnicate")} << true;
    QTest::newRow("no display") << QStringList{QStringLiteral("--frobnicate")} << false;
    QTest::newRow("after Qt's options")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse"),
                       QStringLiteral("--frobnicate")}
        << false;
  }
  void unknownOptionIsAUsageError() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display, QT_QPA_PLATFORM is dropped as well, so the application object cannot be
    // created at all; the usage error must still come out.
    if (!display) {
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    }
    QProcess kirimo;
    kirimo.setProcessEnvironment(env);
    kirimo.start(QStringLiteral(KIRIMO_APP_DIR "/kirimo"), arguments);
    QVERIFY(kirimo.waitForFinished(20000));
    // NormalExit rules out a crash that happens to report some exit code.
    QCOMPARE(kirimo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kirimo.exitCode(), 2);
    const QString err = QString::fromUtf8(kirimo.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("--frobnicate")) && err.contains(QStringLiteral("usage: kirimo")), qPrintable(err));
  }

  // Qt's own options, with their values, are not the program's and not a file to open.
  void qtOptionsAreLeftToQt() {
    // The Qt options are dropped together with the value that follows `-platform`, while the file
    // name among them is kept. Everything from `--` on is kept as written, so `-style` after it
    // counts as a file name.
    const QStringList kept = WithoutQtOptions({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                               QStringLiteral("--style=fusion"), QStringLiteral("-reverse"),
                                               QStringLiteral("住所録.CSV"), QStringLiteral("--"),
                                               QStringLiteral("-style")});
    QCOMPARE(kept, (QStringList{QStringLiteral("住所録.CSV"), QStringLiteral("--"), QStringLiteral("-style")}));
  }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
