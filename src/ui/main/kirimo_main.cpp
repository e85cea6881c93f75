// The window program: `kirimo [FILE]`, `kirimo --version`, `kirimo --help`.

#include <QApplication>

#include <cstdio>

#include "ui/main/program.h"
#include "ui/platform/platform.h"

namespace {

// Prints what --version and --help ask for; false when the program is to run.
bool Printed(const kirimo::CommandLine& line) {
  switch (line.action) {
    case kirimo::CommandLine::Action::PrintVersion:
      std::printf("%s\n", kirimo::VersionText().toUtf8().constData());
      return true;
    case kirimo::CommandLine::Action::PrintHelp:
      std::fputs(kirimo::HelpText().toUtf8().constData(), stdout);
      return true;
    case kirimo::CommandLine::Action::Usage:
    case kirimo::CommandLine::Action::Run:
      break;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before any window system is touched, so that they work without a display.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  if (Printed(kirimo::ParseCommandLine(raw))) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kirimo"));
  // Ties the window to the installed desktop entry (its icon and name in docks and task bars).
  QGuiApplication::setDesktopFileName(QStringLiteral("kirimo"));
  // Qt has taken its own options (-platform, -style ...) out of the arguments by now.
  const kirimo::CommandLine line = kirimo::ParseCommandLine(QApplication::arguments().mid(1));
  if (Printed(line)) return 0;
  if (line.action == kirimo::CommandLine::Action::Usage) {
    std::fprintf(stderr, "kirimo: %s\n\n%s", line.problem.toUtf8().constData(),
                 kirimo::HelpText().toUtf8().constData());
    return 2;
  }
  if (line.documents.size() > 1) {
    std::fprintf(stderr, "kirimo: opens one file at a time; opening %s, not %s\n",
                 line.documents.first().toUtf8().constData(),
                 line.documents.mid(1).join(QStringLiteral(", ")).toUtf8().constData());
  }
  kirimo::InstallFontSubstitutions();
  kirimo::InstallJapaneseTranslations();
  return kirimo::RunProgram(QApplication::applicationDirPath(), nullptr, {},
                            line.documents.isEmpty() ? QString() : line.documents.first());
}
