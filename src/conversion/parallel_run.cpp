#include "conversion/parallel_run.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "app/constants.h"
#include "app/large_pages.h"
#include "conversion/list_cells.h"
#include "text/text.h"

namespace kirimo {

namespace {
constexpr std::size_t kThreadHeapStretch = std::size_t{30} << 20;
// Set once by PrepareProcessHeap: a process that keeps the allocator's defaults leaves its
// threads' heaps alone too. The window program does: prepared so, its conversion of the
// bench's 100,000-line CSV took about 10% less time, but its peak memory went anywhere from
// 170 to 183 MB run to run against 169 MB (most likely the threads' stretches in 2 MB pages,
// each of which counts whole however little of it is used).
std::atomic<bool> heapPrepared{false};
}  // namespace

void PrepareProcessHeap() {
  if (heapPrepared.exchange(true)) return;
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 64 << 20);
  PrepareThreadHeap();
}

void PrepareThreadHeap() {
  if (!heapPrepared) return;
  // A block taken from the thread's heap, advised and given back: the heap keeps it (below the
  // trim threshold) and the thread's small allocations come from it.
  void* block = ::malloc(kThreadHeapStretch);
  if (block == nullptr) return;
  AdviseLargePages(block, kThreadHeapStretch);
  ::free(block);
}

int DefaultThreadCount() {
  // Under a limit on its address space a process stays on one thread: each further thread
  // reserves a memory arena of its own, and where the limit leaves no room for one, every
  // allocation of that thread becomes a call to the system.
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return 1;
  // The processors this process may run on, which a container or taskset may make fewer than
  // the machine's.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::clamp(CPU_COUNT(&set), 1, 64);
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
}

WorkerPool::WorkerPool(int threads) {
  // Threads the system refuses are done without: the caller runs what they would have.
  try {
    for (int i = 1; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool WorkerPool::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

void WorkerPool::Serve() {
  PrepareThreadHeap();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::size_t BlockEnd(std::u16string_view text, std::size_t begin, std::size_t chars) {
  const std::size_t target = begin + std::max<std::size_t>(chars, 1);
  if (target >= text.size()) return text.size() + 1;
  const std::size_t crlf = text.find(kCRLF, target);
  return crlf == std::u16string_view::npos ? text.size() + 1 : crlf + kCRLF.size();
}

std::optional<RecordBlock> RecordBlocks::Next() {
  if (at_ > text_.size()) return std::nullopt;
  RecordBlock block{at_, at_, line_, record_};
  std::size_t recordBegin = at_;
  for (;;) {
    const std::size_t crlf = text_.find(kCRLF, block.end);
    if (crlf == std::u16string_view::npos) {
      block.end = text_.size() + 1;
      break;
    }
    block.end = crlf + kCRLF.size();
    ++line_;
    if (separator_ != 0) {
      // The record so far: its CR LF ends read as the LF the readers of records join lines
      // with, since a quote is opened or closed the same way after either.
      if (QuoteOpenAtEnd(text_.substr(recordBegin, crlf - recordBegin), separator_)) continue;
    }
    ++record_;
    recordBegin = block.end;
    if (block.end - block.begin >= kRecordBlockChars) break;
  }
  at_ = block.end;
  return block;
}

// ---- the window's run, ahead of it ------------------------------------------------------

// A stretch of lines converted ahead, none of which needed an answer.
struct ConversionAhead::Segment {
  std::size_t begin = 0;  // the first line's start in the source
  std::size_t end = 0;    // the next line's start (source size + 1 after the last line)
  ConvertedLines lines;
  // Each line break: where it stands in the source and in lines.output.
  std::vector<std::pair<std::size_t, std::size_t>> breaks;
};

struct ConversionAhead::Block {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t firstLine = 1;
  LineConversion::RunState state;
  std::atomic<bool> stale{false};  // the run has gone another way: nobody will take it
  bool finished = false;           // under the mutex
  std::exception_ptr failure;      // what the conversion threw (out of memory), for the run
  std::vector<Segment> segments;
};

namespace {

// Whoever asks anything gets no answer that would change the run: the line is the run's.
class AheadQuestions : public ConversionQuestions {
 public:
  std::optional<Decision> Confirm(const LineInQuestion&) override {
    asked = true;
    return std::nullopt;
  }
  CandidateAnswer ChooseCandidate(const LineInQuestion&, const std::vector<AddressEntry>&, int,
                                  std::u16string_view) override {
    asked = true;
    return {};
  }
  bool IsPostalCode(const LineInQuestion&) override {
    asked = true;
    return false;
  }
  void Tell(const LineInQuestion&, std::u16string_view) override { asked = true; }
  ExistingAnswer ExistingCode(const LineInQuestion&, std::u16string_view, std::u16string_view,
                              std::u16string_view) override {
    asked = true;
    return ExistingAnswer::Keep;
  }
  bool asked = false;
};

}  // namespace

ConversionAhead::ConversionAhead(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                                 int threads, std::size_t blockChars)
    : source_(source),
      settings_(settings),
      index_(index),
      blockChars_(blockChars),
      ahead_(static_cast<std::size_t>(std::max(threads, 1)) * 4),
      nextBegin_(source.size() + 1),
      pool_(std::make_unique<WorkerPool>(threads)) {}

ConversionAhead::~ConversionAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Block>& b : blocks_) b->stale = true;
  }
  pool_.reset();
}

void ConversionAhead::StartFrom(std::size_t at, const LineConversion::RunState& state) {
  for (const std::shared_ptr<Block>& b : blocks_) b->stale = true;
  blocks_.clear();
  nextBegin_ = at;
  state_ = state;
}

void ConversionAhead::Fill() {
  while (blocks_.size() < ahead_ && nextBegin_ <= source_.size()) {
    auto block = std::make_shared<Block>();
    block->begin = nextBegin_;
    block->end = BlockEnd(source_, nextBegin_, blockChars_);
    block->firstLine = nextLine_;
    block->state = state_;
    if (block->end <= source_.size()) {
      const std::u16string_view lines = source_.substr(block->begin, block->end - block->begin);
      for (std::size_t p = lines.find(kCRLF); p != std::u16string_view::npos; p = lines.find(kCRLF, p + kCRLF.size()))
        ++nextLine_;
    }
    nextBegin_ = block->end;
    blocks_.push_back(block);
    pool_->Post([this, block] {
      try {
        if (!block->stale) Work(*block);
      } catch (...) {
        block->failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      block->finished = true;
      done_.notify_all();
    });
  }
}

void ConversionAhead::Work(Block& block) const {
  AheadQuestions questions;
  const CancellationToken never;
  LineConversion run(settings_, index_, questions, never);
  run.StartAtLine(block.firstLine);
  run.SetState(block.state);
  Segment segment;
  segment.begin = block.begin;
  auto close = [&](std::size_t end) {
    segment.end = end;
    if (segment.lines.lines > 0) block.segments.push_back(std::move(segment));
    segment = Segment{};
  };
  // The block's output, records and colours, each taken once: in the usual run nothing in
  // the block needs the run itself and the block is one segment.
  {
    const std::size_t end = std::min(block.end, source_.size());
    const std::size_t lines = CountOf(source_.substr(block.begin, end - block.begin), u'\n') + 1;
    segment.lines.output.text.reserve(end - block.begin + (end - block.begin) / 4 + 64);
    segment.lines.output.runs.reserve(2 * lines);
    segment.lines.log.reserve(lines);
    segment.breaks.reserve(lines);
  }
  std::size_t at = block.begin;
  while (at < block.end && !block.stale.load(std::memory_order_relaxed)) {
    const std::size_t crlf = source_.find(kCRLF, at);
    const bool last = crlf == std::u16string_view::npos;
    const std::size_t lineEnd = last ? source_.size() : crlf;
    const std::size_t next = last ? source_.size() + 1 : crlf + kCRLF.size();
    const std::int64_t lines = run.LinesFinished(), converted = run.CodesInserted(), firstTaken = run.FirstTaken();
    const LineCounts counts = run.Counts();
    questions.asked = false;
    const LineConversion::Status status =
        run.Feed(source_.substr(at, lineEnd - at), last ? std::u16string_view() : kCRLF);
    const RichFragment& out = run.Output();
    if (questions.asked || status != LineConversion::Status::Finished) {
      // The run converts this line itself, asking; what was done here is dropped.
      run.ClearOutput();
      run.ClearLog();
      close(at);
      segment.begin = next;
      at = next;
      continue;
    }
    ConvertedLines& into = segment.lines;
    const auto offset = static_cast<std::int64_t>(into.output.text.size());
    into.output.text += out.text;
    for (ColorRun r : out.runs) {
      r.start += offset;
      into.output.runs.push_back(r);
    }
    if (!last) segment.breaks.emplace_back(crlf, into.output.text.size() - kCRLF.size());
    run.ClearOutput();
    run.MoveLogTo(into.log);
    into.lines += run.LinesFinished() - lines;
    into.converted += run.CodesInserted() - converted;
    into.firstTaken += run.FirstTaken() - firstTaken;
    into.counts.converted += run.Counts().converted - counts.converted;
    into.counts.several += run.Counts().several - counts.several;
    into.counts.declined += run.Counts().declined - counts.declined;
    into.counts.unrecognised += run.Counts().unrecognised - counts.unrecognised;
    into.counts.kept += run.Counts().kept - counts.kept;
    at = next;
  }
  close(std::min(at, block.end));
}

std::size_t ConversionAhead::Take(std::size_t at, LineConversion& run,
                                  const std::function<void(std::size_t, std::size_t)>& breakAt) {
  const LineConversion::RunState state = run.State();
  std::shared_ptr<Block> block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!blocks_.empty() && blocks_.front()->end <= at) blocks_.pop_front();
    if (blocks_.empty() || blocks_.front()->begin > at || !(blocks_.front()->state == state)) {
      // Nothing was converted ahead from this line in this state (the first call, or an answer
      // changed how the run goes on): from here on, again.
      StartFrom(at, state);
      nextLine_ = run.LineNumber() + 1;
    }
    Fill();
    block = blocks_.front();
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (block->finished) break;
    }
    // The caller converts a block too rather than wait.
    if (pool_->RunOne()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return block->finished; });
    break;
  }
  if (block->failure) std::rethrow_exception(block->failure);
  const auto found = std::find_if(block->segments.begin(), block->segments.end(),
                                  [&](const Segment& s) { return s.begin == at; });
  if (found == block->segments.end()) {
    ++leftToRun_;
    return at;
  }
  const std::size_t offset = run.OutputSize();
  for (const auto& [sourceBreak, outputBreak] : found->breaks) breakAt(sourceBreak, offset + outputBreak);
  run.Append(std::move(found->lines));
  const std::size_t after = found->end;
  found->lines = ConvertedLines{};
  found->breaks = {};
  if (after >= block->end) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!blocks_.empty() && blocks_.front() == block) blocks_.pop_front();
    Fill();
  }
  return after;
}

}  // namespace kirimo
