// The window program under the benchmark suite (run with QT_QPA_PLATFORM=offscreen):
//   suite_window startup APPDIR               start-up until the main window is shown, then quit
//   suite_window convert APPDIR INPUT OUTPUT  also open INPUT, run the whole-text conversion
//                                             (ConfirmEach off in APPDIR/KIRIMO.INI), save the
//                                             document to OUTPUT as the save command would
// APPDIR holds the full YUBINDIC.DAT with its indexes. Prints "seconds" lines, and for the
// conversion the processor time and page faults it took on all threads.

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings.h"
#include "fake_ports.h"
#include "document/document_file.h"
#include "text/text.h"
#include "ui/candidates/candidate_dialog.h"
#include "ui/main/main_window.h"
#include "ui/main/program.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {
namespace {

// The user at the keyboard: OK to every message, Yes to leaving, No to "is this a postal code".
MsgAnswer UserAnswer(const testing::AskedMessage& asked) {
  if (asked.buttons == MsgButtons::YesNo)
    return asked.text.starts_with(u"保存されていませんが") ? MsgAnswer::Yes : MsgAnswer::No;
  if (!asked.text.starts_with(u"変換が完了しました")) std::fprintf(stderr, "message: %s\n", ToUtf8(asked.text).c_str());
  return MsgAnswer::Ok;
}

int Main(int argc, char** argv, const QElapsedTimer& sinceStart) {
  QApplication app(argc, argv);
  const bool convert = argc == 5 && !std::strcmp(argv[1], "convert");
  if (!convert && !(argc == 3 && !std::strcmp(argv[1], "startup"))) {
    std::fprintf(stderr, "usage: suite_window startup APPDIR | convert APPDIR INPUT OUTPUT\n");
    return 2;
  }
  testing::FakeUserPort port;
  port.answerBy = UserAnswer;
  int rc = 1;
  ProgramHooks hooks;
  hooks.mainWindowShown = [&](MainWindow& window) {
    std::printf("startup_seconds %.3f\n", static_cast<double>(sinceStart.nsecsElapsed()) / 1e9);
    QTimer::singleShot(0, &window, [&] {
      if (convert) {
        const std::u16string input = FromUtf8(argv[3]);
        ReadResult read = ReadDocumentFile(input);
        if (read.status != ReadStatus::Ok) {
          std::fprintf(stderr, "%s: cannot be read\n", argv[3]);
          window.close();
          return;
        }
        // What the open command leaves behind.
        window.settings().documentDir = DirectoryPart(input);
        window.Document()->SetText(read.text);
        window.Document()->SetSelStart(0);
        window.Document()->SetVisible(true);
        window.session().path = input;
        window.Action(MainCommand::ConvertAll)->setEnabled(true);
        // A choice among candidates is answered with the first, as Enter would.
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [] {
          if (auto* list = qobject_cast<CandidateDialog*>(QApplication::activeModalWidget())) {
            list->findChild<QListWidget*>(QStringLiteral("candidateList"))->setCurrentRow(0);
            list->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
          }
        });
        chooser.start(20);
        QElapsedTimer t;
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        t.start();
        window.Action(MainCommand::ConvertAll)->trigger();
        std::printf("convert_seconds %.3f\n", static_cast<double>(t.nsecsElapsed()) / 1e9);
        // What the conversion cost the process on every thread, which a busy machine changes
        // less than the time it took.
        ::getrusage(RUSAGE_SELF, &after);
        const auto seconds = [](const timeval& a, const timeval& b) {
          return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
        };
        std::printf("convert_user_seconds %.3f\nconvert_system_seconds %.3f\nconvert_page_faults %ld\n",
                    seconds(before.ru_utime, after.ru_utime), seconds(before.ru_stime, after.ru_stime),
                    after.ru_minflt - before.ru_minflt);
        const EncodedDocument saved = EncodeDocument(window.Document()->Text(), read.format);
        std::string reason;
        if (!WriteFileReplacing(FromUtf8(argv[4]), saved.bytes, reason)) {
          std::fprintf(stderr, "%s: %s\n", argv[4], reason.c_str());
        } else {
          rc = 0;
        }
        window.MarkUnmodified();
      } else {
        rc = 0;
      }
      window.close();
    });
  };
  RunProgram(QString::fromUtf8(argv[2]), &port, hooks);
  return rc;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  return kirimo::Main(argc, argv, sinceStart);
}
