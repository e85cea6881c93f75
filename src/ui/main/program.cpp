#include "ui/main/program.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

#include "app/app_state.h"
#include "app/settings.h"
#include "dictionary/startup.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "ui/main/kirimo_window.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"

namespace kirimo {

QString InstanceLockPath(const QString& appDir) {
  // Keyed on the directory, so that copies of the program in other directories (tests among
  // them) are separate programs; kept out of the directory itself, which stays untouched.
  const QString canonical = QFileInfo(appDir).canonicalFilePath();
  const QByteArray key = QCryptographicHash::hash((canonical.isEmpty() ? appDir : canonical).toUtf8(),
                                                  QCryptographicHash::Sha1).toHex().left(16);
  return QDir::tempPath() + QStringLiteral("/kirimo-") + QString::fromLatin1(key) + QStringLiteral(".lock");
}

int RunProgram(const QString& appDir, UserPort* port, const ProgramHooks& hooks) {
  Settings settings;
  AppState state;
  std::unique_ptr<QtUserPort> ownPort;
  if (!port) {
    ownPort = std::make_unique<QtUserPort>(state);
    port = ownPort.get();
  }

  QLockFile lock(InstanceLockPath(appDir));
  lock.setStaleLockTime(0);  // held for the whole run; only a dead owner makes it stale
  if (!lock.tryLock(0)) {
    port->Message(u"既に実行しています", MsgButtons::Ok, 0, MsgIcon::Exclamation);
    return 0;
  }

  InitAppState(state, ToU16(QDir(appDir).absolutePath()));

  Dictionary dictionary;
  // Built before start-up: the default settings take the window's created outer size.
  auto window = std::make_unique<Kirimo>(settings, state, *port, &dictionary);
  const QSize outer = window->frameGeometry().size();
  const auto twips16 = [](double v) { return static_cast<std::int16_t>(std::min(32767.0, v + 0.5)); };

  const StartUpVerdict verdict = StartUp(settings, state, *port, dictionary,
                                         twips16(PixelsToTwipsY(outer.height())),
                                         twips16(PixelsToTwipsX(outer.width())));
  if (verdict == StartUpVerdict::EndNow) {
    // Given up in the dictionary search: nothing is written, no shutdown.
    window.reset();
    if (hooks.finished) hooks.finished(settings, state);
    return 0;
  }

  if (verdict == StartUpVerdict::ShowMainWindow) {
    window->Load();
    QEventLoop wait;
    QObject::connect(window.get(), &Kirimo::Closed, &wait, &QEventLoop::quit);
    window->show();
    if (hooks.mainWindowShown) hooks.mainWindowShown(*window);
    wait.exec();
  }
  window.reset();  // any window still open goes without further events

  ShutDown(settings, state, dictionary);
  if (hooks.finished) hooks.finished(settings, state);
  return 0;
}

}  // namespace kirimo
