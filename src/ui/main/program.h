#pragma once
// The program entry as a routine, so that tests run the whole sequence with a scripted port and
// an application directory of their own.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kirimo {

class MainWindow;
class UserPort;
struct Settings;

struct ProgramHooks {
  // Called once the main window is on screen (tests close it from here).
  std::function<void(MainWindow&)> mainWindowShown;
  // Called at the end with the run's final settings (tests inspect them).
  std::function<void(const Settings&)> finished;
};

// The single-instance lock for the program whose settings live in `settingsDir`: one per
// application directory in portable use, one per user when installed.
QString InstanceLockPath(const QString& settingsDir);

// Files that later starts of the program handed over: the latest waits until the main window
// is up and nothing modal is open over it, then the window comes to the front and opens it as
// ﾌｧｲﾙ読込 opens a chosen file (asking first about unsaved changes).
class HandedDocuments : public QObject {
 public:
  HandedDocuments();
  void Take(const QString& path);
  // The window that opens them; null once it is gone.
  void SetWindow(MainWindow* window);

 private:
  void Deliver();

  QPointer<MainWindow> window_;
  QString pending_;
  QTimer retry_;
};

// Instance check, start-up, the main window shown, the application's event loop run until the
// window closes, then the shutdown: what main() does once the application object exists, run
// from there and so outside any event loop. `appDir` is the program's own directory; where the
// settings and the dictionary live follows from it (ProgramPathsFor). `document`, when not
// empty, is opened once the window is on screen, as the open command would open it. Returns
// the process exit code.
int RunProgram(const QString& appDir, UserPort* port = nullptr, const ProgramHooks& hooks = {},
               const QString& document = {});

// What the command line asks for, before any window exists.
struct CommandLine {
  enum class Action { Run, PrintVersion, PrintHelp, Usage } action = Action::Run;
  QStringList documents;  // file names, made absolute
  QString problem;        // Usage: what was wrong
};
CommandLine ParseCommandLine(const QStringList& arguments);  // without the program name
// The arguments without the options Qt's application object takes for itself (-platform NAME,
// -style NAME, -reverse ...), so that the command line can be judged before that object exists.
QStringList WithoutQtOptions(const QStringList& arguments);
QString VersionText();  // as the version box shows it
QString HelpText();

}  // namespace kirimo
