// The run menu's conversion commands: whole text, selection, undo and the log viewer. The
// conversion itself is the engine's (conversion/); this file opens the dialogs and keeps the
// menu items in step.

#include <QAction>
#include <QObject>

#include <memory>
#include <new>

#include "app/constants.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "conversion/conversion_run.h"
#include "conversion/conversion_start.h"
#include "dictionary/dictionary.h"
#include "document/document_file.h"
#include "lookup/lookup.h"
#include "text/text.h"
#include "ui/convert/convert_box.h"
#include "ui/log/log_viewer.h"
#include "ui/main/commands.h"
#include "ui/main/kirimo_window.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// Lives as a child of the main window and keeps the in-memory address index, taken from the
// dictionary at the first conversion (taken again after the dictionary has been updated).
class ConversionCommands : public QObject {
 public:
  explicit ConversionCommands(Kirimo& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("ConversionCommands"));
    connect(window.Action(MainCommand::ConvertAll), &QAction::triggered, this, [this] { WholeText(); });
    connect(window.Action(MainCommand::ConvertSelection), &QAction::triggered, this, [this] { Selection(); });
    connect(window.Action(MainCommand::UndoConversion), &QAction::triggered, this, [this] { Undo(); });
    connect(window.Action(MainCommand::ViewLog), &QAction::triggered, this, [this] { ViewLog(); });
    // The next conversion takes the address index from the new dictionary.
    connect(&window, &Kirimo::DictionaryReplaced, this, [this] { index_.reset(); });
  }

 private:
  void WholeText() { Run({0, window_.Document()->TextLength()}); }

  void Selection() {
    RichTextBox& doc = *window_.Document();
    ConversionRange range;
    const SelectionStart started = SelectionRange(doc.Text(), doc.SelText(), doc.SelStart(), range);
    if (started == SelectionStart::NothingSelected) {
      window_.port().Message(u"変換対象範囲が選択されていません");
      return;
    }
    // A selection the text does not hold cannot be converted; the last conversion stays undoable.
    if (started == SelectionStart::NotFound) return;
    Run(range);
  }

  void Run(ConversionRange range) {
    RichTextBox& doc = *window_.Document();
    textBefore_ = doc.Text();
    lineEndsBefore_ = doc.Model().LineEndsAt(0, doc.TextLength());
    window_.Action(MainCommand::UndoConversion)->setEnabled(true);
    window_.Action(MainCommand::ViewLog)->setEnabled(true);
    WindowConversion what;
    what.from = range.from;
    what.to = range.to;
    what.documentPath = window_.session().path;
    // The log is written in the encoding of the document it describes.
    what.logEncoding = window_.session().format.encoding;
    WindowConversionOutcome outcome;
    try {
      outcome = ConvertInWindow(window_.settings(), Index(), doc, what, window_.port(), &window_, candidateBounds_);
    } catch (const std::bad_alloc&) {
      // Out of memory half way: the text goes back to what it was before the conversion.
      Undo();
      window_.port().Message(u"メモリが足りないため変換を中止しました。文書は変換前のままです。", MsgButtons::Ok, 0,
                             MsgIcon::Exclamation);
      return;
    }
    if (!outcome.logPath.empty()) window_.session().logPath = outcome.logPath;
  }

  // Back to the text as it stood before the last conversion: one edit, undone by Ctrl+Z.
  void Undo() {
    window_.Action(MainCommand::UndoConversion)->setEnabled(false);
    RichTextBox& doc = *window_.Document();
    RichFragment before;
    before.text = std::move(textBefore_);
    before.lineEnds = std::move(lineEndsBefore_);
    textBefore_.clear();
    lineEndsBefore_.clear();
    doc.SetSelStart(0);
    doc.SetSelLength(doc.TextLength());
    doc.SetSelRTF(before);
    doc.SetSelStart(0);
  }

  void ViewLog() {
    {
      LogViewer viewer(window_.session(), &window_);
      viewer.exec();
    }
    window_.Action(MainCommand::ViewLog)->setEnabled(!window_.session().logPath.empty());
  }

  const AddressIndex& Index() {
    if (!index_) {
      index_ = std::make_unique<AddressIndex>();
      Dictionary* dictionary = window_.dictionary();
      if (dictionary && dictionary->IsOpen()) {
        try {
          window_.port().SetBusy(true);
          *index_ = LoadAddressIndex(*dictionary);
          window_.port().SetBusy(false);
        } catch (const DictionaryError& e) {
          window_.port().SetBusy(false);
          // Converting with a damaged dictionary finds nothing; the user learns why once.
          window_.port().Message(e.Message());
          index_.reset();
          return empty_;
        }
      }
    }
    return *index_;
  }

  Kirimo& window_;
  std::u16string textBefore_;  // the whole text before the last conversion
  std::vector<LineEndAt> lineEndsBefore_;  // and the line ends it had
  Bounds candidateBounds_;     // where the candidate list stood last
  std::unique_ptr<AddressIndex> index_;
  AddressIndex empty_;
};

}  // namespace

void ConnectConversionCommands(Kirimo& window) { new ConversionCommands(window); }

}  // namespace kirimo
