// DictionaryFolderDialog and IndexProgressDialog, and the message boxes of the real user port.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/constants.h"
#include "fake_ports.h"
#include "text/text.h"
#include "ui/dictionary/dictionary_folder_dialog.h"
#include "ui/dictionary/index_progress_dialog.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;
using kirimo::testing::FakeUserPort;

namespace {

// Creates any missing parent directories, then a file holding one byte, so that the path exists as
// a regular non-empty file.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
}

// Runs `inspect` on the next modal window once it is up (a message box or a file dialog).
void WhenModalShows(std::function<void(QWidget*)> inspect) {
  // A zero-delay timer fires only once an event loop runs, which here is the modal loop started by
  // the caller's next click or call.
  QTimer::singleShot(0, [inspect] {
    QWidget* modal = nullptr;
    // Waits at most 200 × 10 ms, about 2 s; if nothing modal appears, `inspect` receives nullptr
    // and its own checks fail.
    for (int i = 0; i < 200 && !(modal = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
    inspect(modal);
  });
}

// The list of top-level widgets includes hidden ones, so nullptr means no progress window exists
// at all, not merely that one is hidden.
IndexProgressDialog* RunningWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<IndexProgressDialog*>(w)) return r;
  return nullptr;
}

}  // namespace

class DictionaryWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // root_ is a member, so the folders made here stay on disk for every test and are removed
    // together with the test object.
    QVERIFY(root_.isValid());
    // base_ ends with "/", so folder names are appended to it directly.
    base_ = root_.path() + QStringLiteral("/");
    // Four fixtures: Dic holds the dictionary file, OnlyMdb holds only the working file, Empty
    // holds nothing and Other holds an unrelated file.
    Touch(base_ + QStringLiteral("Dic/YUBINDIC.DAT"));
    Touch(base_ + QStringLiteral("OnlyMdb/YUBINDIC.MDB"));
    QDir().mkpath(base_ + QStringLiteral("Empty"));
    Touch(base_ + QStringLiteral("Other/other.dat"));
  }

  void loadShowsDirectoryAndCaption() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Empty/")));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）のインストール先指定"));
    QCOMPARE(Control<QLabel>(dlg, "directoryLabel")->text(), QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）の格納ディレクトリ"));
    QCOMPARE(Control<QLineEdit>(dlg, "directoryEdit")->text(), base_ + QStringLiteral("Empty/"));
    QVERIFY(Control<QPushButton>(dlg, "decideButton")->isDefault());
    // The dialog offers no close box; leaving it goes through the give-up button only.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
  }

  // Each row gives the text typed after base_, the text the edit must show after 決定 is clicked,
  // and whether the dialog accepts it.
  void decide_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<bool>("accepted");
    // A trailing file name is stripped even in lower case: "Dic/yubindic.dat" becomes "Dic/", and
    // Dic holds the file.
    QTest::newRow("file path in lower case") << QStringLiteral("Dic/yubindic.dat") << QStringLiteral("Dic/") << true;
    QTest::newRow("directory with blanks, no separator") << QStringLiteral("Dic　 ") << QStringLiteral("Dic/") << true;
    // Normalised to "dic/" but refused: the file is looked for under dic/, which differs in case
    // from the Dic/ made in initTestCase.
    QTest::newRow("directory in another letter case") << QStringLiteral("dic/YUBINDIC.DAT") << QStringLiteral("dic/") << false;
    QTest::newRow("directory without the file") << QStringLiteral("Empty") << QStringLiteral("Empty/") << false;
    // YUBINDIC.MDB alone does not count as the dictionary file.
    QTest::newRow("only the working file") << QStringLiteral("OnlyMdb/") << QStringLiteral("OnlyMdb/") << false;
  }

  void decide() {
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QFETCH(bool, accepted);
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Empty/")));
    dlg.show();
    // A leading ASCII space comes before every typed value, so the front must be trimmed as well.
    Control<QLineEdit>(dlg, "directoryEdit")->setText(QStringLiteral(" ") + base_ + typed);
    QTest::mouseClick(Control<QPushButton>(dlg, "decideButton"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(dlg, "directoryEdit")->text(), base_ + normalised);
    if (accepted) {
      // Accepted: no message, the dialog closes with Accepted and reports the normalised
      // directory.
      QVERIFY(port.asked.empty());
      QVERIFY(!dlg.isVisible());
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QVERIFY(dlg.AcceptedDirectory() == ToU16(base_ + normalised));
    } else {
      // Refused: exactly one OK message, the dialog stays open and no directory is reported.
      QCOMPARE(port.asked.size(), std::size_t{1});
      QVERIFY(port.asked[0].text == u"指定のディレクトリに郵便番号辞書ファイルは存在しません");
      QVERIFY(port.asked[0].buttons == MsgButtons::Ok);
      QVERIFY(dlg.isVisible());
      QVERIFY(!dlg.AcceptedDirectory());
    }
  }

  void enterKeyDecides() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Dic/")));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Control<QLineEdit>(dlg, "directoryEdit")->setFocus();
    // Return in the edit triggers the default 決定 button; Dic/ holds the file, so it is accepted.
    QTest::keyClick(Control<QLineEdit>(dlg, "directoryEdit"), Qt::Key_Return);
    QVERIFY(dlg.AcceptedDirectory() == ToU16(base_ + QStringLiteral("Dic/")));
  }

  void giveUp() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_));
    dlg.show();

    // The scripted answer Cancel to the confirmation keeps the dialog open.
    port.answers = {MsgAnswer::Cancel};
    QTest::mouseClick(Control<QPushButton>(dlg, "giveUpButton"), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(port.asked.size(), std::size_t{1});
    QVERIFY(port.asked[0].text == u"辞書ファイルを設定しない場合は実行できません");
    QVERIFY(port.asked[0].buttons == MsgButtons::OkCancel);
    QVERIFY(port.asked[0].icon == MsgIcon::None);

    // Esc is the same button.
    port.answers = {MsgAnswer::Cancel};
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QCOMPARE(port.asked.size(), std::size_t{2});

    // The close box is not an exit.
    dlg.close();
    // close() leaves the dialog visible, so the close request is ignored.
    QVERIFY(dlg.isVisible());

    // Only an Ok to the confirmation ends the dialog, as Rejected and with no directory.
    port.answers = {MsgAnswer::Ok};
    QTest::mouseClick(Control<QPushButton>(dlg, "giveUpButton"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.AcceptedDirectory());
  }

  void browseFillsInTheDirectoryOnly() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Dic/")));
    dlg.show();
    QString startDir, preset;
    WhenModalShows([&](QWidget* modal) {
      auto* fd = qobject_cast<QFileDialog*>(modal);
      QVERIFY(fd);
      // The check requires Qt's own file dialog, which the test can inspect and drive.
      QVERIFY(fd->testOption(QFileDialog::DontUseNativeDialog));
      startDir = fd->directory().absolutePath();
      preset = fd->selectedFiles().value(0);
      fd->selectFile(base_ + QStringLiteral("Other/other.dat"));
      QMetaObject::invokeMethod(fd, "accept");
    });
    QTest::mouseClick(Control<QPushButton>(dlg, "browseButton"), Qt::LeftButton);
    // Browsing opens in the edit's directory (without its trailing "/") with YUBINDIC.DAT
    // preselected.
    QCOMPARE(startDir, base_ + QStringLiteral("Dic"));
    QCOMPARE(preset, base_ + QStringLiteral("Dic/YUBINDIC.DAT"));
    // Picking Other/other.dat fills in only its directory, with a trailing "/".
    QCOMPARE(Control<QLineEdit>(dlg, "directoryEdit")->text(), base_ + QStringLiteral("Other/"));
    QVERIFY(dlg.isVisible());  // still to be confirmed with 決定

    // Confirming now refuses: that directory holds no YUBINDIC.DAT.
    QTest::mouseClick(Control<QPushButton>(dlg, "decideButton"), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(port.asked.size(), std::size_t{1});
  }

  void browseFilterIgnoresLetterCase() {
    // Lower holds a lower-case dictionary file next to an unrelated text file.
    Touch(base_ + QStringLiteral("Lower/yubindic.dat"));
    Touch(base_ + QStringLiteral("Lower/notes.txt"));
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Lower/")));
    dlg.show();
    QStringList listed;
    WhenModalShows([&listed](QWidget* modal) {
      auto* fd = qobject_cast<QFileDialog*>(modal);
      QVERIFY(fd);
      auto* view = fd->findChild<QListView*>(QStringLiteral("listView"));
      QVERIFY(view);
      // The file dialog's model fills in asynchronously, so the test waits for the first row and
      // then 50 ms more for the rest.
      QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
      QTest::qWait(50);
      for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
        listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
      fd->reject();
    });
    QTest::mouseClick(Control<QPushButton>(dlg, "browseButton"), Qt::LeftButton);
    // Only the dictionary file is listed: the filter ignores letter case and hides every other
    // file.
    QCOMPARE(listed, QStringList{QStringLiteral("yubindic.dat")});
  }

  void directoryTextSelectedOnFocus() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Dic/")));
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // Focus is moved to a button first, so the click below is a focus change into the edit.
    Control<QPushButton>(dlg, "decideButton")->setFocus();
    QTRY_VERIFY(Control<QPushButton>(dlg, "decideButton")->hasFocus());
    Control<QLineEdit>(dlg, "directoryEdit")->setCursorPosition(0);
    QTest::mouseClick(Control<QLineEdit>(dlg, "directoryEdit"), Qt::LeftButton, {}, QPoint(5, 5));
    // Clicking into the edit from elsewhere selects all of its text; QTRY allows the selection to
    // be made on a later event.
    QTRY_COMPARE(Control<QLineEdit>(dlg, "directoryEdit")->selectedText(), Control<QLineEdit>(dlg, "directoryEdit")->text());
  }

  void browseCancelledChangesNothing() {
    FakeUserPort port;
    DictionaryFolderDialog dlg(port, ToU16(base_ + QStringLiteral("Dic/")));
    dlg.show();
    Control<QLineEdit>(dlg, "directoryEdit")->setText(QStringLiteral("typed"));
    WhenModalShows([](QWidget* modal) {
      QVERIFY(qobject_cast<QFileDialog*>(modal));
      // Cancelling the file dialog must leave the typed text untouched.
      static_cast<QDialog*>(modal)->reject();
    });
    QTest::mouseClick(Control<QPushButton>(dlg, "browseButton"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>(dlg, "directoryEdit")->text(), QStringLiteral("typed"));
  }

  void runningShowsProgress() {
    IndexProgressDialog r;
    QCOMPARE(r.windowTitle(), QStringLiteral("郵便番号辞書インデックス作成"));
    QCOMPARE(Control<QLabel>(r, "progressLabel")->text(), QStringLiteral("実行中..."));
    QCOMPARE(Control<QPushButton>(r, "cancelButton")->text(), QStringLiteral("中止"));
    r.show();
    r.SetText(QStringLiteral("補正 +10"));
    QCOMPARE(Control<QLabel>(r, "progressLabel")->text(), QStringLiteral("補正 +10"));
    // A longer text widens the window rather than being cut off.
    r.SetText(QStringLiteral("住所キーを補正しています 123456 / 123456"));
    // Widening may happen on a later layout pass, so the check retries; on failure it lists each
    // cut-off caption.
    QTRY_VERIFY2(kirimo::test::CutOffCaptions(r).isEmpty(), qPrintable(kirimo::test::CutOffCaptions(r).join(u'\n')));
  }

  // The work runs on a thread of its own; the window is up and shows the work's report while the
  // work still runs (the work waits until the window has shown it), and goes when it ends.
  void progressWindowIsDrawnWhileTheWorkRuns() {
    ProgramPaths paths;
    QtUserPort port(paths);
    // Atomic because the GUI-thread timer sets it while the work thread reads it.
    std::atomic<bool> seen{false};
    QString shownText;
    QTimer watch;
    watch.setInterval(10);
    // The timer runs on the GUI thread while RunWithProgress waits, so that call must keep
    // handling events for the window to be drawn.
    connect(&watch, &QTimer::timeout, [&] {
      IndexProgressDialog* running = RunningWindow();
      if (!running || !running->isVisible()) return;
      shownText = Control<QLabel>(*running, "progressLabel")->text();
      if (shownText == QStringLiteral("補正 +0")) seen.store(true);
    });
    watch.start();
    QThread* workThread = nullptr;
    const bool ranToEnd = port.RunWithProgress([&](ProgressReport& report) {
      workThread = QThread::currentThread();
      report.SetProgressText(u"補正 +0");
      // The work waits up to 2000 × 10 ms, 20 s, for the window to show its text, then returns
      // either way; the check below tells the two apart.
      for (int i = 0; i < 2000 && !seen.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    watch.stop();
    QVERIFY(ranToEnd);
    QVERIFY2(seen.load(), qPrintable(shownText));
    // The work ran off the calling thread.
    QVERIFY(workThread != nullptr && workThread != QThread::currentThread());
    // The window is gone once the run returns, or shortly after.
    QTRY_VERIFY(RunningWindow() == nullptr);
  }

  // 中止 (or Esc) makes the work's next report throw; the work lets it pass and the run answers
  // that it was stopped. The window says so until the work has returned.
  void stopEndsTheWorkAtItsNextReport_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("中止") << false;
    QTest::newRow("Esc") << true;
  }
  void stopEndsTheWorkAtItsNextReport() {
    QFETCH(bool, byEscape);
    ProgramPaths paths;
    QtUserPort port(paths);
    QString stoppingText;
    bool buttonDisabled = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
      IndexProgressDialog* running = RunningWindow();
      if (!running || !running->isVisible()) return;
      // Stops itself at the first sight of the window, so the stop is pressed only once.
      watch.stop();
      auto* stop = Control<QPushButton>(*running, "cancelButton");
      QCOMPARE(stop->text(), QStringLiteral("中止"));
      if (byEscape) {
        QTest::keyClick(running, Qt::Key_Escape);
      } else {
        stop->click();
      }
      // Read right after the stop, while the work is still running.
      stoppingText = Control<QLabel>(*running, "progressLabel")->text();
      buttonDisabled = !stop->isEnabled();
    });
    watch.start();
    int reportsAfterStop = -1;
    bool stoppedByReport = false;
    const bool ranToEnd = port.RunWithProgress([&](ProgressReport& report) {
      // Reports until one throws (20 s at most).
      try {
        for (int i = 0; i < 2000; ++i) {
          // Reports every 10 ms; the first report after the stop throws.
          report.SetProgressText(u"補正 +" + FromUtf8(std::to_string(i * 10)));
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      } catch (...) {
        stoppedByReport = true;
        // Rethrown so that the run sees the stop; without this the loop's end would be reached.
        throw;
      }
      // Stays -1 unless the loop ran all 2000 reports without a throw.
      reportsAfterStop = 2000;
    });
    // A stopped run answers false instead of passing the exception on.
    QVERIFY(!ranToEnd);
    QVERIFY(stoppedByReport);
    QCOMPARE(reportsAfterStop, -1);
    QCOMPARE(stoppingText, QStringLiteral("中止しています..."));
    QVERIFY(buttonDisabled);
    QTRY_VERIFY(RunningWindow() == nullptr);
  }

  // What else the work throws comes out of the run, on the window's thread.
  void failureOfTheWorkComesOutOfTheRun() {
    ProgramPaths paths;
    QtUserPort port(paths);
    bool caught = false;
    try {
      // Any exception other than the stop passes through RunWithProgress to this thread with its
      // message intact.
      port.RunWithProgress([](ProgressReport&) { throw std::runtime_error("disk on fire"); });
    } catch (const std::runtime_error& e) {
      caught = QByteArray(e.what()) == "disk on fire";
    }
    QVERIFY(caught);
    QTRY_VERIFY(RunningWindow() == nullptr);
  }

  // Enum values are carried as ints for the data columns; the default is a button index, so 1 with
  // Yes/No means No and 0 means the first button.
  void portMessageBox_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("expectedDefault");
    QTest::addColumn<int>("expectedIcon");
    QTest::newRow("Yes/No, No default") << int(MsgButtons::YesNo) << 1 << int(MsgIcon::None)
                                        << int(QMessageBox::No) << int(QMessageBox::NoIcon);
    QTest::newRow("OK, exclamation") << int(MsgButtons::Ok) << 0 << int(MsgIcon::Exclamation)
                                     << int(QMessageBox::Ok) << int(QMessageBox::Warning);
    QTest::newRow("OK/Cancel") << int(MsgButtons::OkCancel) << 0 << int(MsgIcon::None)
                               << int(QMessageBox::Ok) << int(QMessageBox::NoIcon);
  }

  void portMessageBox() {
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, icon);
    QFETCH(int, expectedDefault);
    QFETCH(int, expectedIcon);
    ProgramPaths paths;
    QtUserPort port(paths);
    QString title, text;
    int shownDefault = -1, shownIcon = -1;
    WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      title = box->windowTitle();
      text = box->text();
      shownDefault = box->standardButton(box->defaultButton());
      shownIcon = box->icon();
      QTest::keyClick(box, Qt::Key_Return);
    });
    // The text shows line-break handling: "\r\n" becomes "\n" and a lone "\r" becomes "\n", so
    // "\r\r\n" gives a blank line.
    const MsgAnswer answer = port.Message(u"一行目\r\r\n二行目\r\n三行目", static_cast<MsgButtons>(buttons),
                                          defaultButton, static_cast<MsgIcon>(icon));
    QCOMPARE(title, QStringLiteral("Kirimo"));
    QCOMPARE(text, QStringLiteral("一行目\n\n二行目\n三行目"));
    QCOMPARE(shownDefault, expectedDefault);
    QCOMPARE(shownIcon, expectedIcon);
    // Enter answers with the default button.
    const MsgAnswer expectedAnswer = expectedDefault == QMessageBox::No ? MsgAnswer::No : MsgAnswer::Ok;
    QVERIFY(answer == expectedAnswer);
  }

 private:
  // Removed together with its folders when the test object is destroyed after the last test.
  QTemporaryDir root_;
  QString base_;
};

// Creates the application object the dialogs need and runs the private slots in declaration order,
// initTestCase first.
QTEST_MAIN(DictionaryWindowsTest)
#include "dictionary_windows_test.moc"
