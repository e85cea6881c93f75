#include "ui/platform/background_job.h"

#include <QThread>
#include <QTimer>

namespace kirimo {

BackgroundJob::BackgroundJob() : poll_(std::make_unique<QTimer>()) { poll_->setInterval(100); }

BackgroundJob::~BackgroundJob() { StopAndWait(); }

void BackgroundJob::Start(Steps steps) {
  steps_ = std::move(steps);
  // An exception must not leave the thread (that would end the program): it is kept and handed
  // to the window once the thread has ended.
  thread_ = QThread::create([this] {
    try {
      steps_.work();
    } catch (...) {
      failure_ = std::current_exception();
    }
  });
  QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this] {
    if (steps_.showProgress) steps_.showProgress();
  });
  // Queued to the window's thread: the timer lives there.
  QObject::connect(thread_, &QThread::finished, poll_.get(), [this] { Ended(); }, Qt::QueuedConnection);
  poll_->start();
  thread_->start(QThread::LowPriority);
}

void BackgroundJob::Join() {
  poll_->stop();
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
}

void BackgroundJob::Ended() {
  if (!thread_) return;  // already stopped and waited for
  Join();
  if (steps_.showProgress) steps_.showProgress();
  if (steps_.finished) steps_.finished();
}

void BackgroundJob::StopAndWait() {
  if (!thread_) return;
  if (steps_.stop) steps_.stop();
  Join();
}

}  // namespace kirimo
