#pragma once
// IndexProgressDialog: the progress window of the first index build. The build runs on a thread
// of its own while the window shows what it reports; 中止 stops it.

#include <QDialog>

#include <functional>
#include <memory>

#include "app/user_port.h"
#include "ui/platform/background_job.h"

class QLabel;
class QPushButton;

namespace kirimo {

class IndexProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit IndexProgressDialog(QWidget* parent = nullptr);
  ~IndexProgressDialog() override;

  // Shows the window (modal) and runs `work` on a thread of its own, the label showing the last
  // text the work reported; returns once the work has returned, the window closed. False when
  // 中止 stopped it: the work's next report threw, and the work let that pass. Anything else
  // the work threw is thrown here. One run per window.
  bool Run(std::function<void(ProgressReport&)> work);

  void SetText(const QString& text);

  // Asks the work to stop at its next report; the window closes once it has returned.
  void Cancel();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc stops the work rather than leave it running unseen

 private:
  class Report;
  void Finished();

  QLabel* progressLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;  // 中止
  std::function<void(ProgressReport&)> work_;
  std::unique_ptr<Report> report_;
  bool started_ = false;
  bool finished_ = false;
  BackgroundJob job_;  // last: stopped and waited for before what the work uses goes
};

}  // namespace kirimo
