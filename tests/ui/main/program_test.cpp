// The program entry as a whole: instance check, start-up, the main window, shutdown, with a
// scripted port and an application directory of the test's own.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/constants.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "dictionary/ken_all.h"
#include "dictionary/source_file.h"
#include "ui/dictionary/index_progress_dialog.h"
#include "ui/platform/qt_user_port.h"
#include "app/program_paths.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "ui/main/main_window.h"
#include "ui/main/program.h"
#include "ui/platform/platform.h"

using namespace kirimo;
using kirimo::testing::FakeUserPort;

namespace {

// Every file below `dir` with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    files.insert(path, f.readAll());
  }
  return files;
}

QStringList SettingsLines(const QString& appDir) {
  QFile f(appDir + QStringLiteral("/KIRIMO.INI"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void WriteDictionary(const QString& dir, bool withIndexes) {
  const std::u16string error = kirimo::test::WriteOneEntryDictionary(ToU16(dir + QStringLiteral("/")), withIndexes);
  QVERIFY2(error.empty(), qPrintable(ToQString(error)));
}

// Closes the main window as soon as it is up, noting where it stood.
ProgramHooks CloseAtOnce(QRect* shownAt = nullptr, int* shownCount = nullptr) {
  ProgramHooks hooks;
  hooks.mainWindowShown = [shownAt, shownCount](MainWindow& w) {
    if (shownCount) ++*shownCount;
    QTimer::singleShot(0, &w, [&w, shownAt] {
      if (shownAt) *shownAt = w.frameGeometry();
      w.close();
    });
  };
  return hooks;
}

// The first `count` entries of Japan Post's ken_all.zip (Hokkaido's, rich in kana that the
// index build folds), stored as a first start finds them: no indexes.
void WriteRealDictionary(const QString& dir, std::size_t count) {
  const SourceBytes source = ReadSourceFile(KIRIMO_SHARED_DATA "/ken_all.zip");
  QVERIFY2(source.error.empty(), source.error.c_str());
  KenAllResult parsed = ParseKenAll(source.bytes);
  QVERIFY(!parsed.error);
  QVERIFY(parsed.entries.size() > count);
  parsed.entries.resize(count);
  FakeUserPort quiet;
  const std::u16string error = WriteStoredDictionary(parsed.entries, ToU16(dir + QStringLiteral("/")), false, quiet);
  QVERIFY2(error.empty(), qPrintable(ToQString(error)));
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The real windows, with every message answered as OK (noted), and the index build held at its
// first report until the test lets it go on: the window can then be looked at mid-build.
class HeldBuildPort : public QtUserPort {
 public:
  using QtUserPort::QtUserPort;

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int, MsgIcon, std::u16string_view) override {
    texts.emplace_back(text);
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
  }

  bool RunWithProgress(const std::function<void(ProgressReport&)>& work) override {
    return QtUserPort::RunWithProgress([this, &work](ProgressReport& report) {
      workThread = QThread::currentThread();
      Held held(report, *this);
      work(held);
    });
  }

  std::vector<std::u16string> texts;
  QThread* workThread = nullptr;
  std::atomic<int> reports{0};
  std::atomic<bool> release{false};

 private:
  class Held : public ProgressReport {
   public:
    Held(ProgressReport& inner, HeldBuildPort& port) : inner_(inner), port_(port) {}
    void SetProgressText(std::u16string_view text) override {
      const int n = ++port_.reports;
      inner_.SetProgressText(text);
      if (n != 1) return;
      for (int i = 0; i < 2000 && !port_.release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

   private:
    ProgressReport& inner_;
    HeldBuildPort& port_;
  };
};

IndexProgressDialog* RunningWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<IndexProgressDialog*>(w); r && r->isVisible()) return r;
  return nullptr;
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void secondInstanceIsRefusedAndTouchesNothing() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);

    QLockFile running(InstanceLockPath(app.path()));
    QVERIFY(running.tryLock(0));
    const auto before = Snapshot(app.path());
    FakeUserPort port;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));

    QCOMPARE(port.asked.size(), std::size_t{1});
    QVERIFY(port.asked[0].text == u"既に実行しています");
    QVERIFY(port.asked[0].icon == MsgIcon::Exclamation);
    QVERIFY(port.asked[0].buttons == MsgButtons::Ok);
    QVERIFY(port.asked[0].title == u"Kirimo");
    QCOMPARE(shown, 0);
    QCOMPARE(Snapshot(app.path()), before);
  }

  // The lock is where only the user can write: another user cannot make it first.
  void theLockIsWhereOnlyTheUserCanWrite() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Without a runtime directory, or with one that others may write to: the settings folder.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(QFileInfo(InstanceLockPath(app.path())).absolutePath(), QDir(app.path()).absolutePath());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath()));
    QCOMPARE(QFileInfo(InstanceLockPath(app.path())).absolutePath(), QDir(app.path()).absolutePath());
    // The user's own runtime directory.
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QVERIFY(InstanceLockPath(app.path()).startsWith(runtime.path() + QLatin1Char('/')));

    // A lock planted at the name earlier versions used in /tmp, naming a live process (this
    // one), keeps nobody out.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(app.path()).canonicalFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(16);
    const QString planted = QDir::tempPath() + QStringLiteral("/kirimo-") + QString::fromLatin1(key) + QStringLiteral(".lock");
    {
      QFile file(planted);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nkirimo\n" +
                 QSysInfo::machineHostName().toUtf8() + "\n");
    }
    FakeUserPort port;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
    QFile::remove(planted);
    if (saved.isNull()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", saved);
    }
    QCOMPARE(shown, 1);
    QCOMPARE(port.IndexOf(u"既に実行しています"), -1);
  }

  void lockLeftByADeadProcessDoesNotBlock() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);
    {
      // What a crashed run leaves behind: a lock naming a process that no longer exists.
      QFile stale(InstanceLockPath(app.path()));
      QVERIFY(stale.open(QIODevice::WriteOnly));
      stale.write("2147483000\nkirimo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    FakeUserPort port;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
    QCOMPARE(shown, 1);
    QCOMPARE(port.IndexOf(u"既に実行しています"), -1);
  }

  void damagedWorkingFileIsReportedAndLeftAsItIs() {
    QTemporaryDir app;
    {
      QFile junk(app.path() + QStringLiteral("/YUBINDIC.MDB"));
      QVERIFY(junk.open(QIODevice::WriteOnly));
      junk.write(QByteArray(4096, 'j'));
    }
    FakeUserPort port;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
    QCOMPARE(shown, 0);
    // After the defaults message, one message about the file.
    QCOMPARE(port.asked.size(), std::size_t{2});
    QVERIFY(port.asked[1].text.find(u"YUBINDIC.MDB") != std::u16string::npos);
    QCOMPARE(SettingsLines(app.path()).size(), kSettingsLineCount + kOptionalSettingsLines);
    // Never stored as a dictionary: it did not serve as one.
    QVERIFY(!QFile::exists(app.path() + QStringLiteral("/YUBINDIC.DAT")));
    QCOMPARE(QFileInfo(app.path() + QStringLiteral("/YUBINDIC.MDB")).size(), qint64{4096});
  }

  void firstStartInitialisesAndWritesSettingsAtExit() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);
    FakeUserPort port;
    QRect shownAt;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(&shownAt, &shown));

    QCOMPARE(shown, 1);
    QVERIFY(!port.asked.empty());
    QVERIFY(port.asked[0].text == u"データを初期化します");
    QCOMPARE(port.IndexOf(u"データを初期化します"), 0);
    // Centred at its created size.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(shownAt.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(shownAt.center().y() - screen.center().y()) <= 1);

    const QStringList lines = SettingsLines(app.path());
    QCOMPARE(lines.size(), kSettingsLineCount + kOptionalSettingsLines);
    QCOMPARE(lines[0], QStringLiteral(" 1"));
    QCOMPARE(lines[6], QStringLiteral("\"") + QDir(app.path()).absolutePath() + QStringLiteral("/\""));
    // The dictionary is stored away again.
    QVERIFY(QFile::exists(app.path() + QStringLiteral("/YUBINDIC.DAT")));
    QVERIFY(!QFile::exists(app.path() + QStringLiteral("/YUBINDIC.MDB")));
  }

  void geometryRecordedAtCloseAndRestoredAtNextStart() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);
    QRect placed;
    {
      FakeUserPort port;
      ProgramHooks hooks;
      hooks.mainWindowShown = [&placed](MainWindow& w) {
        QTimer::singleShot(0, &w, [&w, &placed] {
          w.move(120, 80);
          w.resize(640, 420);
          QTRY_COMPARE(w.frameGeometry().topLeft(), QPoint(120, 80));
          placed = w.frameGeometry();
          w.close();
        });
      };
      RunProgram(app.path(), &port, hooks);
    }
    FakeUserPort port;
    QRect restored;
    RunProgram(app.path(), &port, CloseAtOnce(&restored));
    QCOMPARE(port.IndexOf(u"データを初期化します"), -1);
    QCOMPARE(restored, placed);
  }

  void givingUpInTheDictionarySearchWritesNothing() {
    QTemporaryDir app;
    FakeUserPort port;
    port.locateAnswer.reset();
    int shown = 0;
    bool finished = false;
    ProgramHooks hooks = CloseAtOnce(nullptr, &shown);
    hooks.finished = [&finished](const Settings&) { finished = true; };
    RunProgram(app.path(), &port, hooks);

    QVERIFY(finished);
    QCOMPARE(shown, 0);
    const int init = port.IndexOf(u"データを初期化します");
    const int missing = port.IndexOf(u"郵便番号辞書が見つかりません");
    QVERIFY(init >= 0 && missing > init);
    QCOMPARE(port.locateAskedWith.size(), std::size_t{1});
    QVERIFY(!QFile::exists(app.path() + QStringLiteral("/KIRIMO.INI")));
  }

  void declinedIndexBuildSkipsTheWindowButShutsDown() {
    QTemporaryDir app;
    WriteDictionary(app.path(), false);
    FakeUserPort port;
    port.answers = {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Ok};  // defaults, index prompt, stop
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));

    QCOMPARE(shown, 0);
    QVERIFY(port.IndexOf(u"実行を中止します") > 0);
    QCOMPARE(SettingsLines(app.path()).size(), kSettingsLineCount + kOptionalSettingsLines);
    QVERIFY(QFile::exists(app.path() + QStringLiteral("/YUBINDIC.DAT")));
    QVERIFY(!QFile::exists(app.path() + QStringLiteral("/YUBINDIC.MDB")));
  }

  void directoryChosenAtStartUpIsWrittenAtExit() {
    QTemporaryDir app, elsewhere;
    WriteDictionary(elsewhere.path(), true);
    FakeUserPort port;
    port.locateAnswer = ToU16(elsewhere.path() + QStringLiteral("/"));
    RunProgram(app.path(), &port, CloseAtOnce());

    const QStringList lines = SettingsLines(app.path());
    QCOMPARE(lines.size(), kSettingsLineCount + kOptionalSettingsLines);
    QCOMPARE(lines[6], QStringLiteral("\"") + elsewhere.path() + QStringLiteral("/\""));
    QVERIFY(QFile::exists(elsewhere.path() + QStringLiteral("/YUBINDIC.DAT")));
    QVERIFY(!QFile::exists(elsewhere.path() + QStringLiteral("/YUBINDIC.MDB")));
  }

  // A first start on a real dictionary: the build runs off the window's thread while its window
  // is up and shows the count; 中止 ends it, the start ends as when the build is declined, and
  // the stored dictionary is exactly as it was, with nothing else left beside it.
  void indexBuildShowsItsWindowAndStopsLeavingNothing() {
    QTemporaryDir app;
    WriteRealDictionary(app.path(), 3000);
    const QByteArray stored = FileBytes(app.path() + QStringLiteral("/YUBINDIC.DAT"));
    QVERIFY(!stored.isEmpty());
    HeldBuildPort port(ProgramPathsFor(ToU16(app.path())));
    bool seenMidBuild = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
      IndexProgressDialog* running = RunningWindow();
      if (!running || port.reports.load() != 1) return;
      if (running->findChild<QLabel*>(QStringLiteral("progressLabel"))->text() != QStringLiteral("補正 +0")) return;
      watch.stop();
      seenMidBuild = true;
      running->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
      port.release.store(true);
    });
    watch.start();
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
    port.release.store(true);

    QVERIFY(seenMidBuild);
    QVERIFY(port.workThread != nullptr && port.workThread != QThread::currentThread());
    QCOMPARE(shown, 0);
    QVERIFY(!port.texts.empty());
    QVERIFY(port.texts.back() == u"実行を中止します");
    QCOMPARE(port.reports.load(), 2);  // the report after 中止 stopped it
    QCOMPARE(FileBytes(app.path() + QStringLiteral("/YUBINDIC.DAT")), stored);
    QStringList left = QDir(app.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("KIRIMO.INI"));
    QCOMPARE(left, QStringList{QStringLiteral("YUBINDIC.DAT")});
  }

  // Let run to its end, the same build gives the main window, and the next start finds the
  // indexes and asks nothing.
  void indexBuildRunToItsEndOpensTheWindow() {
    QTemporaryDir app;
    WriteRealDictionary(app.path(), 3000);
    {
      HeldBuildPort port(ProgramPathsFor(ToU16(app.path())));
      port.release.store(true);
      int shown = 0;
      RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
      QCOMPARE(shown, 1);
      QVERIFY2(port.reports.load() > 2, qPrintable(QString::number(port.reports.load())));
      QVERIFY(std::find(port.texts.begin(), port.texts.end(), u"実行を中止します") == port.texts.end());
    }
    FakeUserPort port;
    int shown = 0;
    RunProgram(app.path(), &port, CloseAtOnce(nullptr, &shown));
    QCOMPARE(shown, 1);
    QVERIFY(port.asked.empty());
  }

  // ｷｬﾝｾﾙ in 設定 after every control was changed, in the running program: the KIRIMO.INI it
  // writes at exit is, byte for byte, the one a run that never opened the dialog writes (the
  // exit writes the window's bounds, so the file as it was before the start is not the measure).
  void settingsCancelledLeaveTheFileAsARunWithoutThemWrites() {
    QTemporaryDir app;
    WriteDictionary(app.path(), true);
    const QString ini = app.path() + QStringLiteral("/KIRIMO.INI");
    {
      // The user's own file, away from the defaults where a control could hide a change.
      const ProgramPaths paths = ProgramPathsFor(ToU16(app.path()));
      Settings settings = DefaultSettings(paths, 600, 800);
      settings.fullWidthDigits = true;
      settings.writeLog = true;
      settings.codeHeader = u"〒";
      settings.mainLeft = 40;
      settings.mainTop = 30;
      QVERIFY(WriteSettings(settings, paths));
    }
    const QByteArray start = FileBytes(ini);

    {
      FakeUserPort port;
      RunProgram(app.path(), &port, CloseAtOnce());
      QVERIFY(port.asked.empty());
    }
    const QByteArray untouched = FileBytes(ini);
    QVERIFY(!untouched.isEmpty());

    {
      QFile f(ini);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(start);
    }
    FakeUserPort port;
    int changed = 0;
    bool cancelled = false;
    ProgramHooks hooks;
    hooks.mainWindowShown = [&](MainWindow& w) {
      QTimer::singleShot(0, &w, [&] {
        // The dialog is modal: it is worked from a timer while the menu command waits for it.
        QTimer::singleShot(0, [&] {
          QWidget* dialog = nullptr;
          for (int i = 0; i < 200 && !(dialog = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
          QVERIFY(dialog);
          QTest::qWait(50);
          for (QCheckBox* check : dialog->findChildren<QCheckBox*>()) {
            const bool was = check->isChecked();
            check->click();
            changed += check->isChecked() != was;
          }
          for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            const QString was = edit->text();
            QTest::keyClicks(edit, "7");
            changed += edit->text() != was;
          }
          for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
            const int was = box->currentIndex();
            box->setCurrentIndex(was + 1 < box->count() ? was + 1 : 0);
            changed += box->currentIndex() != was;
          }
          for (QAbstractSpinBox* spin : dialog->findChildren<QAbstractSpinBox*>()) {
            spin->stepUp();
            ++changed;
          }
          dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
          cancelled = !dialog->isVisible();
        });
        w.Action(MainCommand::Settings)->trigger();
        w.close();
      });
    };
    RunProgram(app.path(), &port, hooks);

    QVERIFY(cancelled);
    QVERIFY2(changed >= 15, qPrintable(QString::number(changed)));
    QCOMPARE(FileBytes(ini), untouched);
  }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
