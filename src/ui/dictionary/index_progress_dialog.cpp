#include "ui/dictionary/index_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "ui/platform/platform.h"

namespace kirimo {

// What the work reports, handed from its thread to the window's: the latest text only (the
// window shows it at its next look; the texts in between need not all be seen). Once 中止 was
// pressed, the next report throws Stopped.
class IndexProgressDialog::Report : public ProgressReport {
 public:
  struct Stopped {};

  void SetProgressText(std::u16string_view text) override {
    if (stop.load()) throw Stopped{};
    const std::lock_guard<std::mutex> hold(mutex_);
    latest_ = std::u16string(text);
  }
  // The text reported since the last call, if any.
  std::optional<std::u16string> Take() {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::optional<std::u16string> text = std::move(latest_);
    latest_.reset();
    return text;
  }

  std::atomic<bool> stop{false};

 private:
  std::mutex mutex_;
  std::optional<std::u16string> latest_;
};

IndexProgressDialog::IndexProgressDialog(QWidget* parent)
    // A tool window stays out of the task bar; no minimise, maximise or close box.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), report_(std::make_unique<Report>()) {
  setObjectName(QStringLiteral("Running"));
  setWindowTitle(QStringLiteral("郵便番号辞書インデックス作成"));
  progressLabel_ = new QLabel(QStringLiteral("実行中..."), this);
  progressLabel_->setObjectName(QStringLiteral("progressLabel"));
  progressLabel_->setFont(GothicFont(24));
  progressLabel_->setAlignment(Qt::AlignCenter);
  cancelButton_ = new QPushButton(QStringLiteral("中止"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setDefault(true);
  connect(cancelButton_, &QPushButton::clicked, this, &IndexProgressDialog::Cancel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addStretch();
  auto* page = new QVBoxLayout(this);
  page->addWidget(progressLabel_);
  page->addLayout(buttons);
  // The window grows with a longer text: its layout keeps it no smaller than the text.
  adjustSize();
  CenterOnScreen(this);
}

IndexProgressDialog::~IndexProgressDialog() = default;

bool IndexProgressDialog::Run(std::function<void(ProgressReport&)> work) {
  work_ = std::move(work);
  exec();  // the work starts when the window is shown and closes it when it has returned
  // The loop ended some other way (the application quitting): the work is stopped and waited for.
  if (job_.Running()) job_.StopAndWait();
  if (const std::exception_ptr failure = job_.Failure()) {
    try {
      std::rethrow_exception(failure);
    } catch (const Report::Stopped&) {
      return false;
    }
  }
  return true;
}

void IndexProgressDialog::SetText(const QString& text) { progressLabel_->setText(text); }

void IndexProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_ || !work_) return;
  started_ = true;
  BackgroundJob::Steps steps;
  // The work gets the report; the window reads only what the report hands over.
  steps.work = [this] { work_(*report_); };
  steps.stop = [this] { report_->stop.store(true); };
  steps.showProgress = [this] {
    if (report_->stop.load()) return;
    if (std::optional<std::u16string> text = report_->Take()) SetText(ToQString(*text));
  };
  steps.finished = [this] { Finished(); };
  job_.Start(std::move(steps));
}

void IndexProgressDialog::Finished() {
  finished_ = true;
  done(QDialog::Accepted);
}

void IndexProgressDialog::Cancel() {
  if (!started_ || finished_ || report_->stop.load()) return;
  report_->stop.store(true);
  cancelButton_->setEnabled(false);
  SetText(QStringLiteral("中止しています..."));
}

void IndexProgressDialog::reject() {
  if (!started_) {
    QDialog::reject();
    return;
  }
  Cancel();
}

void IndexProgressDialog::closeEvent(QCloseEvent* event) {
  if (finished_ || !started_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  Cancel();
}

}  // namespace kirimo
