// The window program. It takes no command-line options.

#include <QApplication>

#include "ui/main/program.h"
#include "ui/platform/platform.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kirimo"));
  kirimo::InstallFontSubstitutions();
  return kirimo::RunProgram(QApplication::applicationDirPath());
}
