#pragma once
// The program entry as a routine, so that tests run the whole sequence with a scripted port and
// an application directory of their own.

#include <QString>

#include <functional>

namespace kirimo {

class Kirimo;
class UserPort;
struct AppState;
struct Settings;

struct ProgramHooks {
  // Called once the main window is on screen (tests close it from here).
  std::function<void(Kirimo&)> mainWindowShown;
  // Called at the end with the run's final state (tests inspect it).
  std::function<void(const Settings&, const AppState&)> finished;
};

// The single-instance lock for the program in `appDir`; one per application directory.
QString InstanceLockPath(const QString& appDir);

// Instance check, start-up, the main window shown and waited for, shutdown. Returns the
// process exit code.
int RunProgram(const QString& appDir, UserPort* port = nullptr, const ProgramHooks& hooks = {});

}  // namespace kirimo
