#pragma once
// Long work on a thread of its own while a window stays drawn and answers: the one way the
// windows run work that takes longer than a moment (the dictionary update, the first index
// build). The work publishes how far it has come in state of its own (atomics, or a value under
// a lock); the window reads it every 100 ms and shows it. The window's 中止 sets a flag that the
// work reads. Nothing but the work's own state crosses between the threads.

#include <QObject>

#include <exception>
#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace kirimo {

class BackgroundJob {
 public:
  struct Steps {
    std::function<void()> work;          // on the worker thread
    std::function<void()> stop;          // on the window's thread: asks `work` to return soon
    std::function<void()> showProgress;  // on the window's thread, every 100 ms and once at the end
    std::function<void()> finished;      // on the window's thread, once `work` has returned
  };

  BackgroundJob();
  // Still running: asks the work to stop and waits for it (`finished` is not called then).
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts the work at low priority. Called on the window's thread, which must run an event loop
  // (a dialog's exec) for the progress and the end to be seen. One start per job.
  void Start(Steps steps);
  bool Running() const { return thread_ != nullptr; }
  // Asks the work to stop (its `stop`) and waits until it has returned; `finished` is not called.
  void StopAndWait();
  // What `work` threw, once it has returned; null when it returned normally.
  std::exception_ptr Failure() const { return failure_; }

 private:
  // Stops the progress timer and waits for the worker to end.
  void Join();
  void Ended();

  Steps steps_;
  QThread* thread_ = nullptr;
  std::unique_ptr<QTimer> poll_;  // also the context of the end's queued call
  std::exception_ptr failure_;    // written by the worker, read after it has ended
};

}  // namespace kirimo
