// A second `kirimo FILE` hands FILE to the running program: the message on the socket, what the
// running program refuses, a socket left by a crash, and the whole hand-off between two processes.

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "dictionary/ken_all.h"
#include "dictionary_fixture.h"
#include "fake_ports.h"
#include "text/text.h"
#include "ui/main/document_hand_off.h"
#include "ui/main/main_window.h"
#include "ui/main/program.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

using namespace kirimo;
using kirimo::testing::FakeUserPort;

namespace {

void WriteDictionary(const QString& dir) {
  const std::u16string error = kirimo::test::WriteOneEntryDictionary(ToU16(dir + QStringLiteral("/")), true);
  QVERIFY2(error.empty(), qPrintable(ToQString(error)));
}

QString WriteList(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(bytes);
  return path;
}

// Hands `path` over from a thread of its own (the call waits for the answer, which the server
// gives through this thread's event loop), and waits for it while the loop runs.
bool HandOverWhileServing(const QString& socketPath, const QString& path) {
  std::atomic<int> result{-1};
  std::thread client([&] { result.store(HandDocumentOver(socketPath, path, 3000) ? 1 : 0); });
  for (int i = 0; i < 500 && result.load() < 0; ++i) QTest::qWait(10);
  client.join();
  return result.load() == 1;
}

// A socket file with nobody listening, as a crashed run leaves it.
bool MakeStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return made;
}

}  // namespace

class DocumentHandOffTest : public QObject {
  Q_OBJECT

 private slots:
  // The name arrives as it was given, bytes that are not UTF-8 included.
  void nameArrivesWhole() {
    QTemporaryDir dir;
    const QString socketPath = dir.path() + QStringLiteral("/k.sock");
    HandOffServer server;
    QVERIFY(server.Listen(socketPath));
    QSignalSpy handed(&server, &HandOffServer::DocumentHandedOver);
    const QString names[] = {
        QStringLiteral("/home/yamada/住所録 2026.csv"),
        ToQString(FromUtf8Keeping("/tmp/\x8E\x52\x93\x63.csv")),  // a code page 932 file name
        QStringLiteral("/") + QString(kHandOffMaxPathBytes - 2, QLatin1Char('a')),
    };
    for (const QString& name : names) {
      QVERIFY(HandOverWhileServing(socketPath, name));
      QTRY_COMPARE(handed.size(), 1);
      QCOMPARE(handed.takeFirst().at(0).toString(), name);
    }
    // Too long to be a file name: not even sent.
    QVERIFY(!HandOverWhileServing(socketPath, QStringLiteral("/") + QString(kHandOffMaxPathBytes, QLatin1Char('a'))));
    QCOMPARE(handed.size(), 0);
  }

  // What arrives on the socket is checked before anything is opened.
  void malformedMessagesAreRefused() {
    const QByteArray good = EncodeHandOff(QStringLiteral("/tmp/a.csv"));
    const auto withLength = [](std::uint32_t size, const QByteArray& name) {
      QByteArray m("KIRIMO-OPEN\n");
      for (int shift = 24; shift >= 0; shift -= 8) m.append(static_cast<char>((size >> shift) & 0xFF));
      return m + name;
    };
    struct Case {
      const char* what;
      QByteArray message;
      bool refused;
      bool whole;
    };
    const Case cases[] = {
        {"whole", good, false, true},
        {"head only", good.left(10), false, false},
        {"name half there", good.left(good.size() - 3), false, false},
        {"another program's bytes", QByteArray("GET / HTTP/1.0\r\n\r\n"), true, false},
        {"empty name", withLength(0, {}), true, false},
        {"length past the limit", withLength(kHandOffMaxPathBytes, QByteArray(kHandOffMaxPathBytes, 'a')), true, false},
        {"length of 4 GB", withLength(0xFFFFFFFFu, "/a"), true, false},
        {"relative name", withLength(5, "a.csv"), true, false},
        {"NUL inside", withLength(7, QByteArray("/a\0.csv", 7)), true, false},
        {"more than the length", good + "/etc/passwd", true, false},
    };
    for (const Case& c : cases) {
      bool refused = false;
      const std::optional<QString> path = DecodeHandOff(c.message, refused);
      QVERIFY2(refused == c.refused, c.what);
      QVERIFY2(path.has_value() == c.whole, c.what);
    }

    // On the socket: the sender is cut off and nothing is handed on.
    QTemporaryDir dir;
    const QString socketPath = dir.path() + QStringLiteral("/k.sock");
    HandOffServer server;
    QVERIFY(server.Listen(socketPath));
    QSignalSpy handed(&server, &HandOffServer::DocumentHandedOver);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(withLength(5, "a.csv"));
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(handed.size(), 0);
  }

  // Only the user reaches the socket; a second start talks only to a socket of the user's own.
  void socketIsTheUsersOwn() {
    QTemporaryDir dir;
    const QString socketPath = dir.path() + QStringLiteral("/k.sock");
    HandOffServer server;
    QVERIFY(server.Listen(socketPath));
    QVERIFY((QFile::permissions(socketPath) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther)) == 0);
    // Not a socket at the name: nobody to hand over to.
    const QString plain = WriteList(dir.path() + QStringLiteral("/plain.sock"), "x");
    QVERIFY(!HandDocumentOver(plain, QStringLiteral("/tmp/a.csv"), 500));
    QVERIFY(!HandDocumentOver(dir.path() + QStringLiteral("/none.sock"), QStringLiteral("/tmp/a.csv"), 500));
  }

  // A crashed run leaves its socket: a second start finds nobody there, and the next first
  // start takes the name over.
  void socketLeftByACrashIsTakenOver() {
    QTemporaryDir dir;
    const QString socketPath = dir.path() + QStringLiteral("/k.sock");
    QVERIFY(MakeStaleSocket(socketPath));
    QVERIFY(!HandDocumentOver(socketPath, QStringLiteral("/tmp/a.csv"), 1000));
    HandOffServer server;
    QVERIFY(server.Listen(socketPath));
    QSignalSpy handed(&server, &HandOffServer::DocumentHandedOver);
    QVERIFY(HandOverWhileServing(socketPath, QStringLiteral("/tmp/a.csv")));
    QTRY_COMPARE(handed.size(), 1);
  }

  // The second start's side in full: with the program running (its lock held and its socket
  // listening), `kirimo FILE` hands FILE over and ends without a message; where nobody takes it,
  // the start says that the program runs, as one without a file does.
  void secondStartHandsItsFileOver() {
    QTemporaryDir app;
    WriteDictionary(app.path());
    QLockFile running(InstanceLockPath(app.path()));
    QVERIFY(running.tryLock(0));
    const QString list = QDir(app.path()).filePath(QStringLiteral("list.csv"));
    {
      HandOffServer server;
      QVERIFY(server.Listen(HandOffSocketPath(InstanceLockPath(app.path()))));
      QSignalSpy handed(&server, &HandOffServer::DocumentHandedOver);
      FakeUserPort port;
      std::atomic<int> exitCode{-1};
      std::thread second([&] { exitCode.store(RunProgram(app.path(), &port, {}, list)); });
      for (int i = 0; i < 500 && exitCode.load() < 0; ++i) QTest::qWait(10);
      second.join();
      QCOMPARE(exitCode.load(), 0);
      QVERIFY(port.asked.empty());
      QCOMPARE(handed.size(), 1);
      QCOMPARE(handed.at(0).at(0).toString(), list);
    }
    for (const QString& document : {list, QString()}) {
      FakeUserPort port;
      QCOMPARE(RunProgram(app.path(), &port, {}, document), 0);
      QCOMPARE(port.asked.size(), std::size_t{1});
      QVERIFY(port.asked[0].text == u"既に実行しています");
    }
  }

  // Two real processes: the running window opens the handed file as ﾌｧｲﾙ読込 does, asking first
  // about its unsaved text; the second process ends at once with nothing said.
  void runningWindowOpensTheHandedFile() {
    QTemporaryDir app;
    WriteDictionary(app.path());
    const QString program = app.path() + QStringLiteral("/kirimo");
    QVERIFY(QFile::copy(QStringLiteral(KIRIMO_APP_DIR "/kirimo"), program));
    QTemporaryDir docs;
    const QString first = WriteList(docs.path() + QStringLiteral("/名簿.csv"),
                                    "\x8E\x52\x93\x63,\x93\x8C\x8B\x9E\x93\x73\r\n");  // 山田,東京都
    const QString second = WriteList(docs.path() + QStringLiteral("/second.txt"), "Osaka\r\n");

    FakeUserPort port;
    // The first hand-off: the unsaved text is kept; the second: it is let go.
    port.answers = {MsgAnswer::Ok, MsgAnswer::No, MsgAnswer::Yes};
    QString afterNo, afterYes, caption;
    int secondExit = -1, firstExit = -1;
    QByteArray secondErr;
    ProgramHooks hooks;
    hooks.mainWindowShown = [&](MainWindow& w) {
      w.Document()->SetText(u"書きかけ");
      w.Document()->SetVisible(true);
      QTimer::singleShot(0, &w, [&] {
        const auto startSecond = [&](const QString& file, int& exitCode) {
          QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
          env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
          QProcess kirimo;
          kirimo.setProcessEnvironment(env);
          kirimo.start(program, {file});
          // Its wait is answered through this loop.
          QTRY_VERIFY_WITH_TIMEOUT(kirimo.state() == QProcess::NotRunning, 20000);
          exitCode = kirimo.exitCode();
          secondErr += kirimo.readAllStandardError();
        };
        startSecond(first, firstExit);
        QTRY_VERIFY(port.IndexOf(u"保存されていませんがよろしいですか ") >= 0);
        afterNo = ToQString(w.Document()->Text());
        startSecond(second, secondExit);
        QTRY_COMPARE(ToQString(w.Document()->Text()), QStringLiteral("Osaka\r\n"));
        afterYes = ToQString(w.Document()->Text());
        caption = w.windowTitle();
        w.MarkUnmodified();
        w.close();
      });
    };
    RunProgram(app.path(), &port, hooks);

    QCOMPARE(firstExit, 0);
    QCOMPARE(secondExit, 0);
    QVERIFY2(!secondErr.contains("Kirimo"), secondErr.constData());
    QCOMPARE(afterNo, QStringLiteral("書きかけ"));
    QCOMPARE(afterYes, QStringLiteral("Osaka\r\n"));
    QVERIFY(caption.endsWith(QStringLiteral("[") + second + QStringLiteral("]")));
    int questions = 0;
    for (const auto& asked : port.asked) questions += asked.text == u"保存されていませんがよろしいですか ";
    QCOMPARE(questions, 2);
    // The socket goes with the program.
    QVERIFY(!QFile::exists(HandOffSocketPath(InstanceLockPath(app.path()))));
  }
};

QTEST_MAIN(DocumentHandOffTest)
#include "document_hand_off_test.moc"
