// The window program: `kirimo [FILE]`, `kirimo --version`, `kirimo --help`.

#include <QApplication>

#include <signal.h>

#include <cstdio>
#include <new>

#include "ui/main/program.h"
#include "text/text.h"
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
  // Answered before any window system is touched, so that they work without a display: the
  // version, the help, and an option nobody knows (Qt's own are left to the application).
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  const kirimo::CommandLine early = kirimo::ParseCommandLine(kirimo::WithoutQtOptions(raw));
  if (Printed(early)) return 0;
  if (early.action == kirimo::CommandLine::Action::Usage) {
    std::fprintf(stderr, "kirimo: %s\n\n%s", early.problem.toUtf8().constData(),
                 kirimo::HelpText().toUtf8().constData());
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kirimo"));
  // Ties the window to the installed desktop entry (its icon and name in docks and task bars).
  QGuiApplication::setDesktopFileName(QStringLiteral("kirimo"));
  // A file-size limit (ulimit -f) makes a save fail with a message instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  // Qt has taken its own options (-platform, -style ...) out of argv by now. A file name is the
  // system's bytes: one that is not UTF-8 keeps them (QApplication::arguments() would not).
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << kirimo::ToQString(kirimo::FromUtf8Keeping(argv[i]));
  const kirimo::CommandLine line = kirimo::ParseCommandLine(arguments);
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
  try {
    return kirimo::RunProgram(QApplication::applicationDirPath(), nullptr, {},
                              line.documents.isEmpty() ? QString() : line.documents.first());
  } catch (const std::bad_alloc&) {
    // The commands that read or convert a document catch this themselves and leave it unchanged;
    // anything else ends here with a message rather than abort().
    std::fputs("kirimo: out of memory\n", stderr);
    return 1;
  }
}
