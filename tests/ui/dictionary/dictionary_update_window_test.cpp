// The dictionary update from the window: Japan Post's full archive, a damaged archive and a
// build cancelled halfway, against a working dictionary open as in a running program.

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <string>

#include "app/constants.h"
#include "app/settings.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "fake_ports.h"
#include "ui/dictionary/dictionary_update_box.h"
#include "ui/main/commands.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;
using kirimo::testing::FakeUserPort;

namespace {

// Path of the full archive in the shared test data; tests that need it are skipped when it is
// absent, and the damaged-archive test writes a made-up start instead when it cannot open it.
const QString kFullArchive = QStringLiteral(KIRIMO_SHARED_DATA "/ken_all.zip");

// Every file below `dir` with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
  // Keys are full paths, so comparing two snapshots of the same directory shows any file added,
  // removed or changed.
  QMap<QString, QByteArray> files;
  // Directories and hidden entries are listed too, so a leftover subdirectory or dot file also
  // changes the snapshot.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    // A path that cannot be opened for reading, such as a directory, is recorded with the marker
    // "dir" in place of its bytes.
    files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("dir"));
  }
  return files;
}

QString Text(const std::u16string& s) { return ToQString(s); }

// A running program: the working dictionary (two entries) open shared in `dir`.
struct Running {
  explicit Running(const QString& dir) {
    paths = PortablePaths(ToU16(dir));
    // The trailing "/" is kept in the setting; the staged file and the installed dictionary are
    // both placed under this string.
    settings.dictionaryDir = ToU16(dir + QStringLiteral("/"));
    UpdateProgress progress;
    const std::string rows =
        "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\n"
        "13101,\"101  \",\"1010021\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ｿﾄｶﾝﾀﾞ\",\"東京都\",\"千代田区\",\"外神田\",0,0,1,0,0,0\n";
    // Two rows with data version 20250101 go into a staged dictionary; the tests later expect
    // exactly these two entries whenever an update is refused or cancelled.
    const StagedDictionary first = StageDictionary(rows, 20250101, settings.dictionaryDir, u"first.csv", progress);
    // The dictionary is installed only when staging succeeded; otherwise it stays closed and the
    // IsOpen checks fail.
    if (first.Ready()) InstallStagedDictionary(dictionary, settings.dictionaryDir, first);
    // The window is built last and declared last, so it is destroyed first, while the settings,
    // paths, port and dictionary it was given still exist.
    window = std::make_unique<MainWindow>(settings, paths, port, &dictionary);
  }
  Settings settings;
  ProgramPaths paths;
  FakeUserPort port;
  Dictionary dictionary;
  std::unique_ptr<MainWindow> window;
};

}  // namespace

class DictionaryUpdateWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void fullArchiveReplacesTheDictionaryAndTheVersionBoxTellsIt() {
    if (!QFile::exists(kFullArchive)) QSKIP("Japan Post's ken_all.zip is not in ../shared/data");
    QTemporaryDir dir;
    Running run(dir.path());
    QVERIFY(run.dictionary.IsOpen());
    // The spy is attached before the update so that the single replacement signal is counted.
    QSignalSpy replaced(run.window.get(), &MainWindow::DictionaryReplaced);

    // The update has finished when this returns, so every check below sees its result.
    UpdateDictionaryFrom(*run.window, kFullArchive);

    QCOMPARE(replaced.count(), 1);
    QVERIFY(run.dictionary.IsOpen());
    const DictionaryInfo info = ReadDictionaryInfo(run.dictionary);
    // The message shows the actual entry count when the check fails.
    QVERIFY2(info.entries > 120000, qPrintable(QString::number(info.entries)));
    QVERIFY(info.dataDate > 20000101);
    QVERIFY(run.dictionary.IndexCount() >= 2);
    QVERIFY(!run.port.asked.empty());
    QCOMPARE(Text(run.port.asked.back().text),
             QStringLiteral("郵便番号辞書を更新しました\r\n") + Text(DictionaryInfoText(info)));
    // Beside the new dictionary only the lookup's prepared index made from it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("YUBINDIC.IDX"), QStringLiteral("YUBINDIC.MDB")}));

    // The version box must end with the same dictionary description that the update message
    // showed.
    run.window->ShowVersion();
    QVERIFY(Text(run.port.asked.back().text).endsWith(Text(DictionaryInfoText(info))));
  }

  void damagedArchiveIsNamedAndChangesNothing() {
    QTemporaryDir dir;
    QTemporaryDir downloads;
    Running run(dir.path());
    const QString damaged = downloads.path() + QStringLiteral("/ken_all.zip");
    {
      // With no real archive available, a local file header signature followed by filler stands in
      // as the start of an archive.
      QFile source(kFullArchive);
      QFile out(damaged);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // A download cut short: the start of a real archive, or of a made-up one.
      out.write(source.open(QIODevice::ReadOnly) ? source.read(200000) : QByteArray("PK\x03\x04", 4) + QByteArray(5000, 'x'));
    }
    // The dictionary is closed for the snapshot and then reopened, so the files are read in the
    // same closed state that the final snapshot uses.
    run.dictionary.CloseDictionary();
    const auto before = Snapshot(dir.path());
    // OpenDictionary reports success with an empty result.
    QVERIFY(run.dictionary.OpenDictionary(run.settings.dictionaryDir, false).empty());
    QSignalSpy replaced(run.window.get(), &MainWindow::DictionaryReplaced);

    UpdateDictionaryFrom(*run.window, damaged);

    QCOMPARE(replaced.count(), 0);
    QVERIFY(!run.port.asked.empty());
    // The refusal names the damaged file; the message is printed when the check fails.
    QVERIFY2(Text(run.port.asked.back().text).contains(damaged), qPrintable(Text(run.port.asked.back().text)));
    // Still the two entries that Running installed.
    QCOMPARE(ReadDictionaryInfo(run.dictionary).entries, std::int64_t{2});
    run.dictionary.CloseDictionary();
    QCOMPARE(Snapshot(dir.path()), before);
  }

  // A pipe with no writer in place of Japan Post's file: refused at once with the file named,
  // where reading it used to wait for ever, 中止 or not.
  void aPipeForTheSourceIsRefusedWithoutWaiting() {
    QTemporaryDir dir;
    QTemporaryDir downloads;
    Running run(dir.path());
    const QString fifo = downloads.path() + QStringLiteral("/ken_all.csv");
    // A FIFO with no writer: opening it for reading would block, so the 5 s limit below shows that
    // the source was refused before any read.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QSignalSpy replaced(run.window.get(), &MainWindow::DictionaryReplaced);
    QElapsedTimer clock;
    clock.start();
    UpdateDictionaryFrom(*run.window, fifo);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(replaced.count(), 0);
    QVERIFY(!run.port.asked.empty());
    QVERIFY2(Text(run.port.asked.back().text).contains(fifo), qPrintable(Text(run.port.asked.back().text)));
    QCOMPARE(ReadDictionaryInfo(run.dictionary).entries, std::int64_t{2});
  }

  void cancelledHalfwayChangesNothing() {
    if (!QFile::exists(kFullArchive)) QSKIP("Japan Post's ken_all.zip is not in ../shared/data");
    QTemporaryDir dir;
    Running run(dir.path());
    run.dictionary.CloseDictionary();
    const auto before = Snapshot(dir.path());
    QVERIFY(run.dictionary.OpenDictionary(run.settings.dictionaryDir, false).empty());

    // Cancel once the data has been read and the new dictionary is being written.
    int seenAt = -1;
    // Polls every 5 ms; the timer can fire because the update box runs a modal event loop while
    // the update works.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<DictionaryUpdateBox*>(QApplication::activeModalWidget());
      // Acts once, and only once the bar has reached 30; seenAt stays negative until then.
      if (!box || seenAt >= 0 || Control<QProgressBar>(*box, "progressBar")->value() < 30) return;
      seenAt = Control<QProgressBar>(*box, "progressBar")->value();
      // Clicking 中止 is what the user would do; the update must then undo what it has already
      // written.
      QTest::mouseClick(Control<QPushButton>(*box, "cancelButton"), Qt::LeftButton);
    });
    poll.start();
    UpdateDictionaryFrom(*run.window, kFullArchive);
    poll.stop();

    // The bar was below 100, so the cancel came before the build finished.
    QVERIFY(seenAt >= 30 && seenAt < 100);
    QCOMPARE(Text(run.port.asked.back().text), QStringLiteral("郵便番号辞書の更新を中止しました（辞書は元のままです）"));
    QVERIFY(run.dictionary.IsOpen());
    QCOMPARE(ReadDictionaryInfo(run.dictionary).entries, std::int64_t{2});
    run.dictionary.CloseDictionary();
    // Nothing left behind: the directory holds exactly the bytes it held before the update.
    QCOMPARE(Snapshot(dir.path()), before);
  }
};

// Creates the application object and runs the private slots in the order they are declared.
QTEST_MAIN(DictionaryUpdateWindowTest)
#include "dictionary_update_window_test.moc"
