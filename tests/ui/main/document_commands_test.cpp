// The open, save, find and replace commands of the main window, with the file dialogs and the
// search dialogs answered by the test and every message box answered by a script.

#include <QAbstractItemView>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

#include "app/constants.h"
#include "app/settings.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "fake_ports.h"
#include "conversion_fixture.h"
#include "text/text.h"
#include "ui/find/find_dialog.h"
#include "ui/find/replace_dialog.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;
using kirimo::testing::FakeUserPort;

namespace {

// Raised after every test: a poll still waiting for a dialog that never came must not outlive
// the test whose locals it points to.
int pollGeneration = 0;

// Runs `act` on the next modal dialog of type T once it is on screen. `seen` tells whether it came.
template <typename T>
void WhenShown(std::function<void(T*)> act, bool* seen = nullptr) {
  // The attempt count is shared by every copy of the poll. After 500 tries at 10 ms apart, about
  // five seconds, it gives up without calling `act`, and `seen` stays false.
  auto attempts = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  // The generation is captured at scheduling time; cleanup raises pollGeneration, so a poll left
  // over from an earlier test stops before it can touch that test's dead locals.
  const int generation = pollGeneration;
  // The poll holds itself to reschedule; once it is done, a last timer drops that hold.
  const auto done = [poll] { QTimer::singleShot(0, [poll] { *poll = nullptr; }); };
  *poll = [act, seen, attempts, poll, generation, done] {
    if (generation != pollGeneration) return done();
    // Trigger() blocks in the dialog's exec(), and these timers fire inside its nested event loop.
    // That is why `act` runs while the command is still on the stack, and why callers must call
    // WhenShown before triggering.
    if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      if (seen) *seen = true;
      act(dialog);
      return done();
    }
    if (++*attempts < 500) return QTimer::singleShot(10, *poll);
    done();
  };
  // The first look happens on the next turn of the event loop, which is normally the modal loop
  // the triggered command has just entered.
  QTimer::singleShot(0, *poll);
}

// Counts the overwrite confirmations answered Yes over the whole run. A test reads the value
// before and after a save instead of assuming it starts at zero.
int overwriteQuestions = 0;

// Answers the next file dialog. An empty `path` cancels it. The optional pointers receive the
// start folder, the filters and the name-field text; they are captured by value and written later,
// so what they point to must outlive the dialog.
void ChooseFile(const QString& path, bool* seen = nullptr, QString* startDir = nullptr,
                QStringList* filters = nullptr, QString* nameField = nullptr) {
  WhenShown<QFileDialog>([=](QFileDialog* d) {
    // The slash is appended so the result compares directly with folder_, which ends in '/'.
    if (startDir) *startDir = d->directory().absolutePath() + QLatin1Char('/');
    if (filters) *filters = d->nameFilters();
    if (nameField) {
      // Reads the child named fileNameEdit; when none is found, `nameField` keeps its previous
      // value.
      if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) *nameField = edit->text();
    }
    if (path.isEmpty()) {
      d->reject();
      return;
    }
    // Saving over an existing file: the dialog asks first; the test answers Yes.
    if (d->acceptMode() == QFileDialog::AcceptSave && QFileInfo::exists(path)) {
      // Registered before accept(), so the poll is already queued when the confirmation appears
      // inside accept's own modal loop.
      WhenShown<QMessageBox>([](QMessageBox* box) {
        ++overwriteQuestions;
        box->button(QMessageBox::Yes)->click();
      });
    }
    d->selectFile(path);
    static_cast<QDialog*>(d)->accept();
  }, seen);
}

// A main window with no dictionary and paths under a folder that does not exist. The settings,
// paths and port are declared before `window`, so they are built before it and destroyed after it.
struct Fixture {
  Fixture() {
    paths = PortablePaths(u"/nonexistent/");
    settings.mainTop = -1;
    settings.mainLeft = -1;
    window = std::make_unique<MainWindow>(settings, paths, port, nullptr);
    window->Load();
  }
  RichTextBox& doc() { return *window->Document(); }

  Settings settings;
  ProgramPaths paths;
  FakeUserPort port;
  std::unique_ptr<MainWindow> window;
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}

// Used both as file content and as expected output: a save must write these exact bytes back after
// anything typed in front of them.
const QByteArray kCp932List = "\x93\x8c\x8b\x9e\x93\x73\x90\xe7\x91\xe3\x93\x63\x8b\xe6,Tokyo\r\n"
                              "\x91\xe5\x8d\xe3\x95\x7b,tokyo\r\n";  // 東京都千代田区 / 大阪府

}  // namespace

class DocumentCommandsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Ends with '/', which start-folder and documentDir comparisons depend on.
  QString folder_;

 private slots:
  // Each test gets a folder named after its function, inside one temporary directory shared by the
  // whole class.
  void init() {
    QVERIFY(dir_.isValid());
    // A folder of its own for each test.
    folder_ = dir_.path() + QLatin1Char('/') + QLatin1String(QTest::currentTestFunction()) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder_));
  }

  void cleanup() { ++pollGeneration; }
  // Lets polls still pending after the last test see that they are stale and let go.
  void cleanupTestCase() { QTest::qWait(50); }

  void openReadsTheFileAndEnablesTheCommands() {
    Fixture f;
    f.settings.documentDir = ToU16(folder_);
    const QString path = folder_ + QStringLiteral("list.csv");
    WriteAll(path, kCp932List);
    QString startDir;
    QStringList filters;
    bool seen = false;
    // Queued before the trigger, because trigger() does not return until the dialog is closed.
    ChooseFile(path, &seen, &startDir, &filters);
    f.window->Action(MainCommand::Open)->trigger();
    QVERIFY(seen);
    QCOMPARE(startDir, folder_);
    // The order and text of the filters are fixed; filtersIgnoreLetterCase picks index 3 of this
    // list as the all-files filter.
    QCOMPARE(filters, (QStringList{QStringLiteral("住所録(*.CSV;*.TXT)"), QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.TXT)"),
                                   QStringLiteral("CSVﾌｧｲﾙ(*.CSV)"), QStringLiteral("全てのﾌｧｲﾙ(*.*)")}));
    QVERIFY(f.port.asked.empty());  // nothing unsaved: no question
    QCOMPARE(f.doc().Text(), std::u16string(u"東京都千代田区,Tokyo\r\n大阪府,tokyo\r\n"));
    // The fixture never shows the window, so the check accepts a control that is merely not hidden
    // explicitly.
    QVERIFY(f.doc().isVisible() || !f.doc().isHidden());
    QCOMPARE(f.window->session().path, ToU16(path));
    // The file lies in the start folder, so documentDir stays the same.
    QCOMPARE(f.settings.documentDir, ToU16(folder_));
    QVERIFY(f.window->windowTitle().endsWith(QStringLiteral("[") + path + QStringLiteral("]")));
    QVERIFY(!f.window->Modified());
    for (QAction* a : {f.window->Action(MainCommand::Save), f.window->Action(MainCommand::ConvertAll), f.window->Action(MainCommand::ConvertSelection), f.window->Action(MainCommand::Find),
                       f.window->Action(MainCommand::Replace)})
      QVERIFY(a->isEnabled());
    // Nothing has been converted yet, so there is nothing for UndoConversion to undo.
    QVERIFY(!f.window->Action(MainCommand::UndoConversion)->isEnabled());
  }

  void unsavedChangesAskFirstWithNoAsDefault() {
    Fixture f;
    const QString first = folder_ + QStringLiteral("first.txt");
    WriteAll(first, "first\r\n");
    ChooseFile(first);
    f.window->Action(MainCommand::Open)->trigger();
    f.doc().SetSelStart(0);
    // Inserting at offset 0 marks the document modified, which makes the next Open ask first.
    f.doc().SetSelText(u"x");  // not saved

    // No: no dialog, nothing changes.
    f.port.answers = {MsgAnswer::No};
    bool seen = false;
    ChooseFile(folder_ + QStringLiteral("other.txt"), &seen);
    f.window->Action(MainCommand::Open)->trigger();
    // With No, no file dialog opens; the wait lets the pending poll run a few times to prove that
    // none came.
    QTest::qWait(50);
    QCOMPARE(f.port.asked.size(), size_t{1});
    QCOMPARE(f.port.asked[0].text, std::u16string(u"保存されていませんがよろしいですか "));
    QCOMPARE(f.port.asked[0].buttons, MsgButtons::YesNo);
    QCOMPARE(f.port.asked[0].defaultButton, 1);
    QVERIFY(!seen);
    // Closes any dialog that did appear so it cannot block the rest of the test.
    if (QWidget* stray = QApplication::activeModalWidget()) stray->close();
    QVERIFY(f.window->Modified());

    // Yes, then cancel the dialog: still the same document, still unsaved.
    f.port.answers = {MsgAnswer::Yes};
    ChooseFile(QString(), &seen);
    f.window->Action(MainCommand::Open)->trigger();
    QVERIFY(seen);
    QVERIFY(f.window->Modified());
    QCOMPARE(f.doc().Text(), std::u16string(u"xfirst\r\n"));
    QCOMPARE(f.window->session().path, ToU16(first));
  }

  void filesThatCannotBeOpenedLeaveTheDocument() {
    Fixture f;
    const QString first = folder_ + QStringLiteral("first.txt");
    WriteAll(first, "first\r\n");
    ChooseFile(first);
    f.window->Action(MainCommand::Open)->trigger();
    f.doc().SetSelStart(0);
    f.doc().SetSelText(u"x");  // not saved
    f.port.answers = {MsgAnswer::Yes};

    const QString binary = folder_ + QStringLiteral("image.TXT");
    // The length of 16 is explicit so that the NUL bytes are written.
    WriteAll(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    ChooseFile(binary);
    f.window->Action(MainCommand::Open)->trigger();
    // Two questions: the unsaved-changes one, then the error naming the file.
    QCOMPARE(f.port.asked.size(), size_t{2});
    QVERIFY(f.port.asked[1].text.find(ToU16(binary)) != std::u16string::npos);
    QCOMPARE(f.doc().Text(), std::u16string(u"xfirst\r\n"));
    QCOMPARE(f.window->session().path, ToU16(first));
    QVERIFY(f.window->Modified());

    // A hidden file counts as missing: nothing at all happens.
    const QString hidden = folder_ + QStringLiteral(".secret.txt");
    WriteAll(hidden, "secret\r\n");
    f.port.answers = {MsgAnswer::Yes};
    ChooseFile(hidden);
    f.window->Action(MainCommand::Open)->trigger();
    // The third entry is the unsaved-changes question again; a hidden file produces no error
    // message of its own.
    QCOMPARE(f.port.asked.size(), size_t{3});  // only the unsaved-changes question
    QCOMPARE(f.doc().Text(), std::u16string(u"xfirst\r\n"));
  }

  void saveWritesTheEncodingItWasReadWithAndMovesTheStartFolder() {
    Fixture f;
    const QString source = folder_ + QStringLiteral("list.csv");
    WriteAll(source, kCp932List);
    ChooseFile(source);
    f.window->Action(MainCommand::Open)->trigger();

    QDir(folder_).mkdir(QStringLiteral("out"));
    const QString target = folder_ + QStringLiteral("out/copy.csv");
    f.doc().SetSelStart(0);
    f.doc().SetSelText(u"〒");
    QString startDir;
    ChooseFile(target, nullptr, &startDir);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(startDir, folder_);
    // The typed character is encoded in code page 932, in front of the original bytes, because a
    // save keeps the encoding the file was read with.
    QCOMPARE(ReadAll(target), QByteArray("\x81\xa7") + kCp932List);
    QCOMPARE(f.window->session().path, ToU16(target));
    // A successful save moves documentDir to the target's folder.
    QCOMPARE(f.settings.documentDir, ToU16(folder_ + QStringLiteral("out/")));
    QVERIFY(!f.window->Modified());
    QVERIFY(f.window->windowTitle().contains(target));

    // Both dialogs now start in the second folder, the name field holding the last name.
    QString nameField;
    // Cancelled at once; only the start folder and the name field are recorded.
    ChooseFile(QString(), nullptr, &startDir, nullptr, &nameField);
    f.window->Action(MainCommand::Open)->trigger();
    QCOMPARE(startDir, folder_ + QStringLiteral("out/"));
    QCOMPARE(nameField, QStringLiteral("copy.csv"));

    // Cancelling the save dialog changes nothing.
    f.doc().SetSelText(u"!");  // not saved
    ChooseFile(QString());
    f.window->Action(MainCommand::Save)->trigger();
    QVERIFY(f.window->Modified());
    QCOMPARE(f.window->session().path, ToU16(target));
  }

  // A file whose lines end in different ways: open, edit, convert, undo, redo and save keep
  // every line's own end; a break typed in is of the file's first kind.
  void mixedLineEndsStayAsTheyWereThroughEditsAndSaves() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("mixed.csv");
    // The file has LF, CR LF, CR and LF in that order, so LF is the file's first kind of line end.
    const QByteArray mixed = "one\ntwo\r\nthree\rfour\n";
    WriteAll(path, mixed);
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();
    // The control shows every break as CR LF, yet the save below restores each line's own end.
    QCOMPARE(f.doc().Text(), std::u16string(u"one\r\ntwo\r\nthree\r\nfour\r\n"));
    auto saved = [&] {
      ChooseFile(path);
      f.window->Action(MainCommand::Save)->trigger();
      return ReadAll(path);
    };
    QCOMPARE(saved(), mixed);

    // Delete takes the lone CR away; Enter puts a break of the first kind (LF) back.
    QWidget* editor = f.doc().Editor();
    // Offset 15 is 3+2+3+2+5, the length of "one\r\ntwo\r\nthree", so the cursor sits right before
    // that line's break. Delete removes the whole break, which in the file is the lone CR.
    f.doc().SetSelStart(15);
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(f.doc().Text(), std::u16string(u"one\r\ntwo\r\nthreefour\r\n"));
    // Enter at 15 inserts a break that is saved as LF, the file's first kind.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(saved(), QByteArray("one\ntwo\r\nthree\nfour\n"));
    // Two undos reverse the Enter and then the Delete, so the original CR is restored.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(saved(), mixed);  // the CR came back with the undo
    // Redo repeats the Delete; the joined line keeps the LF that followed "four".
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(saved(), QByteArray("one\ntwo\r\nthreefour\n"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(saved(), mixed);

    // A conversion put into the control as the window puts it, then undone as one edit.
    WriteAll(path, QByteArray::fromStdString(ToCp932(u"山田\r千代田区丸の内１\r\n川口市芝中田２\n")));
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();
    const std::u16string source = f.doc().Text();
    QCOMPARE(source, std::u16string(u"山田\r\n千代田区丸の内１\r\n川口市芝中田２\r\n"));
    Settings settings = testing::DefaultSettings();
    // confirmEach is off so the conversion asks nothing about each address.
    settings.confirmEach = false;
    CancellationToken cancel;
    testing::RecordingQuestions questions(&cancel);
    const AddressIndex index = testing::SmallIndex();
    // Replaces the whole range from 0 to the text length with the converted text, as the window
    // does.
    PutConverted(f.doc(), 0, f.doc().TextLength(), ConvertText(source, settings, index, questions, cancel));
    QCOMPARE(QString::fromStdU16String(FromCp932(saved().toStdString())),
             QString::fromStdU16String(u"山田\r〒100-0005 千代田区丸の内１\r\n〒333-0866 川口市芝中田２\n"));
    // One Ctrl+Z undoes the whole conversion as a single edit.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QString::fromStdU16String(FromCp932(saved().toStdString())), QString::fromStdU16String(u"山田\r千代田区丸の内１\r\n川口市芝中田２\n"));
  }

  // The conversion menu on a file with mixed line ends: the whole text, a selection, the
  // menu's own undo and Ctrl+Z all leave every untouched break as it was.
  void mixedLineEndsThroughTheConversionMenu() {
    Settings settings = testing::DefaultSettings();
    settings.confirmEach = false;
    const std::u16string dir = ToU16(folder_);
    {
      std::vector<AddressEntry> entries;
      // Builds a two-entry stored dictionary in the test folder; code5 is code7 divided by 100, so
      // 1000005 gives 10000.
      for (const auto& [code7, address] : {std::pair{1000005, u"千代田区丸の内"}, std::pair{3330866, u"川口市芝中田"}}) {
        AddressEntry e;
        e.code7 = code7;
        e.code5 = code7 / 100;
        e.prefCode = 13;
        e.address = e.matchKey = address;
        entries.push_back(e);
      }
      FakeUserPort quiet;
      QCOMPARE(WriteStoredDictionary(entries, dir, true, quiet), std::u16string());
      settings.dictionaryDir = dir;
      // Both the writer and the preparation must succeed before the window opens the dictionary.
      QCOMPARE(int(PrepareDictionary(settings, quiet, quiet)), int(PrepareResult::InPlace));
    }
    Dictionary dictionary;
    QCOMPARE(dictionary.OpenDictionary(dir, false), std::u16string());
    const ProgramPaths paths = PortablePaths(dir);
    FakeUserPort port;
    MainWindow window(settings, paths, port, &dictionary);

    const QString path = folder_ + QStringLiteral("mixed.csv");
    // The breaks are LF, CR, CR LF and LF, one of each kind.
    const std::u16string mixed = u"山田\n千代田区丸の内１\r川口市芝中田２\r\n千代田区丸の内２\n";
    WriteAll(path, QByteArray::fromStdString(ToCp932(mixed)));
    ChooseFile(path);
    window.Action(MainCommand::Open)->trigger();
    auto saved = [&] {
      ChooseFile(path);
      window.Action(MainCommand::Save)->trigger();
      return FromCp932(ReadAll(path).toStdString());
    };
    const std::u16string converted =
        u"山田\n〒100-0005 千代田区丸の内１\r〒333-0866 川口市芝中田２\r\n〒100-0005 千代田区丸の内２\n";
    window.Action(MainCommand::ConvertAll)->trigger();
    QCOMPARE(saved(), converted);
    window.Action(MainCommand::UndoConversion)->trigger();  // 変換前の状態に戻す
    QCOMPARE(saved(), mixed);
    // Ctrl+Z first undoes the menu's own undo, bringing the converted text back; a second Ctrl+Z
    // then undoes the conversion itself.
    QTest::keyClick(window.Document()->Editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(saved(), converted);
    QTest::keyClick(window.Document()->Editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(saved(), mixed);

    // Lines 2 and 3 selected: only they change, and every break keeps its kind.
    RichTextBox& doc = *window.Document();
    // Offset 4 is the end of "山田\r\n" in the control's text. LineStart(3) is where the fourth line
    // begins, so the selection covers the second and third lines and leaves the last one
    // untouched.
    doc.SetSelStart(4);
    doc.SetSelLength(doc.Model().LineStart(3) - 4);
    window.Action(MainCommand::ConvertSelection)->trigger();
    QCOMPARE(saved(), std::u16string(u"山田\n〒100-0005 千代田区丸の内１\r〒333-0866 川口市芝中田２\r\n千代田区丸の内２\n"));
    dictionary.CloseDictionary();
  }

  void characterCodePage932CannotWriteIsNamedAndUtf8Offered() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("list.txt");
    WriteAll(path, "abc\r\n");
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();
    f.doc().SetSelStart(5);
    // 𠮷 cannot be written in code page 932, so the save must name it and offer UTF-8.
    f.doc().SetSelText(u"𠮷野家\r\n");

    f.port.answers = {MsgAnswer::No};
    ChooseFile(path);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(f.port.asked.size(), size_t{1});
    // The message names the line and the character that cannot be written.
    QVERIFY(f.port.asked[0].text.find(u"2行目") != std::u16string::npos);
    QVERIFY(f.port.asked[0].text.find(u"𠮷") != std::u16string::npos);
    QCOMPARE(f.port.asked[0].defaultButton, 1);
    QCOMPARE(ReadAll(path), QByteArray("abc\r\n"));  // not written
    QVERIFY(f.window->Modified());

    f.port.answers = {MsgAnswer::Yes};
    // Read after the first save, so the check below counts only the confirmation for this save.
    const int questions = overwriteQuestions;
    ChooseFile(path);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(overwriteQuestions, questions + 1);
    // Answering Yes writes UTF-8 with a byte order mark.
    QCOMPARE(ReadAll(path), QByteArray("\xef\xbb\xbf" "abc\r\n") + QString::fromUtf16(u"𠮷野家\r\n").toUtf8());
    QVERIFY(!f.window->Modified());
  }

  // Another program added a line to the list after it was opened: ﾌｧｲﾙ保存 asks before that line
  // is lost, and No keeps the file as the other program left it.
  void savingOverAFileChangedOnDiskAsksFirst() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("list.csv");
    WriteAll(path, kCp932List);
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();
    f.doc().SetSelStart(0);
    f.doc().SetSelText(u"x");
    const QByteArray changed = kCp932List + "added\r\n";
    // The file is changed on disk after it was opened and edited.
    WriteAll(path, changed);

    f.port.answers = {MsgAnswer::No};
    ChooseFile(path);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(f.port.asked.size(), size_t{1});
    QVERIFY(f.port.asked[0].text.find(u"他のプログラムで変更されています") != std::u16string::npos);
    // Answering No leaves the file exactly as the other program wrote it.
    QCOMPARE(ReadAll(path), changed);
    QVERIFY(f.window->Modified());

    // Yes overwrites; a save right after asks nothing, the file being as this save left it.
    f.port.answers = {MsgAnswer::Yes};
    ChooseFile(path);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(f.port.asked.size(), size_t{2});
    QCOMPARE(ReadAll(path), QByteArray("x") + kCp932List);
    f.doc().SetSelStart(0);
    f.doc().SetSelText(u"y");
    ChooseFile(path);
    f.window->Action(MainCommand::Save)->trigger();
    // No new question this time, because the file on disk is just as the previous save left it.
    QCOMPARE(f.port.asked.size(), size_t{2});
    QVERIFY(ReadAll(path).startsWith("yx"));

    // A list with a second hard link: saved whole under its name, the other name keeps the old
    // text, and the user is told.
    const QString linked = folder_ + QStringLiteral("linked.csv");
    const QString backup = folder_ + QStringLiteral("backup.csv");
    WriteAll(linked, kCp932List);
    // Creates a second name for the same file with POSIX link().
    QVERIFY(::link(QFile::encodeName(linked).constData(), QFile::encodeName(backup).constData()) == 0);
    ChooseFile(linked);
    f.window->Action(MainCommand::Open)->trigger();
    f.doc().SetSelStart(0);
    f.doc().SetSelText(u"z");
    ChooseFile(linked);
    f.window->Action(MainCommand::Save)->trigger();
    QCOMPARE(ReadAll(linked), QByteArray("z") + kCp932List);
    // The other name still holds the old text, so the save replaced the file under its own name
    // instead of writing into the shared data.
    QCOMPARE(ReadAll(backup), kCp932List);
    QVERIFY(f.port.asked.back().text.find(u"ハードリンク") != std::u16string::npos);
  }

  void failedSaveSaysSoAndKeepsTheState() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("list.txt");
    WriteAll(path, "abc\r\n");
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();
    // 4000 characters exceed the 1000-byte limit set below, so the write must fail.
    f.doc().SetText(std::u16string(4000, u'x'));
    const QString caption = f.window->windowTitle();

    const QString target = folder_ + QStringLiteral("big.txt");
    WriteAll(target, "old");
    // Ignoring SIGXFSZ makes writing past the size limit fail with an error instead of killing the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ChooseFile(target);
    f.window->Action(MainCommand::Save)->trigger();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(f.port.asked.size(), size_t{1});
    QVERIFY(f.port.asked[0].text.find(u"保存できませんでした") != std::u16string::npos);
    // The failed save leaves the target's old contents in place.
    QCOMPARE(ReadAll(target), QByteArray("old"));
    QVERIFY(f.window->Modified());
    QCOMPARE(f.window->session().path, ToU16(path));
    QCOMPARE(f.window->windowTitle(), caption);
  }

  // The lists of both kinds first, then the one chosen last time; letter case never matters.
  void filtersIgnoreLetterCase() {
    Fixture f;
    f.settings.documentDir = ToU16(folder_);
    // Four files: three with list extensions in mixed case, and README with no extension.
    for (const char* name : {"a.txt", "B.TXT", "c.Csv", "README"}) WriteAll(folder_ + QLatin1String(name), "x");
    QStringList shownTxt;
    QStringList shownAll;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      auto* view = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      auto names = [&] {
        QStringList out;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
          out << view->model()->index(r, 0, root).data().toString();
        out.sort();
        return out;
      };
      // QTRY_* cannot be used here: a failure would return before the dialog is closed.
      for (int i = 0; i < 300 && names().size() < 3; ++i) QTest::qWait(10);
      shownTxt = names();
      // Index 3 is the all-files filter in the order checked by
      // openReadsTheFileAndEnablesTheCommands.
      d->selectNameFilter(d->nameFilters().at(3));
      for (int i = 0; i < 300 && names().size() < 4; ++i) QTest::qWait(10);
      shownAll = names();
      d->reject();
    });
    f.window->Action(MainCommand::Open)->trigger();
    // The first filter shows both kinds whatever their letter case, and README is left out.
    QCOMPARE(shownTxt, (QStringList{QStringLiteral("B.TXT"), QStringLiteral("a.txt"), QStringLiteral("c.Csv")}));
    QString filterAgain;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      filterAgain = d->selectedNameFilter();
      d->reject();
    });
    f.window->Action(MainCommand::Open)->trigger();
    // The second Open offers the filter chosen last time.
    QCOMPARE(filterAgain, QStringLiteral("全てのﾌｧｲﾙ(*.*)"));
    QVERIFY(shownAll.contains(QStringLiteral("README")));
    QVERIFY(shownAll.contains(QStringLiteral("c.Csv")));
  }

  void findFindNextAndTheirMenuItems() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("list.csv");
    WriteAll(path, kCp932List);
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();

    // A blank search text is refused and the dialog stays; 中止 still keeps the typed text.
    WhenShown<FindDialog>([&](FindDialog* box) {
      // Text made only of spaces counts as blank, so it is refused and the dialog stays open.
      Control<QLineEdit>(*box, "searchEdit")->setText(QStringLiteral("   "));
      Control<QPushButton>(*box, "executeButton")->click();
      QVERIFY(box->isVisible());
      Control<QLineEdit>(*box, "searchEdit")->setText(QStringLiteral(" kept "));
      Control<QPushButton>(*box, "cancelButton")->click();
    });
    f.window->Action(MainCommand::Find)->trigger();
    QCOMPARE(f.port.asked.back().text, std::u16string(u"検索文字列が未入力です"));
    // Cancel still stores the text, trimmed of its spaces.
    QCOMPARE(f.window->Search().searchText, std::u16string(u"kept"));
    // FindNext stays disabled until a search has actually run.
    QVERIFY(!f.window->Action(MainCommand::FindNext)->isEnabled());

    QString offered;
    WhenShown<FindDialog>([&](FindDialog* box) {
      offered = box->windowTitle() + QLatin1Char('|') + Control<QLineEdit>(*box, "searchEdit")->text();
      Control<QLineEdit>(*box, "searchEdit")->setText(QStringLiteral("  TOKYO "));
      QTest::keyClick(Control<QLineEdit>(*box, "searchEdit"), Qt::Key_Return);
    });
    f.window->Action(MainCommand::Find)->trigger();
    QCOMPARE(offered, QStringLiteral("文字列の検索|kept"));
    QCOMPARE(f.window->Search().searchText, std::u16string(u"TOKYO"));
    // Matching ignores letter case. Tokyo starts at 8, after the seven characters of the place
    // name and the comma.
    QCOMPARE(f.window->Search().findPos, std::int64_t{8});
    QCOMPARE(f.doc().SelText(), std::u16string(u"Tokyo"));
    QVERIFY(f.window->Action(MainCommand::FindNext)->isEnabled());
    QCOMPARE(f.window->Action(MainCommand::FindNext)->text(), QStringLiteral("次を検索：TOKYO"));
    QVERIFY(!f.window->Action(MainCommand::ReplaceNext)->isEnabled());

    f.window->Action(MainCommand::FindNext)->trigger();
    // The first line is 7+1+5+2=15 characters, and "大阪府," adds 4, which gives 19.
    QCOMPARE(f.window->Search().findPos, std::int64_t{19});
    f.window->Action(MainCommand::FindNext)->trigger();
    // With no further match, findPos becomes -1 and the end is reported; FindNext stays enabled.
    QCOMPARE(f.window->Search().findPos, std::int64_t{-1});
    QCOMPARE(f.port.asked.back().text, std::u16string(u"検索が終了しました"));
    QVERIFY(f.window->Action(MainCommand::FindNext)->isEnabled());
    // After the end, the search starts again from the top.
    f.window->Action(MainCommand::FindNext)->trigger();  // from the top again
    QCOMPARE(f.window->Search().findPos, std::int64_t{8});
  }

  void replaceInEachMode() {
    Fixture f;
    const QString path = folder_ + QStringLiteral("list.csv");
    WriteAll(path, "ab ab\r\nAB ab\r\n");
    ChooseFile(path);
    f.window->Action(MainCommand::Open)->trigger();

    auto replace = [&](const QString& search, const QString& with, int mode, int* offeredMode) {
      WhenShown<ReplaceDialog>([=](ReplaceDialog* box) {
        if (offeredMode) *offeredMode = Control<QComboBox>(*box, "modeCombo")->currentIndex();
        // A failing QCOMPARE inside this callback returns before the click, which would leave the
        // dialog open.
        QCOMPARE(Control<QComboBox>(*box, "modeCombo")->count(), 3);
        QCOMPARE(Control<QComboBox>(*box, "modeCombo")->itemText(0), QStringLiteral("単純置換"));
        Control<QLineEdit>(*box, "searchEdit")->setText(search);
        Control<QLineEdit>(*box, "replaceEdit")->setText(with);
        Control<QComboBox>(*box, "modeCombo")->setCurrentIndex(mode);
        Control<QPushButton>(*box, "executeButton")->click();
      });
      f.window->Action(MainCommand::Replace)->trigger();
    };

    // Continuous, the first mode offered: Yes, No, Cancel.
    int offered = -1;
    // The three answers go to three matches in turn: replace the first, skip the second, stop at
    // the third.
    f.port.answers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    replace(QStringLiteral("ab"), QStringLiteral(" x "), 1, &offered);
    QCOMPARE(offered, 1);
    // The replacement is trimmed to "x", as the question text shows.
    QCOMPARE(f.doc().Text(), std::u16string(u"x ab\r\nAB ab\r\n"));
    QVERIFY(f.window->Modified());
    QCOMPARE(f.port.asked[0].text, std::u16string(u"置き換えますか：ab→x"));
    QCOMPARE(f.port.asked.back().buttons, MsgButtons::YesNoCancel);  // cancel: no closing message
    // F3 and F4 go on from where the run was cancelled.
    QVERIFY(f.window->Action(MainCommand::ReplaceNext)->isEnabled());
    QVERIFY(f.window->Action(MainCommand::FindNext)->isEnabled());
    QCOMPARE(f.window->Action(MainCommand::ReplaceNext)->text(), QStringLiteral("次を置換：ab→x"));

    // Simple: OK, then replace next goes on behind the replacement.
    f.port.asked.clear();
    f.port.answers = {MsgAnswer::Ok};
    // Simple mode replaces one match; the dialog offered mode 1, the mode used last time.
    replace(QStringLiteral("AB"), QStringLiteral("y"), 0, &offered);
    QCOMPARE(offered, 1);
    // "AB" matched "ab", so replacing also ignores letter case.
    QCOMPARE(f.doc().Text(), std::u16string(u"x y\r\nAB ab\r\n"));
    QCOMPARE(f.window->Action(MainCommand::ReplaceNext)->text(), QStringLiteral("次を置換：AB→y"));
    QVERIFY(f.window->Action(MainCommand::ReplaceNext)->isEnabled());
    // Each F4 replaces one more match, and Cancel stops the second one.
    f.port.answers = {MsgAnswer::Ok, MsgAnswer::Cancel};
    f.window->Action(MainCommand::ReplaceNext)->trigger();
    f.window->Action(MainCommand::ReplaceNext)->trigger();
    QCOMPARE(f.doc().Text(), std::u16string(u"x y\r\ny ab\r\n"));
    // Nothing is left to replace, so the end is reported, yet ReplaceNext stays enabled.
    f.window->Action(MainCommand::ReplaceNext)->trigger();
    QCOMPARE(f.port.asked.back().text, std::u16string(u"置換が終了しました"));
    QVERIFY(f.window->Action(MainCommand::ReplaceNext)->isEnabled());

    // Batch: no question, one closing message with the count, and the chosen mode is offered
    // next time.
    f.port.asked.clear();
    // Cleared first, so the Modified check below proves the batch itself changed the document.
    f.window->MarkUnmodified();
    replace(QStringLiteral("y"), QStringLiteral("yy"), 2, &offered);
    // Mode 0 is offered because the simple replace was used last.
    QCOMPARE(offered, 0);
    QCOMPARE(f.doc().Text(), std::u16string(u"x yy\r\nyy ab\r\n"));
    QCOMPARE(f.port.asked.size(), size_t{1});
    QCOMPARE(f.port.asked[0].text, std::u16string(u"置き換えが終了しました\r\n2 件置換しました。"));
    QVERIFY(f.window->Modified());
    // After a batch replace, ReplaceNext is disabled.
    QVERIFY(!f.window->Action(MainCommand::ReplaceNext)->isEnabled());

    QString texts;
    WhenShown<ReplaceDialog>([&](ReplaceDialog* box) {
      texts = box->windowTitle() + QLatin1Char('|') + Control<QLineEdit>(*box, "searchEdit")->text() + QLatin1Char('|') +
              Control<QLineEdit>(*box, "replaceEdit")->text() + QLatin1Char('|') + QString::number(Control<QComboBox>(*box, "modeCombo")->currentIndex());
      QTest::keyClick(box, Qt::Key_Escape);
    });
    f.window->Action(MainCommand::Replace)->trigger();
    // The dialog offers the last search text, replacement and mode; Escape closes it without
    // replacing anything.
    QCOMPARE(texts, QStringLiteral("文字列の置換|y|yy|2"));
  }
};

QTEST_MAIN(DocumentCommandsTest)
#include "document_commands_test.moc"
