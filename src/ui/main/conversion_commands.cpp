// The run menu's conversion commands: whole text, selection, undo and the log viewer. The
// conversion itself is the engine's (conversion/); this file opens the dialogs and keeps the
// menu items in step.

#include <QAction>
#include <QObject>

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "app/constants.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "app/common.h"
#include "conversion/code_check.h"
#include "conversion/code_column.h"
#include "conversion/conversion_log.h"
#include "conversion/conversion_run.h"
#include "conversion/written_code.h"
#include "conversion/conversion_start.h"
#include "dictionary/dictionary.h"
#include "document/document_file.h"
#include "lookup/lookup.h"
#include "text/text.h"
#include "ui/convert/conversion_dialog.h"
#include "ui/log/log_viewer.h"
#include "ui/main/commands.h"
#include "ui/main/main_window.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// Lives as a child of the main window and keeps the in-memory address index, taken from the
// dictionary at the first conversion (taken again after the dictionary has been updated).
class ConversionCommands : public QObject {
 public:
  explicit ConversionCommands(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("ConversionCommands"));
    connect(window.Action(MainCommand::ConvertAll), &QAction::triggered, this, [this] { WholeText(); });
    connect(window.Action(MainCommand::ConvertSelection), &QAction::triggered, this, [this] { Selection(); });
    connect(window.Action(MainCommand::UndoConversion), &QAction::triggered, this, [this] { Undo(); });
    connect(window.Action(MainCommand::ViewLog), &QAction::triggered, this, [this] { ViewLog(); });
    connect(window.Action(MainCommand::CheckCodes), &QAction::triggered, this, [this] { Check(); });
    connect(window.Action(MainCommand::CorrectCodes), &QAction::triggered, this, [this] { Correct(); });
    // The next conversion takes the address index from the new dictionary.
    connect(&window, &MainWindow::DictionaryReplaced, this, [this] { index_.reset(); });
    // 変換前の状態に戻す follows the document through undo and redo.
    connect(window.Document(), &RichTextBox::UserEdited, this, [this] { UpdateUndoConversion(); });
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
    textBefore_ = std::make_shared<const std::u16string>(doc.Text());
    lineEndsBefore_ = doc.Model().LineEndsAt(0, doc.TextLength());
    // Until the conversion's text is in, the command puts back what stood before it.
    converted_.reset();
    reverted_.reset();
    window_.Action(MainCommand::UndoConversion)->setEnabled(true);
    window_.Action(MainCommand::ViewLog)->setEnabled(true);
    WindowConversion what;
    what.from = range.from;
    what.to = range.to;
    what.documentPath = window_.session().path;
    // The run reads the text kept for the command below instead of a copy of its own.
    what.documentText = textBefore_;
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
    converted_ = doc.Version();
  }

  // Back to the text as it stood before the last conversion: one edit, undone by Ctrl+Z, after
  // which the command can be given again.
  void Undo() {
    window_.Action(MainCommand::UndoConversion)->setEnabled(false);
    RichTextBox& doc = *window_.Document();
    RichFragment before;
    if (textBefore_) before.text = *textBefore_;
    before.lineEnds = lineEndsBefore_;
    doc.Replace({0, doc.TextLength()}, std::move(before));
    doc.SetSelStart(0);
    reverted_ = doc.Version();
  }

  // The command is there while the last conversion's text is in the document (its step done
  // and not undone, whatever came after it) and has not been put back since.
  void UpdateUndoConversion() {
    if (!converted_) return;
    const RichTextBox& doc = *window_.Document();
    const bool converted = doc.Holds(*converted_);
    const bool reverted = reverted_ && doc.Holds(*reverted_);
    window_.Action(MainCommand::UndoConversion)->setEnabled(converted && !reverted);
  }

  // 郵便番号を照合: changes no text. The codes that differ are coloured, counted in a summary and
  // listed in the log; 照合した郵便番号を訂正 then corrects them all.
  void Check() {
    RichTextBox& doc = *window_.Document();
    const std::u16string text = doc.Text();
    const Settings& settings = window_.settings();
    const AddressIndex& index = Index();
    std::optional<ListLayout> layout;
    const LayoutFinding found = FindListLayout(FirstRecords(text, 200), index, settings, {}, {});
    if (found.issue == LayoutIssue::None && found.layout.codeColumn >= 0) layout = found.layout;
    CheckCounts counts;
    window_.port().SetBusy(true);
    checked_ = CheckText(text, settings, index, layout, &counts);
    window_.port().SetBusy(false);
    checkedText_ = text;
    const std::vector<std::size_t> starts = LineStarts(text);
    // The log: one line for each code that differs or cannot be settled.
    ConversionLog log;
    const LogStart logStart = StartConversionLog(log, settings, window_.session().path,
                                                 window_.session().format.encoding);
    if (!logStart.path.empty()) window_.session().logPath = logStart.path;
    if (layout) log.Record(LogRecord(LogRecord::Kind::Note, 0, u"郵便番号の照合　" + DescribeLayout(*layout), u"", false));
    else log.Record(LogRecord(LogRecord::Kind::Note, 0, u"郵便番号の照合", u"", false));
    for (const CheckRow& row : checked_) {
      if (row.verdict == Verdict::Ok) continue;
      std::u16string line = PadLeftBytes(FromUtf8(std::to_string(row.line)), 5) + u"行目：書かれた番号 " +
                            ShowCode(row.written.digits);
      if (row.verdict == Verdict::Differs) {
        line += u"　住所の番号 " + Code7Hyphenated(row.found.front().code7);
        if (row.office) line += u"（事業所）";
      } else {
        line += row.found.empty() ? u"　住所を認識できません" : u"　候補が複数あります";
      }
      log.Record(LogRecord(LogRecord::Kind::Note, row.line, line, u"", false));
      // The written code of a line that differs is coloured in the document.
      if (row.verdict == Verdict::Differs && static_cast<std::size_t>(row.codeLine - 1) < starts.size()) {
        const auto at = static_cast<std::int64_t>(starts[static_cast<std::size_t>(row.codeLine - 1)] + row.written.codeBegin);
        doc.Colour({at, at + static_cast<std::int64_t>(row.written.codeEnd - row.written.codeBegin)}, kBrightRed);
      }
    }
    log.End(true);
    checkedText_ = doc.Text();
    doc.SetSelStart(0);
    window_.Action(MainCommand::ViewLog)->setEnabled(!window_.session().logPath.empty());
    window_.Action(MainCommand::CorrectCodes)->setEnabled(counts.differs > 0);
    std::u16string summary = u"郵便番号を照合しました\r\n";
    summary += u"\r\n番号が書かれた行：" + FromUtf8(std::to_string(checked_.size())) + u" 行";
    summary += u"\r\n住所と一致：" + FromUtf8(std::to_string(counts.ok)) + u" 行";
    summary += u"\r\n住所の番号と違う：" + FromUtf8(std::to_string(counts.differs)) + u" 行";
    summary += u"\r\n住所から決められない：" + FromUtf8(std::to_string(counts.unsettled)) + u" 行";
    if (counts.differs > 0)
      summary += u"\r\n\r\n違う番号は赤で示し、ログに行番号と両方の番号を記録しました。"
                 u"「照合した郵便番号を訂正」で住所の番号に書き換えます。";
    window_.port().Message(summary);
  }

  // The codes the last check found different, each replaced by the address's code in the form
  // it was written: one edit, undone by Ctrl+Z.
  void Correct() {
    RichTextBox& doc = *window_.Document();
    window_.Action(MainCommand::CorrectCodes)->setEnabled(false);
    if (doc.Text() != checkedText_) {
      window_.port().Message(u"照合の後で文書が変わりました。もう一度照合してください");
      return;
    }
    const std::u16string& text = checkedText_;
    const std::vector<std::size_t> starts = LineStarts(text);
    ConversionResult result;
    std::size_t from = 0;
    std::int64_t by = 0;
    for (const CheckRow& row : checked_) {
      if (row.verdict != Verdict::Differs || row.written.digits.empty() ||
          static_cast<std::size_t>(row.codeLine - 1) >= starts.size())
        continue;
      const std::size_t at = starts[static_cast<std::size_t>(row.codeLine - 1)] + row.written.codeBegin;
      const std::size_t end = starts[static_cast<std::size_t>(row.codeLine - 1)] + row.written.codeEnd;
      if (at < from || end > text.size()) continue;
      result.text.text.append(text, from, at - from);
      const std::u16string code = CodeLike(row.found.front(), row.written);
      result.text.runs.push_back({static_cast<std::int64_t>(result.text.text.size()),
                                  static_cast<std::int64_t>(code.size()), kBrightMagenta});
      result.text.text += code;
      from = end;
      const std::int64_t shift = static_cast<std::int64_t>(result.text.text.size()) - static_cast<std::int64_t>(from);
      if (shift != by) {
        result.shifts.push_back({from, shift});
        by = shift;
      }
    }
    result.text.text.append(text, from, std::u16string::npos);
    result.restAt = result.text.text.size();
    result.completed = true;
    PutConverted(doc, 0, static_cast<std::int64_t>(text.size()), std::move(result));
    doc.SetSelStart(0);
    checked_.clear();
    checkedText_.clear();
  }

  static std::vector<std::size_t> LineStarts(std::u16string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t p = text.find(kCRLF); p != std::u16string_view::npos; p = text.find(kCRLF, p + kCRLF.size()))
      starts.push_back(p + kCRLF.size());
    return starts;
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
          *index_ = LoadAddressIndexRefreshing(*dictionary);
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

  MainWindow& window_;
  std::shared_ptr<const std::u16string> textBefore_;  // the whole text before the last conversion
  std::vector<LineEndAt> lineEndsBefore_;  // and the line ends it had
  // The document's versions with the last conversion's text in, and with it put back.
  std::optional<std::uint64_t> converted_;
  std::optional<std::uint64_t> reverted_;
  QRect candidateBounds_;     // where the candidate list stood last
  std::unique_ptr<AddressIndex> index_;
  AddressIndex empty_;
  std::vector<CheckRow> checked_;  // the last check
  std::u16string checkedText_;     // the text it checked, as coloured
};

}  // namespace

void ConnectConversionCommands(MainWindow& window) { new ConversionCommands(window); }

}  // namespace kirimo
