#pragma once
// Big inputs on every core. A text is cut into blocks of whole lines; each block is converted
// on its own (its own conversion, questions, log and counts, on the read-only dictionary), and
// the blocks' results are taken in their order, so that what comes out is the same whatever the
// number of threads.
//
// WorkerPool and InOrder are the plain machinery; ConversionAhead converts the lines of a
// window's run ahead of it, leaving every line that needs an answer to the run itself.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/conversion_run.h"

namespace kirimo {

// The threads a run uses when nobody says otherwise: one per processor.
int DefaultThreadCount();

// A big list builds and drops small texts by the million. The process keeps the memory it
// freed rather than handing it back each time (PrepareProcessHeap, once, first in main), and
// each thread's first stretch of heap is backed by the system in 2 MB pages where it offers
// them (PrepareThreadHeap, first on every thread that converts): touching fresh memory a 4 KB
// page at a time cost a fifth of a 100,000-line lookup's processor time. PrepareProcessHeap
// prepares the calling thread too (a second call does nothing); WorkerPool's threads prepare
// themselves, in a process that called it.
void PrepareProcessHeap();
void PrepareThreadHeap();

// Threads that run tasks in the order they were posted. The thread that posts may run the
// next waiting task itself (RunOne), so a pool for N threads starts N - 1 of its own.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  // Waits for the tasks under way; tasks not yet begun are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> task);
  // Runs the oldest waiting task on the calling thread; false when none was waiting.
  bool RunOne();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs `work` over the blocks `next` gives (nothing: no more) on `threads` threads, the
// caller's among them, and hands each result to `take` in the blocks' order, on the caller's
// thread. At most `ahead` blocks are under way or waiting to be taken, so memory follows the
// blocks, not the input. `take` returning false ends the run once the blocks under way are done.
template <typename Block, typename Result, typename Next, typename Work, typename Take>
void InOrder(int threads, std::size_t ahead, Next&& next, Work&& work, Take&& take) {
  if (threads <= 1) {
    while (std::optional<Block> block = next()) {
      Result result = work(*block);
      if (!take(result)) return;
    }
    return;
  }
  struct Slot {
    Block block;
    std::optional<Result> result;
    bool done = false;
    std::exception_ptr failure;  // what `work` threw (out of memory), thrown again to the caller
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::shared_ptr<Slot>> queued;  // not "slots", which Qt code reads as a keyword
  WorkerPool pool(threads);
  bool more = true;
  auto fill = [&] {
    while (more && queued.size() < std::max<std::size_t>(ahead, 1)) {
      std::optional<Block> block = next();
      if (!block) {
        more = false;
        break;
      }
      auto slot = std::make_shared<Slot>(Slot{std::move(*block), std::nullopt, false, nullptr});
      pool.Post([slot, &work, &mutex, &ready] {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
          result.emplace(work(slot->block));
        } catch (...) {
          failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        slot->failure = failure;
        slot->result = std::move(result);
        slot->done = true;
        ready.notify_all();
      });
      queued.push_back(std::move(slot));
    }
  };
  fill();
  while (!queued.empty()) {
    const std::shared_ptr<Slot> front = queued.front();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (front->done) break;
      }
      // While the next result is not there, the caller works too.
      if (pool.RunOne()) continue;
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return front->done; });
      break;
    }
    queued.pop_front();
    if (front->failure) std::rethrow_exception(front->failure);
    if (!take(*front->result)) {
      more = false;
      break;
    }
    fill();
  }
  // The pool waits for the blocks still under way before `queued` and the rest go.
}

// `work(i)` for every i below `count` on `threads` threads, the caller's among them; the
// results in the order of i.
template <typename Result, typename Work>
std::vector<Result> MapInOrder(int threads, std::size_t count, Work&& work) {
  std::vector<Result> results;
  results.reserve(count);
  std::size_t next = 0;
  InOrder<std::size_t, Result>(
      threads, 4 * static_cast<std::size_t>(std::max(threads, 1)),
      [&]() -> std::optional<std::size_t> {
        if (next >= count) return std::nullopt;
        return next++;
      },
      work,
      [&](Result& result) {
        results.push_back(std::move(result));
        return true;
      });
  return results;
}

// Where the next block of a text with CR LF line breaks ends, given where it begins: the
// start of the first line after `begin + chars`, or `text.size() + 1` when the block runs to
// the end (its last line is the text's last, which has no break).
std::size_t BlockEnd(std::u16string_view text, std::size_t begin, std::size_t chars);

// Whole records of a CR LF text, to be converted or checked on their own.
struct RecordBlock {
  std::size_t begin = 0;  // the first line's start
  std::size_t end = 0;    // the next block's first line's start; past the text's end for the last
  std::int64_t firstLine = 1;
  std::int64_t firstRecord = 1;
};

// Characters of a record block: enough that handing it to a thread costs nothing beside it.
inline constexpr std::size_t kRecordBlockChars = 32 * 1024;

// Cuts a text into blocks after whole records: in a list (`separator` not 0) a record goes on
// over a line's end while a quoted cell is open, read as the list's records are read.
class RecordBlocks {
 public:
  RecordBlocks(std::u16string_view text, char16_t separator) : text_(text), separator_(separator) {}
  std::optional<RecordBlock> Next();

 private:
  std::u16string_view text_;
  char16_t separator_;
  std::size_t at_ = 0;
  std::int64_t line_ = 1;
  std::int64_t record_ = 1;
};

// The lines of a window's run converted ahead of it on other threads, each block with the run's
// state (how lists and written codes are answered) as it was when the block was begun. A line
// that would ask anything is not converted ahead: the run converts it itself, asking in the
// lines' order, and whatever its answers change, the lines after it are converted again.
class ConversionAhead {
 public:
  // `source` (lines split at CR LF) must outlive this; blocks of about `blockChars` characters.
  ConversionAhead(std::u16string_view source, const Settings& settings, const AddressIndex& index, int threads,
                  std::size_t blockChars);
  // Waits for the blocks under way.
  ~ConversionAhead();
  ConversionAhead(const ConversionAhead&) = delete;
  ConversionAhead& operator=(const ConversionAhead&) = delete;

  // The lines that start at `at` (a line start of the source) and were converted ahead with
  // `state`, up to the first that needs the run itself: appended to `run`, as if it had
  // converted them, with their line breaks told to `breakAt(sourceBreak, outputBreak)`.
  // Returns where in the source the line after them starts (source size + 1 past the last
  // line); `at` itself when the line at `at` is for the run.
  std::size_t Take(std::size_t at, LineConversion& run,
                   const std::function<void(std::size_t sourceBreak, std::size_t outputBreak)>& breakAt);

  // Lines that needed the run, and lines converted twice since the run's state changed (for
  // tests and figures).
  std::int64_t LinesLeftToRun() const { return leftToRun_; }

  struct Segment;
  struct Block;

 private:
  void StartFrom(std::size_t at, const LineConversion::RunState& state);
  void Fill();
  void Work(Block& block) const;

  std::u16string_view source_;
  const Settings& settings_;
  const AddressIndex& index_;
  std::size_t blockChars_;
  std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Block>> blocks_;
  std::size_t nextBegin_ = 0;  // where the next block begins; past the end: none
  std::int64_t nextLine_ = 1;  // its first line's number
  LineConversion::RunState state_;
  std::int64_t leftToRun_ = 0;
  std::unique_ptr<WorkerPool> pool_;  // last: destroyed first, waiting for its tasks
};

}  // namespace kirimo
