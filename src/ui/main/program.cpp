#include "ui/main/program.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <filesystem>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "app/constants.h"
#include "app/settings.h"
#include "ui/main/startup.h"
#include "app/user_port.h"
#include "app/program_paths.h"
#include "dictionary/dictionary.h"
#include "text/text.h"
#include "ui/main/commands.h"
#include "ui/main/document_hand_off.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"

namespace kirimo {

QString InstanceLockPath(const QString& settingsDir) {
  // Where only the user can write, so that nobody else can make it and keep the user out: the
  // session's runtime directory when it is the user's own, else the settings directory. In the
  // runtime directory it is keyed on the settings directory, so that copies of the program in
  // other directories (tests among them) are separate programs.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0) {
    const QString canonical = QFileInfo(settingsDir).canonicalFilePath();
    const QByteArray key = QCryptographicHash::hash((canonical.isEmpty() ? QDir::cleanPath(settingsDir) : canonical).toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(16);
    return QFile::decodeName(runtime) + QStringLiteral("/kirimo-") + QString::fromLatin1(key) + QStringLiteral(".lock");
  }
  return QDir(settingsDir).filePath(QStringLiteral(".kirimo.lock"));
}

HandedDocuments::HandedDocuments() {
  retry_.setSingleShot(true);
  retry_.setInterval(250);
  connect(&retry_, &QTimer::timeout, this, &HandedDocuments::Deliver);
}

void HandedDocuments::Take(const QString& path) {
  // The latest wins: opened one after the other, the earlier ones would only be replaced.
  pending_ = path;
  // Not inside the socket's signal: the opening may ask a question.
  retry_.start(0);
}

void HandedDocuments::SetWindow(MainWindow* window) {
  window_ = window;
  if (window_) {
    retry_.start(0);
  } else {
    retry_.stop();
  }
}

void HandedDocuments::Deliver() {
  if (pending_.isEmpty() || !window_) return;
  // A dialog, a message or a conversion is open over the window: it is finished first.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    retry_.start(250);
    return;
  }
  const QString path = std::exchange(pending_, QString());
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window_->show();
  window_->raise();
  window_->activateWindow();
  OpenDocumentHandedOver(*window_, ToU16(path));
}

QString VersionText() { return ToQString(kProgramName) + QLatin1Char(' ') + ToQString(kVersion); }

QString HelpText() {
  return QStringLiteral(
      "usage: kirimo [FILE]\n"
      "\n"
      "Adds Japanese postal codes to the addresses in a text or CSV document.\n"
      "FILE, when given, is opened at start as ﾌｧｲﾙ読込 opens a file; while Kirimo\n"
      "already runs, FILE is handed to its window instead.\n"
      "\n"
      "  --version   print the version and exit\n"
      "  --help      print this text and exit\n"
      "\n"
      "Run from a writable directory (as the build's app/ is), the program keeps its settings\n"
      "and dictionary there. Installed, it keeps them per user: KIRIMO.INI in\n"
      "$XDG_CONFIG_HOME/kirimo (~/.config/kirimo), the dictionary in $XDG_DATA_HOME/kirimo\n"
      "(~/.local/share/kirimo).\n");
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  bool optionsEnd = false;
  for (const QString& a : arguments) {
    if (!optionsEnd && a == QStringLiteral("--")) {
      optionsEnd = true;
    } else if (!optionsEnd && (a == QStringLiteral("--version") || a == QStringLiteral("-v"))) {
      if (line.action == CommandLine::Action::Run) line.action = CommandLine::Action::PrintVersion;
    } else if (!optionsEnd && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
      if (line.action != CommandLine::Action::Usage) line.action = CommandLine::Action::PrintHelp;
    } else if (!optionsEnd && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      line.action = CommandLine::Action::Usage;
      line.problem = QStringLiteral("unknown option ") + a;
    } else {
      // Made absolute on the name's own bytes (QFileInfo would turn bytes that are not UTF-8
      // into replacement characters).
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(ToPath(ToU16(a)), ec);
      line.documents << (ec ? QFileInfo(a).absoluteFilePath() : ToQString(FromPath(absolute.lexically_normal())));
    }
  }
  return line;
}

QStringList WithoutQtOptions(const QStringList& arguments) {
  static const QStringList withValue = {
      QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
      QStringLiteral("-plugin"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
      QStringLiteral("-qwindowtitle"), QStringLiteral("-session"), QStringLiteral("-display"),
      QStringLiteral("-geometry"), QStringLiteral("-style"), QStringLiteral("-stylesheet"),
      QStringLiteral("-name"), QStringLiteral("-title"), QStringLiteral("-qmljsdebugger")};
  static const QStringList alone = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                    QStringLiteral("-nograb"), QStringLiteral("-dograb"), QStringLiteral("-sync")};
  QStringList kept;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QStringLiteral("--")) {
      kept << arguments.mid(i);
      break;
    }
    // Qt reads its options with one dash or two, the value after a space or an equals sign.
    const QString name = a.startsWith(QStringLiteral("--")) ? a.mid(1) : a;
    if (alone.contains(name)) continue;
    if (withValue.contains(name)) {
      ++i;
      continue;
    }
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals > 0 && withValue.contains(name.left(equals))) continue;
    kept << a;
  }
  return kept;
}

int RunProgram(const QString& appDir, UserPort* port, const ProgramHooks& hooks, const QString& document) {
  Settings settings;
  const ProgramPaths paths = ProgramPathsFor(ToU16(QDir(appDir).absolutePath()));
  std::unique_ptr<QtUserPort> ownPort;
  if (!port) {
    ownPort = std::make_unique<QtUserPort>(paths);
    port = ownPort.get();
  }

  const QString lockPath = InstanceLockPath(ToQString(paths.settingsDir));
  {
    // A first start: the settings folder is made here, as the user's own (owner only).
    const QString folder = QFileInfo(lockPath).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
  }
  QLockFile lock(lockPath);
  lock.setStaleLockTime(0);  // held for the whole run; only a dead owner makes it stale
  // Only a lock held by a running copy keeps the program from starting; one that cannot be made
  // at all (a read-only folder) does not. A start with a file hands it to the running copy;
  // without one, or when the running copy cannot take it, the user is told that it runs.
  const QString socketPath = HandOffSocketPath(lockPath);
  if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
    if (!document.isEmpty() && HandDocumentOver(socketPath, document)) return 0;
    port->Message(u"既に実行しています", MsgButtons::Ok, 0, MsgIcon::Exclamation);
    return 0;
  }
  // From here on this is the running copy: files handed over wait for the main window.
  HandOffServer handOff;
  handOff.Listen(socketPath);
  HandedDocuments handed;
  QObject::connect(&handOff, &HandOffServer::DocumentHandedOver, &handed, &HandedDocuments::Take);

  Dictionary dictionary;
  // Built before start-up: the default settings take the window's created outer size.
  auto window = std::make_unique<MainWindow>(settings, paths, *port, &dictionary);
  const QSize outer = window->frameGeometry().size();
  const StartUpVerdict verdict = StartUp(settings, paths, *port, dictionary, outer.height(), outer.width());
  if (verdict == StartUpVerdict::EndNow) {
    // Given up in the dictionary search: nothing is written, no shutdown.
    window.reset();
    if (hooks.finished) hooks.finished(settings);
    return 0;
  }

  if (verdict == StartUpVerdict::ShowMainWindow) {
    window->Load();
    bool closed = false;
    // The window's close ends the program's one event loop; the shutdown follows below.
    // exit() rather than quit(): quit() would first ask every window to close once more.
    QObject::connect(window.get(), &MainWindow::Closed, window.get(), [&closed] {
      closed = true;
      QCoreApplication::exit(0);
    });
    window->show();
    if (!document.isEmpty()) OpenDocumentAtStart(*window, ToU16(document));
    handed.SetWindow(window.get());
    if (hooks.mainWindowShown) hooks.mainWindowShown(*window);
    if (!closed) QApplication::exec();
    // The last window's close also asked the application to quit; that request is answered.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
  }
  handed.SetWindow(nullptr);
  window.reset();  // any window still open goes without further events

  const std::u16string notSaved = ShutDown(settings, paths, dictionary);
  if (!notSaved.empty()) port->Message(notSaved, MsgButtons::Ok, 0, MsgIcon::Exclamation);
  if (hooks.finished) hooks.finished(settings);
  return 0;
}

}  // namespace kirimo
