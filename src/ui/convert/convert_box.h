#pragma once
// ConvertBox: the modal conversion dialog. Once on screen it drives the conversion from the
// window's event loop a few milliseconds at a time, shows the line being converted, takes the
// decisions "変換する" / "変換しない" and the abort, and closes itself when the run ends.
// ConvertInWindow wraps it: the log, the dialog, the result put into the document as one edit,
// and the closing message.

#include <QDialog>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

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

class ConvertBox : public QDialog, public CandidateHost {
  Q_OBJECT

 public:
  // `port` shows the messages and plays the sounds; `mainWindow` is the parent and places the
  // candidate list, whose bounds are kept in `candidateBounds` from one list to the next.
  ConvertBox(const Settings& settings, std::u16string source, const AddressIndex& index, UserPort& port,
             QWidget* mainWindow, Bounds& candidateBounds);
  ~ConvertBox() override;

  void Command1Click();  // 変換する
  void Command2Click();  // 変換しない
  void Command3Click();  // 中断

  // Once the dialog has closed.
  const ConversionResult& Result() const { return result_; }
  bool Running() const { return running_; }

  RichTextBox* RichTextBox1 = nullptr;  // the line being converted
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;             // the line number
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QTimer* Timer1 = nullptr;

  // CandidateHost
  QWidget* CandidateHostWindow() override { return this; }
  const QWidget* CandidateMainWindow() const override { return mainWindow_; }
  int CandidateAbortTop() const override;
  std::u16string CandidateLineText() const override;
  const Settings& CandidateSettings() const override { return settings_; }
  Bounds& CandidateBounds() override { return candidateBounds_; }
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

  void Timer1Tick();
  void Answer(Decision decision);
  void AfterStep();
  // The line as the run last left it, and its number.
  void Paint(const RichTextModel& line, std::int64_t lineNumber);

  const Settings& settings_;
  QWidget* mainWindow_;
  Bounds& candidateBounds_;
  CancellationToken cancel_;
  std::unique_ptr<Questions> questions_;
  std::unique_ptr<TextConversion> run_;
  ConversionResult result_;
  bool running_ = false;
  bool finished_ = false;
  bool asking_ = false;  // the abort question is up: the run waits for it
  std::optional<Decision> pending_;  // a decision taken, for the next step
};

// Where a conversion in the window comes from and what it writes beside the document.
struct WindowConversion {
  std::int64_t from = 0;  // the part of the document converted
  std::int64_t to = 0;
  std::u16string documentPath;                             // names the log
  DocumentEncoding logEncoding = DocumentEncoding::Cp932;  // that of the document
  std::optional<std::tm> logTime;                          // local time now when empty
};

struct WindowConversionOutcome {
  bool completed = false;
  std::int64_t lines = 0;
  std::int64_t converted = 0;
  std::u16string logPath;  // the log written; empty when none
  bool logFailed = false;
};

// Converts [from, to) of `document` through a ConvertBox and puts the result in its place as
// one edit, with the messages and the log.
WindowConversionOutcome ConvertInWindow(const Settings& settings, const AddressIndex& index, RichText& document,
                                        const WindowConversion& what, UserPort& port, QWidget* mainWindow,
                                        Bounds& candidateBounds);

}  // namespace kirimo
