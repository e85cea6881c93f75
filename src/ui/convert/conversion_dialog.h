#pragma once
// ConversionDialog: the modal conversion dialog. Once on screen it drives the conversion from the
// window's event loop a few milliseconds at a time, shows the line being converted, takes the
// decisions "変換する" / "変換しない" and the abort, and closes itself when the run ends.
// ConvertInWindow wraps it: the log, the dialog, the result put into the document as one edit,
// and the closing message with the counts. The lines are numbered as the document numbers them.

#include <QDialog>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/constants.h"
#include "conversion/conversion_run.h"
#include "document/document_file.h"
#include "ui/candidates/candidate_host.h"

class QLabel;
class QPushButton;
class QTimer;

namespace kirimo {

class AddressIndex;
class RichTextBox;
class UserPort;

class ConversionDialog : public QDialog, public CandidateHost {
  Q_OBJECT

 public:
  // `port` shows the messages and plays the sounds; `mainWindow` is the parent and places the
  // candidate list, whose bounds are kept in `candidateBounds` from one list to the next.
  // `firstLineNumber` is the document's number of the first line of `source`.
  ConversionDialog(const Settings& settings, std::u16string source, const AddressIndex& index, UserPort& port,
             QWidget* mainWindow, QRect& candidateBounds, std::int64_t firstLineNumber = 1);
  // The same for the part [from, to) of a text the caller keeps (see TextConversion).
  ConversionDialog(const Settings& settings, std::shared_ptr<const std::u16string> text, std::size_t from,
                   std::size_t to, const AddressIndex& index, UserPort& port, QWidget* mainWindow,
                   QRect& candidateBounds, std::int64_t firstLineNumber = 1);
  ~ConversionDialog() override;

  // Where on the screen the document shows the line that begins at `sourceOffset` of the
  // source, scrolled into view; an empty rectangle when it cannot tell. While the user is
  // asked about a line the dialog stays off it.
  using LineLocator = std::function<QRect(std::size_t sourceOffset)>;
  void SetLineLocator(LineLocator locate) { locateLine_ = std::move(locate); }

  // Once the dialog has closed.
  const ConversionResult& Result() const { return result_; }
  // The same, taken out of the dialog.
  ConversionResult TakeResult() { return std::move(result_); }
  bool Running() const { return running_; }

  // CandidateHost
  QWidget* CandidateHostWindow() override { return this; }
  const QWidget* CandidateMainWindow() const override { return mainWindow_; }
  int CandidateAbortTop() const override;
  std::u16string CandidateLineText() const override;
  const Settings& CandidateSettings() const override { return settings_; }
  QRect& CandidateBounds() override { return candidateBounds_; }
  void CandidateAborted() override { cancel_.Cancel(); }

 signals:
  // A line has been put on screen, for tests that act in the middle of a run.
  void LineShown(qint64 lineNumber);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is 変換しない, never a close
  void closeEvent(QCloseEvent* event) override;

 private:
  class Questions;
  friend class Questions;

  void ConvertClicked();
  void SkipClicked();
  void AbortClicked();
  void Step();
  void Answer(Decision decision);
  void AfterStep();
  // The line as the run last left it, and its number.
  // Shows the line with the stretch in question selected.
  void Paint(const RichTextModel& line, TextRange marked, std::int64_t lineNumber);
  // The code 変換する inserts and the entry it comes from; blank while nothing is asked.
  void ShowMatch(const std::u16string& code, const AddressEntry* entry);
  // Moves the dialog off the document line being converted, when it covers it.
  void KeepLineVisible();

  const Settings& settings_;
  QWidget* mainWindow_;
  QRect& candidateBounds_;
  CancellationToken cancel_;
  std::unique_ptr<Questions> questions_;
  std::unique_ptr<TextConversion> run_;
  ConversionResult result_;
  LineLocator locateLine_;
  bool running_ = false;
  bool finished_ = false;
  bool asking_ = false;  // the abort question is up: the run waits for it
  std::optional<Decision> pending_;  // a decision taken, for the next step

  RichTextBox* lineView_ = nullptr;  // the line being converted
  QLabel* lineCaption_ = nullptr;
  QLabel* lineNumberLabel_ = nullptr;
  QLabel* codeCaption_ = nullptr;
  QLabel* codeLabel_ = nullptr;
  QLabel* entryCaption_ = nullptr;
  QLabel* entryLabel_ = nullptr;
  QPushButton* convertButton_ = nullptr;
  QPushButton* skipButton_ = nullptr;
  QPushButton* abortButton_ = nullptr;
  QTimer* stepTimer_ = nullptr;
};

// The question about a code the line already holds that differs from its address's: 置き換える /
// そのまま / 以降すべて置き換える / 以降すべてそのまま, with both codes and the address.
ExistingAnswer AskAboutExistingCode(QWidget* parent, std::u16string_view written, std::u16string_view found,
                                    std::u16string_view address);

// Where a conversion in the window comes from and what it writes beside the document.
struct WindowConversion {
  std::int64_t from = 0;  // the part of the document converted
  std::int64_t to = 0;
  std::u16string documentPath;                             // names the log
  DocumentEncoding logEncoding = DocumentEncoding::Cp932;  // that of the document
  std::optional<std::tm> logTime;                          // local time now when empty
  // The document's whole text as it stood when the command was given, where the caller keeps
  // it anyway: the run reads its part there rather than copying the document once more.
  std::shared_ptr<const std::u16string> documentText;
};

struct WindowConversionOutcome {
  bool completed = false;
  std::int64_t lines = 0;
  std::int64_t converted = 0;
  LineCounts counts;
  std::u16string logPath;  // the log written; empty when none
  bool logFailed = false;
};

// Converts [from, to) of `document` through a ConversionDialog and puts the result in its place as
// one edit, with the messages and the log.
WindowConversionOutcome ConvertInWindow(const Settings& settings, const AddressIndex& index, RichText& document,
                                        const WindowConversion& what, UserPort& port, QWidget* mainWindow,
                                        QRect& candidateBounds);

}  // namespace kirimo
