// Kirimo installed with `cmake --install` into a temporary prefix that is then made read-only:
// the program is started and ended there for users of their own, and the installed files stay
// as they were.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/settings_store.h"
#include "fake_ports.h"
#include "ui/main/main_window.h"
#include "ui/main/program.h"
#include "ui/platform/platform.h"

using namespace kirimo;
using kirimo::testing::FakeUserPort;

namespace {

// Every file below `dir` with a digest of its bytes and its mode.
QMap<QString, QByteArray> Snapshot(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    QByteArray digest = QByteArray::number(static_cast<int>(f.permissions()));
    if (QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly))
      digest += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    files.insert(path, digest);
  }
  return files;
}

QString Run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            const QByteArray& input = {}, int* exitCode = nullptr) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(300000)) return QStringLiteral("timed out");
  if (exitCode) *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QStringList SettingsLines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QString prefix_;
  QMap<QString, QByteArray> installed_;

  // One user of the installed program: a home of their own and nothing else set.
  struct User {
    QTemporaryDir home;
    void Become() const {
      qputenv("HOME", home.path().toUtf8());
      qunsetenv("XDG_CONFIG_HOME");
      qunsetenv("XDG_DATA_HOME");
    }
    QProcessEnvironment Environment() const {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("HOME"), home.path());
      env.remove(QStringLiteral("XDG_CONFIG_HOME"));
      env.remove(QStringLiteral("XDG_DATA_HOME"));
      return env;
    }
    QString Config() const { return home.path() + QStringLiteral("/.config/kirimo/"); }
    QString Data() const { return home.path() + QStringLiteral("/.local/share/kirimo/"); }
  };

  // Starts the installed program as `user`, closes its window as soon as it is up.
  int StartAndEnd(const User& user, FakeUserPort& port) {
    user.Become();
    int shown = 0;
    ProgramHooks hooks;
    hooks.mainWindowShown = [&shown](MainWindow& w) {
      ++shown;
      QTimer::singleShot(0, &w, [&w] { w.close(); });
    };
    RunProgram(prefix_ + QStringLiteral("/bin"), &port, hooks);
    return shown;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    prefix_ = root_.path() + QStringLiteral("/prefix");
    int code = -1;
    const QString log = Run(QStringLiteral(KIRIMO_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(KIRIMO_BUILD_DIR), QStringLiteral("--prefix"), prefix_},
                            QProcessEnvironment::systemEnvironment(), {}, &code);
    QVERIFY2(code == 0, qPrintable(log));
    // As a package leaves it: nobody writes below the prefix (root still could, which is why the
    // digests are compared at the end).
    QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), prefix_}), 0);
    installed_ = Snapshot(prefix_);
  }

  void cleanupTestCase() {
    QCOMPARE(Snapshot(prefix_), installed_);
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), prefix_});
  }

  void filesAreInTheirPlaces() {
    for (const char* file : {"bin/kirimo", "bin/kirimo-cli", "share/kirimo/KIRIMO.HLP", "share/kirimo/YUBINDIC.DAT", "share/kirimo/YUBINDIC.IDX",
                             "share/kirimo/KIRIMO.PNG", "share/kirimo/LOGO.PNG", "share/kirimo/JAPYEAH.WAV",
                             "share/kirimo/DROP.WAV", "share/kirimo/CANT.WAV", "share/kirimo/MAGIC.WAV",
                             "share/applications/kirimo.desktop"}) {
      QVERIFY2(QFileInfo(prefix_ + QLatin1Char('/') + QLatin1String(file)).isFile(), file);
    }
    for (int size : {48, 256}) {
      const QImage icon(prefix_ + QStringLiteral("/share/icons/hicolor/%1x%1/apps/kirimo.png").arg(size));
      QCOMPARE(icon.size(), QSize(size, size));
    }
    QVERIFY(QFileInfo(prefix_ + QStringLiteral("/bin/kirimo")).isExecutable());
  }

  void desktopEntryIsValid() {
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty()) QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    const QString entry = prefix_ + QStringLiteral("/share/applications/kirimo.desktop");
    int code = -1;
    const QString out = Run(validate, {entry}, QProcessEnvironment::systemEnvironment(), {}, &code);
    QVERIFY2(code == 0 && out.trimmed().isEmpty(), qPrintable(out));
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const char* line : {"Exec=kirimo %F", "MimeType=text/csv;text/plain;", "Icon=kirimo"})
      QVERIFY2(text.contains(QLatin1String(line)), line);
    QVERIFY(text.contains(QStringLiteral("Name[ja]=")) && text.contains(QStringLiteral("Comment[ja]=")));
  }

  void firstStartMakesTheUsersOwnFiles() {
    User user;
    FakeUserPort port;
    QCOMPARE(StartAndEnd(user, port), 1);
    // The installed dictionary comes with its indexes: a first start only initialises the settings.
    QCOMPARE(port.asked.size(), std::size_t{1});
    QVERIFY(port.asked[0].text == u"データを初期化します");

    const QStringList lines = SettingsLines(user.Config() + QStringLiteral("KIRIMO.INI"));
    QCOMPARE(lines.size(), kSettingsLineCount + kOptionalSettingsLines);
    QCOMPARE(lines[6], QLatin1Char('"') + user.Data() + QLatin1Char('"'));  // DictionaryDir
    QVERIFY(QFile::exists(user.Data() + QStringLiteral("YUBINDIC.DAT")));
    QVERIFY(!QFile::exists(user.Data() + QStringLiteral("YUBINDIC.MDB")));
    // The lookup's prepared arrays come along, byte for byte, so the user's copy starts as fast.
    QFile installedIndex(prefix_ + QStringLiteral("/share/kirimo/YUBINDIC.IDX"));
    QFile ownIndex(user.Data() + QStringLiteral("YUBINDIC.IDX"));
    QVERIFY(installedIndex.open(QIODevice::ReadOnly) && ownIndex.open(QIODevice::ReadOnly));
    QVERIFY(installedIndex.readAll() == ownIndex.readAll());
    QCOMPARE(QFileInfo(user.Config()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());

    // The next start is an ordinary one.
    FakeUserPort again;
    QCOMPARE(StartAndEnd(user, again), 1);
    QVERIFY(again.asked.empty());
  }

  void twoUsersNeitherShareNorLockOut() {
    User first, second;
    // The first user's program is running.
    first.Become();
    // The lock lives in the user's settings folder (or runtime folder), which a running program
    // has made.
    QDir().mkpath(QFileInfo(InstanceLockPath(first.Config())).absolutePath());
    QLockFile running(InstanceLockPath(first.Config()));
    QVERIFY(running.tryLock(0));
    FakeUserPort port;
    QCOMPARE(StartAndEnd(second, port), 1);
    QCOMPARE(port.IndexOf(u"既に実行しています"), -1);
    QVERIFY(QFile::exists(second.Data() + QStringLiteral("YUBINDIC.DAT")));
    QVERIFY(!QFile::exists(first.Data()));
    // While the same user is refused a second copy.
    FakeUserPort refused;
    QCOMPARE(StartAndEnd(first, refused), 0);
    QCOMPARE(refused.IndexOf(u"既に実行しています"), 0);
  }

  void installedProgramsAnswerFromTheInstalledCopy() {
    User user;
    int code = -1;
    QCOMPARE(Run(prefix_ + QStringLiteral("/bin/kirimo"), {QStringLiteral("--version")}, user.Environment(), {}, &code),
             QStringLiteral("Kirimo V1.44\n"));
    QCOMPARE(code, 0);
    // Before the user's first start kirimo-cli reads the installed dictionary, and writes nothing.
    const QString answer = Run(prefix_ + QStringLiteral("/bin/kirimo-cli"), {QStringLiteral("lookup")}, user.Environment(),
                               QStringLiteral("東京都千代田区永田町２丁目１－２\n").toUtf8(), &code);
    QCOMPARE(code, 0);
    QCOMPARE(answer, QStringLiteral("1\t1\t1000014\n"));
    QVERIFY(!QFile::exists(user.home.path() + QStringLiteral("/.local")));
    // After it, the user's own copy, which the window program keeps: a damaged one is named.
    FakeUserPort port;
    QCOMPARE(StartAndEnd(user, port), 1);
    {
      QFile own(user.Data() + QStringLiteral("YUBINDIC.DAT"));
      QVERIFY(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
      own.write(QByteArray(4096, 'x'));
    }
    const QString refused = Run(prefix_ + QStringLiteral("/bin/kirimo-cli"), {QStringLiteral("lookup")},
                                user.Environment(), QStringLiteral("東京都千代田区永田町２丁目１－２\n").toUtf8(), &code);
    QCOMPARE(code, 1);
    QVERIFY2(refused.contains(user.Data()), qPrintable(refused));
  }
};

QTEST_MAIN(InstallTest)
#include "install_test.moc"
