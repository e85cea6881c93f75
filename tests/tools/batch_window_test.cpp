// The shared fixture on the window side: the window program, started on the sample dictionary,
// converts the code page 932 list with the user confirming every match and taking the selected
// one of several candidates, and saves exactly what `kirimo-cli convert --candidates first` writes.

#include <QAction>
#include <QListWidget>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings_store.h"
#include "cli.h"
#include "document/document_file.h"
#include "fake_ports.h"
#include "text/text.h"
#include "ui/candidates/candidate_list.h"
#include "ui/convert/convert_box.h"
#include "ui/main/kirimo_window.h"
#include "ui/main/program.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

using namespace kirimo;

namespace {

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user: OK to messages, No to "is this a postal code", Yes to leaving without saving.
MsgAnswer UserAnswer(const kirimo::testing::AskedMessage& asked) {
  if (asked.buttons == MsgButtons::YesNo)
    return asked.text.starts_with(u"保存されていませんが") ? MsgAnswer::Yes : MsgAnswer::No;
  return MsgAnswer::Ok;
}

}  // namespace

class BatchWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowSavesWhatConvertWrites() {
    QTemporaryDir app, work;
    QVERIFY(app.isValid() && work.isValid());
    std::ostringstream out, err;
    QCOMPARE(RunCli({"build-dictionary", KIRIMO_SAMPLE_CSV, "--out", app.path().toStdString(), "--index"}, out, err),
             kExitOk);
    // A first start's settings: every match is confirmed.
    {
      const ProgramPaths paths = PortablePaths(ToU16(app.path()));
      Settings settings;
      kirimo::testing::FakeUserPort quiet;
      ApplyDefaults(settings, paths, quiet, quiet, 9000, 12000);
      settings.soundEnabled = false;
      QVERIFY(settings.confirmEach);
      QVERIFY(WriteSettings(settings, paths));
    }
    const std::filesystem::path fixtures = std::filesystem::path(KIRIMO_TEST_FIXTURES) / "cli";
    const std::filesystem::path input = std::filesystem::path(work.path().toStdString()) / "list_cp932.csv";
    std::filesystem::copy_file(fixtures / "list_cp932.csv", input);
    const std::u16string inputPath = FromPath(input);

    kirimo::testing::FakeUserPort user;
    user.answerBy = UserAnswer;
    int confirmed = 0, chosen = 0;
    std::string saved;
    ProgramHooks hooks;
    hooks.mainWindowShown = [&](Kirimo& window) {
      QTimer::singleShot(0, &window, [&] {
        // What the open command leaves behind.
        ReadResult read = ReadDocumentFile(inputPath);
        QCOMPARE(read.status, ReadStatus::Ok);
        window.settings().documentDir = DirectoryPart(inputPath);
        window.Document()->SetText(read.text);
        window.Document()->SetSelStart(0);
        window.Document()->SetVisible(true);
        window.session().path = inputPath;
        window.Action(MainCommand::ConvertAll)->setEnabled(true);
        // The user at the keyboard: 変換する for every match, ＯＫ on the candidate the list
        // selects (the best-fitting one, which --candidates first takes).
        QTimer hand;
        connect(&hand, &QTimer::timeout, [&] {
          QWidget* modal = QApplication::activeModalWidget();
          if (auto* list = qobject_cast<AdrList*>(modal)) {
            ++chosen;
            list->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
          } else if (auto* box = qobject_cast<ConvertBox*>(modal)) {
            auto* convert = box->findChild<QPushButton*>(QStringLiteral("convertButton"));
            if (!convert->isEnabled()) return;
            ++confirmed;
            convert->click();
          }
        });
        hand.start(5);
        window.Action(MainCommand::ConvertAll)->trigger();
        hand.stop();
        saved = EncodeDocument(window.Document()->Text(), read.format).bytes;
        window.MarkUnmodified();
        window.close();
      });
    };
    RunProgram(app.path(), &user, hooks);

    // Six matches were asked about, one choice offered. The buttons are enabled from the
    // dialog's load, so one click may come before the first question; the run ignores it.
    QVERIFY(confirmed >= 6);
    QCOMPARE(chosen, 1);
    QCOMPARE(QString::fromStdU16String(FromCp932(saved)),
             QString::fromStdU16String(FromCp932(ReadBytes(fixtures / "list_cp932.first.expected.csv"))));

    // kirimo-cli on the same dictionary (now stored away again) writes the same bytes.
    std::ostringstream cliOut, cliErr;
    QCOMPARE(RunCli({"convert", input.string(), "--dictionary", app.path().toStdString(), "--candidates", "first"},
                    cliOut, cliErr),
             kExitOk);
    QVERIFY(cliOut.str() == saved);
  }
};

QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
