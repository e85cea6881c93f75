// The file and search menus of the main window: open, save, find, find next, replace and
// replace next. The work on the document is the engine's (document/); this file shows the
// dialogs and keeps the menu items in step.

#include <QAction>
#include <QLineEdit>
#include <QObject>

#include <optional>
#include <new>

#include "app/constants.h"
#include "app/common.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "document/document_file.h"
#include "document/find_replace.h"
#include "text/text.h"
#include "ui/find/find_dialog.h"
#include "ui/find/replace_dialog.h"
#include "ui/main/commands.h"
#include "ui/main/main_window.h"
#include "ui/platform/file_dialog.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

class WindowSearchMenu : public SearchMenu {
 public:
  explicit WindowSearchMenu(MainWindow& window) : window_(window) {}
  void SetFindNext(std::u16string_view caption, bool enabled) override {
    window_.Action(MainCommand::FindNext)->setText(ToQString(caption));
    window_.Action(MainCommand::FindNext)->setEnabled(enabled);
  }
  void SetReplaceNext(std::u16string_view caption, bool enabled) override {
    window_.Action(MainCommand::ReplaceNext)->setText(ToQString(caption));
    window_.Action(MainCommand::ReplaceNext)->setEnabled(enabled);
  }
  void Repaint() override { window_.repaint(); }
  void Show(TextRange range) override { window_.Document()->SetSelection(range); }

 private:
  MainWindow& window_;
};

// Lives as a child of the main window and holds what the commands keep between uses: the name
// last chosen in a file dialog (the document's path, encoding and line ends are the window's
// document session).
class DocumentCommands : public QObject {
 public:
  explicit DocumentCommands(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("DocumentCommands"));
    connect(window.Action(MainCommand::Open), &QAction::triggered, this, [this] { Open(); });
    connect(window.Action(MainCommand::Save), &QAction::triggered, this, [this] { Save(); });
    connect(window.Action(MainCommand::Find), &QAction::triggered, this, [this] { Find(); });
    connect(window.Action(MainCommand::FindNext), &QAction::triggered, this, [this] { FindAgain(); });
    connect(window.Action(MainCommand::Replace), &QAction::triggered, this, [this] { Replace(); });
    connect(window.Action(MainCommand::ReplaceNext), &QAction::triggered, this, [this] { ReplaceAgain(); });
  }

 private:
  // Both file dialogs, starting in DocumentDir, the name field holding the last chosen name
  // and the filter the last chosen one (address lists of both kinds at first).
  std::optional<std::u16string> AskPath(bool save) {
    DocumentFileDialog dialog(&window_, save ? DocumentFileDialog::Purpose::Save : DocumentFileDialog::Purpose::Open,
                              {QStringLiteral("住所録(*.CSV;*.TXT)"), QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.TXT)"),
                               QStringLiteral("CSVﾌｧｲﾙ(*.CSV)"), QStringLiteral("全てのﾌｧｲﾙ(*.*)")});
    if (!lastFilter_.isEmpty()) dialog.selectNameFilter(lastFilter_);
    dialog.setDirectory(ToQString(window_.settings().documentDir));
    if (!lastName_.isEmpty()) dialog.selectFile(lastName_);
    const int answer = dialog.exec();
    lastFilter_ = dialog.selectedNameFilter();
    if (answer != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    const std::u16string path = Trim(ToU16(files.first()));
    lastName_ = ToQString(FileNamePart(path));
    return path;
  }

  // The document on screen may go: it has no changes, or the user lets them go.
  bool MayDropChanges() {
    return !window_.Modified() ||
           window_.port().Message(u"保存されていませんがよろしいですか ", MsgButtons::YesNo, 1) == MsgAnswer::Yes;
  }

  void Open() {
    if (!MayDropChanges()) return;
    const std::optional<std::u16string> path = AskPath(false);
    if (!path) return;
    OpenPath(*path, false);
  }

 public:
  // A name another start of the program handed over: opened as the open command opens the
  // chosen file, after the same question about unsaved changes.
  void OpenHandedOver(const std::u16string& path) {
    if (!MayDropChanges()) return;
    OpenPath(path, true);
  }

  // Reads `path` into the window as the open command does once a name has been chosen. A name
  // from the command line may name nothing; the file dialog never does.
  void OpenPath(const std::u16string& path, bool tellWhenMissing) {
    DocumentSession& session = window_.session();
    UserPort& port = window_.port();
    ReadResult read;
    try {
      read = ReadDocumentFile(path);
    } catch (const std::bad_alloc&) {
      // Too large for the memory there is: the document on screen stays as it was.
      port.Message(u"メモリが足りないため読み込めませんでした" + std::u16string(kCRLF) + path, MsgButtons::Ok, 0,
                   MsgIcon::Exclamation);
      return;
    }
    if (read.status == ReadStatus::Missing) {
      if (tellWhenMissing) port.Message(u"ファイルが見つかりません" + std::u16string(kCRLF) + path);
      return;
    }
    window_.settings().documentDir = DirectoryPart(path);
    if (read.status != ReadStatus::Ok) {
      // The document on screen stays, and with it its session.
      port.Message(ReadFailureMessage(read, path));
      return;
    }
    RichTextBox& doc = *window_.Document();
    doc.TakeText(std::move(read.text), read.lineEnds);
    doc.SetSelStart(0);
    doc.SetVisible(true);
    doc.setFocus();  // the list just opened is what the user works on next
    session.format = read.format;
    session.path = path;
    session.diskStamp = read.stamp;
    for (QAction* item : {window_.Action(MainCommand::Save), window_.Action(MainCommand::ConvertAll), window_.Action(MainCommand::ConvertSelection), window_.Action(MainCommand::Find),
                          window_.Action(MainCommand::Replace)})
      item->setEnabled(true);
    // The last conversion was of another text: nothing of it to put back here.
    window_.Action(MainCommand::UndoConversion)->setEnabled(false);
    window_.UpdateCaption();
    window_.MarkUnmodified();
  }

 private:
  void Save() {
    DocumentSession& session = window_.session();
    UserPort& port = window_.port();
    const std::optional<std::u16string> path = AskPath(true);
    if (!path) return;
    window_.settings().documentDir = DirectoryPart(*path);
    RichTextBox& doc = *window_.Document();
    const std::u16string text = doc.Text();
    // Each line keeps the line end it was read with; new breaks take the document's own.
    const std::vector<LineEndAt> lineEnds = doc.Model().LineEndsAt(0, doc.TextLength());
    DocumentFormat format = session.format;
    EncodedDocument encoded = EncodeDocument(text, format, lineEnds);
    if (encoded.unmappable >= 0) {
      // Never replace the user's characters silently: UTF-8 keeps them all.
      if (port.Message(UnmappableQuestion(PlaceOf(text, encoded.unmappable)), MsgButtons::YesNo, 1) !=
          MsgAnswer::Yes)
        return;
      format.encoding = DocumentEncoding::Utf8Bom;
      encoded = EncodeDocument(text, format, lineEnds);
    }
    // Saving over the file this document came from: a change another program made to it since
    // (a line added) would be lost, so the user decides; the write then checks it once more.
    FileStamp expected;
    if (*path == session.path && session.diskStamp.valid) {
      const FileStamp now = StampOfFile(ToPath(*path));
      if (now.valid && !(now == session.diskStamp)) {
        if (port.Message(ChangedOnDiskQuestion(*path), MsgButtons::YesNo, 1, MsgIcon::Exclamation) != MsgAnswer::Yes)
          return;
        expected = now;
      } else {
        expected = session.diskStamp;
      }
    }
    std::string reason, note;
    if (!WriteFileReplacing(*path, encoded.bytes, reason, &expected, &note)) {
      port.Message(WriteFailureMessage(*path, reason));
      return;
    }
    session.diskStamp = StampOfFile(ToPath(*path));
    if (!note.empty()) port.Message(HardLinksNote(*path), MsgButtons::Ok, 0, MsgIcon::None);
    session.format = format;
    doc.SetVisible(true);
    session.path = *path;
    window_.UpdateCaption();
    window_.MarkUnmodified();
  }

  void Find() {
    WindowSearchMenu menu(window_);
    ResetNextItems(menu);
    int answer = QDialog::Rejected;
    {
      FindDialog box(&window_, window_.port());
      box.SetSearchText(ToQString(window_.Search().searchText));
      answer = box.exec();
      window_.Search().searchText = Trim(ToU16(box.SearchText()));
    }
    if (answer != QDialog::Accepted) return;
    FindFirst(*window_.Document(), window_.Search(), window_.port(), menu);
  }

  void FindAgain() {
    WindowSearchMenu menu(window_);
    FindNext(*window_.Document(), window_.Search(), window_.port(), menu);
  }

  void Replace() {
    WindowSearchMenu menu(window_);
    ResetNextItems(menu);
    int answer = QDialog::Rejected;
    {
      ReplaceDialog box(&window_, window_.port());
      box.SetSearchText(ToQString(window_.Search().searchText));
      box.SetReplaceText(ToQString(window_.Search().replaceText));
      box.SetMode(window_.Search().replaceMode);
      answer = box.exec();
      window_.Search().searchText = Trim(ToU16(box.SearchText()));
      window_.Search().replaceText = Trim(ToU16(box.ReplaceText()));
      window_.Search().replaceMode = box.Mode();
    }
    if (answer != QDialog::Accepted) return;
    ReplaceFirst(*window_.Document(), window_.Search(), window_.port(), window_.port(), menu);
  }

  void ReplaceAgain() {
    WindowSearchMenu menu(window_);
    RichTextBox& doc = *window_.Document();
    ReplaceNext(doc, window_.Search(), doc.Selection().to, window_.port(), menu);
  }

  MainWindow& window_;
  QString lastName_;
  QString lastFilter_;  // the file dialogs' filter as last chosen
};

}  // namespace

void ConnectDocumentCommands(MainWindow& window) { new DocumentCommands(window); }

namespace {

// The one DocumentCommands object the window made (it has no meta-object of its own).
DocumentCommands* CommandsOf(MainWindow& window) {
  return static_cast<DocumentCommands*>(
      window.findChild<QObject*>(QStringLiteral("DocumentCommands"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void OpenDocumentAtStart(MainWindow& window, const std::u16string& path) {
  if (DocumentCommands* commands = CommandsOf(window)) commands->OpenPath(path, true);
}

void OpenDocumentHandedOver(MainWindow& window, const std::u16string& path) {
  if (DocumentCommands* commands = CommandsOf(window)) commands->OpenHandedOver(path);
}

}  // namespace kirimo
