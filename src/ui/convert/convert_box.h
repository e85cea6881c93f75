#pragma once
// ConvertBox: the modal conversion dialog. It starts the run by itself once it is on screen,
// shows the line being converted, takes the decisions "変換する" / "変換しない" and the abort,
// and closes itself when the run ends.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/conversion_run.h"
#include "ui/candidates/candidate_host.h"

class QLabel;
class QPushButton;
class QTimer;

namespace kirimo {

class AddressIndex;
class RichTextBox;

class ConvertBox : public QDialog, public CandidateHost {
  Q_OBJECT

 public:
  // `document` is the main window's document control; `port` answers the questions of the run
  // (message boxes, sound); `mainWindow` is the parent and places the candidate list.
  ConvertBox(Settings& settings, AppState& state, const AddressIndex& index, RichText& document,
             UserPort& port, QWidget* mainWindow, const RunOptions& options = {});
  ~ConvertBox() override;

  void Command1Click();  // 変換する
  void Command2Click();  // 変換しない
  void Command3Click();  // 中断

  const RunResult& Result() const { return result_; }
  bool Running() const { return running_; }

  RichTextBox* RichTextBox1 = nullptr;  // the line being converted
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;             // the line number
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QTimer* Timer1 = nullptr;
  std::int16_t Decision = -1;  // -1 waiting, 0 変換する, 1 変換しない

  // CandidateHost
  QWidget* CandidateHostWindow() override { return this; }
  const QWidget* CandidateMainWindow() const override { return mainWindow_; }
  int CandidateAbortTop() const override;
  std::u16string CandidateLineText() const override;
  Settings& CandidateSettings() override { return settings_; }
  AppState& CandidateState() override { return state_; }

 signals:
  // The run has shown a line, for tests that act in the middle of a run.
  void LineShown(qint64 lineNumber);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc is 変換しない, never a close
  void closeEvent(QCloseEvent* event) override;

 private:
  class Port;
  friend class Port;

  void Timer1Tick();

  Settings& settings_;
  AppState& state_;
  const AddressIndex& index_;
  RichText& document_;
  QWidget* mainWindow_;
  RunOptions options_;
  std::unique_ptr<Port> port_;
  RunResult result_;
  bool running_ = false;
  bool finished_ = false;
};

}  // namespace kirimo
