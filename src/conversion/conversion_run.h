#pragma once
// The conversion: lines in, converted lines with their colours, log records and counts out.
// It holds no window and no shared state; whatever it needs to ask goes through one
// ConversionQuestions, and an abort arrives through a CancellationToken.
//
// LineConversion takes one line at a time, so that a caller can stream a large file or spread
// the work over its event loop; ConvertText runs it over a whole text with CR LF line breaks.

#include <atomic>
#include <iterator>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "conversion/address_field.h"
#include "conversion/code_text.h"
#include "conversion/converted_line.h"
#include "dictionary/address_entry.h"
#include "document/rich_text.h"
#include "document/rich_text_model.h"

namespace kirimo {

class AddressIndex;
class ConversionAhead;
struct LookupAnswer;

enum class Decision { Convert, Skip };

// What to do with a code the line already holds that differs from the address's: replace it or
// leave it, here or for the rest of the run.
enum class ExistingAnswer { Replace, Keep, ReplaceAll, KeepAll };

// Set from anywhere (a button, another thread); the conversion looks at it between lines and
// after every question.
class CancellationToken {
 public:
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  void Reset() { cancelled_.store(false, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

// The line a question is about: its number, the line as it stands, and the stretch of it in
// question (the window shows it selected).
struct LineInQuestion {
  std::int64_t number = 0;
  const RichTextModel& line;
  TextRange range;
};

// What the user said to a list of candidates.
struct CandidateAnswer {
  // The 0-based index taken; nothing: no choice (an abort when the token has been cancelled).
  std::optional<int> chosen;
  // First or Skip: this list and every later one of the run are answered so, without asking.
  CandidateRule rest = CandidateRule::Ask;
};

// Everything the conversion may ask. A window answers with its dialogs, the command line with
// its options, tests from a script.
class ConversionQuestions {
 public:
  virtual ~ConversionQuestions() = default;
  // Whether to insert the code for the address in question: 変換する / 変換しない. Nothing means
  // the answer comes later: the line stops there and LineConversion::Decide resumes it.
  virtual std::optional<Decision> Confirm(const LineInQuestion& at) = 0;
  // The user's choice among several entries, `preselected` selected first (the item at that
  // index, the last when it is beyond them); `normalizedText` is the text that was looked up.
  // Asked at most once per line, and no more once an answer has settled the rest of the run.
  virtual CandidateAnswer ChooseCandidate(const LineInQuestion& at, const std::vector<AddressEntry>& candidates,
                                          int preselected, std::u16string_view normalizedText) = 0;
  // Whether the text in question, between the markers, is a postal code to be replaced.
  virtual bool IsPostalCode(const LineInQuestion& at) = 0;
  // Information the user should see at once (kTooManyCandidates before a list cut short).
  virtual void Tell(const LineInQuestion& at, std::u16string_view message) = 0;
  // The line holds a code (`written`, the text in question) that differs from the address's
  // (`found`): 置き換える / そのまま / 以降すべて置き換える / 以降すべてそのまま. Asked only with
  // confirmation; whoever does not ask keeps the written code.
  virtual ExistingAnswer ExistingCode(const LineInQuestion& at, std::u16string_view written,
                                      std::u16string_view found, std::u16string_view address) {
    (void)at;
    (void)written;
    (void)found;
    (void)address;
    return ExistingAnswer::Keep;
  }
};

struct LogRecord {
  // Skipped: the user declined the code (変換しない). Several: several entries fit and the
  // rest of the run leaves such lines alone. Cancelled: the user cancelled the list. Kept: the
  // line's own code stays (`written`; it agrees with `code` or the user kept it). Note: a line
  // of its own in the log, `matched` its text.
  enum class Kind { Converted, Skipped, Several, Cancelled, Kept, Note };
  LogRecord() = default;
  LogRecord(Kind kind_, std::int64_t lineNumber_, std::u16string matched_, std::u16string code_, bool replaced_,
            std::u16string written_ = {}, bool office_ = false)
      : kind(kind_),
        lineNumber(lineNumber_),
        matched(std::move(matched_)),
        code(std::move(code_)),
        replaced(replaced_),
        written(std::move(written_)),
        office(office_) {}
  Kind kind = Kind::Converted;
  std::int64_t lineNumber = 0;
  std::u16string matched;
  std::u16string code;  // empty for Several and Cancelled
  bool replaced = false;  // an old code was removed first
  std::u16string written;  // the code the line held (its digits), when one was replaced or kept
  bool office = false;     // `code` is an office's own code
  bool operator==(const LogRecord&) const = default;
};

// What became of the lines of a run, each counted once: a line with a code is converted, one
// left without a code counts under the first reason that applies.
struct LineCounts {
  std::int64_t converted = 0;
  std::int64_t several = 0;       // several entries fit and none was taken (list skipped or cancelled)
  std::int64_t declined = 0;      // the user answered 変換しない
  std::int64_t unrecognised = 0;  // no address found in a line that holds more than blanks
  std::int64_t kept = 0;          // the line's own code stays (right, or kept as written)
  bool operator==(const LineCounts&) const = default;
};

struct ConversionResult {
  RichFragment text;  // the converted lines; after an abort, the rest of the source unconverted
  std::size_t restAt = 0;  // where in text the unconverted rest begins (its size when completed)
  std::vector<LogRecord> log;
  bool completed = false;
  std::int64_t lines = 0;      // lines finished
  std::int64_t converted = 0;  // codes inserted
  LineCounts counts;
  // Where the source's line breaks stand in text: a break at source position p, with `from`
  // the last entry's at or below p, is at p + `by`. Lines whose length did not change add no
  // entry.
  struct Shift {
    std::size_t from = 0;
    std::int64_t by = 0;
  };
  std::vector<Shift> shifts;
};

inline constexpr std::u16string_view kConversionDone = u"変換が完了しました";
inline constexpr std::u16string_view kConversionAborted = u"変換は中断されました";
inline constexpr std::u16string_view kIsThisAPostalCode = u"これは郵便番号ですか？";
inline constexpr std::u16string_view kTooManyCandidates = u"候補が多すぎるので先頭から200件だけ表示します";

// "変換が完了しました" followed by what became of the lines.
std::u16string CompletionMessage(const LineCounts& counts);

// Match length of `address` in `line` from 0-based `pos`: up to the end of the address, or of
// its longest prefix the line holds. 0 when not even its first character occurs. The search
// stays within the field that starts at `pos`: the first of `fieldEnds` after it ends the
// field (a comma before a memo that names a similar place, say).
std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         std::u16string_view fieldEnds = {});
// The same with the field's ends as a set (BoundarySet(fieldEnds, false)).
std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         const BoundarySet& fieldEnds);

// Lines converted by one LineConversion, to be appended to another that was in the same state
// (see LineConversion::State) as if that one had converted them.
struct ConvertedLines {
  RichFragment output;  // the lines with their breaks and colours
  std::vector<LogRecord> log;
  std::int64_t lines = 0;      // lines finished
  std::int64_t converted = 0;  // codes inserted
  std::int64_t firstTaken = 0;
  LineCounts counts;
};

// One line after another. The line numbers count from 1 (or from StartAtLine) in the order the
// lines are fed.
class LineConversion {
 public:
  enum class Status {
    Finished,          // the line is converted and added to the output
    AwaitingDecision,  // Confirm answered "later": call Decide
    Aborted,           // the token was cancelled during the line: the line is not in the output
  };

  LineConversion(const Settings& settings, const AddressIndex& index, ConversionQuestions& questions,
                 const CancellationToken& cancel);
  LineConversion(const LineConversion&) = delete;
  LineConversion& operator=(const LineConversion&) = delete;

  // The number the next line fed gets; the following ones count on from it.
  void StartAtLine(std::int64_t number) { lineNumber_ = number - 1; }
  // Converts `text` (one line, without its end) and appends it with `lineEnd` to the output.
  Status Feed(std::u16string_view text, std::u16string_view lineEnd);
  // The answer to the question Feed stopped at; the line goes on from there.
  Status Decide(Decision decision);

  // The line being converted, with its colours, and its number.
  const RichTextModel& Line() const { return line_.Model(); }
  // The stretch of the line last in question: the match awaiting a decision, the code just
  // inserted; the whole line once it is finished.
  TextRange Marked() const { return marked_; }
  std::int64_t LineNumber() const { return lineNumber_; }
  bool Cancelled() const { return cancel_.Cancelled(); }
  // The match a decision is awaited for: its entry and the code text 変換する inserts.
  const AddressEntry& MatchEntry() const { return current_; }
  const std::u16string& MatchCode() const { return matchCode_; }
  // The office whose own code MatchCode is; empty when it is the area's.
  const std::u16string& MatchOffice() const { return officeName_; }
  // How lists of candidates are answered from now on.
  CandidateRule Rule() const { return rule_; }

  // What the answers so far decide for the lines to come: how lists of candidates and codes
  // that differ are answered. Two conversions with the same settings and state convert a line
  // alike, whatever came before it.
  struct RunState {
    CandidateRule rule = CandidateRule::Ask;
    int existing = 0;
    bool operator==(const RunState&) const = default;
  };
  RunState State() const { return {rule_, static_cast<int>(existingRule_)}; }
  void SetState(const RunState& state) {
    rule_ = state.rule;
    existingRule_ = static_cast<ExistingRule>(state.existing);
  }
  // Lines another conversion in this one's state converted, appended to the output, the log
  // and the counts as if they had been fed here; the line numbers go on after them.
  void Append(const ConvertedLines& lines);
  // The same, the records moved rather than copied.
  void Append(ConvertedLines&& lines);

  // What has been produced so far; taking it empties it.
  RichFragment TakeOutput();
  // The same, looked at in place and then emptied, keeping its room for the next lines.
  const RichFragment& Output() const { return output_; }
  void ClearOutput() {
    output_.text.clear();
    output_.runs.clear();
    output_.lineEnds.clear();
  }
  // Room for this many characters of output and records for about this many lines, taken now
  // rather than grown while lines come.
  void ReserveOutput(std::size_t characters, std::size_t lines = 0);
  std::size_t OutputSize() const { return output_.text.size(); }
  std::vector<LogRecord> TakeLog();
  // The records so far moved to the end of `into`, or dropped; the log keeps its room.
  void MoveLogTo(std::vector<LogRecord>& into) {
    into.insert(into.end(), std::make_move_iterator(log_.begin()), std::make_move_iterator(log_.end()));
    log_.clear();
  }
  void ClearLog() { log_.clear(); }
  std::int64_t LinesFinished() const { return lines_; }
  std::int64_t CodesInserted() const { return converted_; }
  const LineCounts& Counts() const { return counts_; }
  // Lists answered with their first entry by the rule, without asking.
  std::int64_t FirstTaken() const { return firstTaken_; }

 private:
  enum class Outcome { Converted, Skipped, NoMatch, Aborted, Waiting };
  // A list of candidates met at the scan position: the index to take, or nothing.
  std::optional<int> Choose(const LookupAnswer& answer);
  // The entry "the first candidate" means: the rest-of-run choice and --candidates first.
  int FirstCandidate(const LookupAnswer& answer) const;
  // Marks and records the address at the scan position as left without a code.
  void LeaveUnanswered(LogRecord::Kind why, const std::vector<AddressEntry>& candidates);
  // Whether an address may begin at `i`: the scan's first position or behind a boundary.
  bool StartsField(std::int64_t i) const;
  // How much of an address the answer at `position` reads.
  AddressReading ReadingOf(std::int64_t position, const LookupAnswer& answer) const;
  // The first position after `position` where a fuller address than `reading` is read; -1
  // when there is none.
  std::int64_t FullerReadingAfter(std::int64_t position, AddressReading reading);
  Status ScanFrom(std::int64_t position);
  // What the lookup reads at `position` of the line.
  LookupAnswer LookUpAt(std::int64_t position) const;
  // How many characters of the line from `position` the address of `entry` takes (0 when not
  // even its first one is there).
  std::int64_t MatchedLength(std::int64_t position, const LookupAnswer& answer, const AddressEntry& entry) const;
  Outcome HandleMatch(std::int64_t position, std::int64_t length);
  // The code the line already holds, met with the address's: left, replaced, or asked about.
  // Nothing when the line holds none; otherwise how the line ends.
  std::optional<Outcome> MeetWrittenCode(std::u16string_view matched, std::int64_t insertAt);
  Outcome AfterDecision(Decision decision);
  // The match's code put into the line at `at`, coloured.
  void InsertCode(std::int64_t at);
  Status FinishLine();

  const Settings& settings_;
  const AddressIndex& index_;
  ConversionQuestions& questions_;
  const CancellationToken& cancel_;
  std::u16string boundaryChars_;  // the setting's, and the address ends with the refinement
  BoundarySet boundaries_;
  BoundarySet fieldEnds_;  // boundaryChars_ alone, without the spaces
  std::size_t lookupWindow_;

  std::u16string text_;     // the line as fed
  std::u16string lineEnd_;
  ConvertedLine line_;      // the line as it is being converted
  TextRange marked_;        // what Marked() answers
  AddressEntry current_;
  AddressEntry area_;          // the area's entry, when current_ carries an office's code
  std::u16string officeName_;  // that office
  // How a written code that differs is answered for the rest of the run (Ask: by the settings,
  // or with confirmation by the user).
  enum class ExistingRule { Ask, Replace, Keep } existingRule_ = ExistingRule::Ask;
  std::int64_t first_ = 0;  // scan range of the line
  std::int64_t end_ = 0;
  std::int64_t matchAt_ = 0;      // the match waiting for a decision
  std::int64_t matchLength_ = 0;
  std::u16string matchCode_;
  std::int64_t lineNumber_ = 0;
  std::int64_t scanAt_ = 0;     // the position being looked up
  std::int64_t resumeAt_ = 0;   // where the scan goes on after a match left without a code
  // The readings of the line at the positions after probedFrom_ and before probedTo_.
  struct Probe {
    std::int64_t at;
    AddressReading reading;
  };
  std::vector<Probe> probes_;
  std::int64_t probedFrom_ = -1;
  std::int64_t probedTo_ = -1;
  CandidateRule rule_;
  // What the current line has met so far.
  bool listMet_ = false;     // a list of candidates was asked or left unanswered
  bool unanswered_ = false;  // ... and no entry was taken
  bool declined_ = false;
  bool convertedLine_ = false;
  bool keptLine_ = false;

  RichFragment output_;
  std::vector<LogRecord> log_;
  std::int64_t lines_ = 0;
  std::int64_t converted_ = 0;
  std::int64_t firstTaken_ = 0;
  LineCounts counts_;
};

// A whole text (lines split at CR LF) through a LineConversion, a bounded number of lines at a
// time so that a window can show progress between the steps.
class TextConversion {
 public:
  enum class State { Running, AwaitingDecision, Done };

  // A large text is converted ahead on the other processors (see ConversionAhead): the result,
  // the questions and their order are those of a run on one thread.
  TextConversion(std::u16string source, const Settings& settings, const AddressIndex& index,
                 ConversionQuestions& questions, const CancellationToken& cancel);
  // The part [from, to) of a text the caller keeps as well (a window's copy of its document),
  // read where it stands.
  TextConversion(std::shared_ptr<const std::u16string> text, std::size_t from, std::size_t to,
                 const Settings& settings, const AddressIndex& index, ConversionQuestions& questions,
                 const CancellationToken& cancel);
  ~TextConversion();
  // The threads the run uses (1: only the caller's) and the size of the blocks converted ahead,
  // in characters; before the first step. By default every processor, for a text of more
  // than a few blocks.
  void UseThreads(int threads, std::size_t blockChars = kAheadBlockChars);
  static constexpr std::size_t kAheadBlockChars = 32 * 1024;

  // Converts lines until the text is done, a decision is awaited, or `keepGoing` (asked after
  // every line, the last one too) says stop.
  template <typename KeepGoing>
  State Advance(KeepGoing&& keepGoing) {
    while (state_ == State::Running) {
      Step();
      if (state_ == State::Running && !keepGoing()) break;
    }
    return state_;
  }
  State Decide(Decision decision);
  // The number of the first line (that of the document, for a part of it).
  void StartAtLine(std::int64_t number) { lines_.StartAtLine(number); }
  // Ends a run whose decision will never come, as an abort.
  State Abandon();
  State CurrentState() const { return state_; }

  const RichTextModel& Line() const { return lines_.Line(); }
  TextRange Marked() const { return lines_.Marked(); }
  std::int64_t LineNumber() const { return lines_.LineNumber(); }
  // Where the line being converted begins in the source.
  std::size_t LineStart() const { return lineStart_; }
  const AddressEntry& MatchEntry() const { return lines_.MatchEntry(); }
  const std::u16string& MatchCode() const { return lines_.MatchCode(); }
  const std::u16string& MatchOffice() const { return lines_.MatchOffice(); }

  // Once Done: the converted text (with the unconverted rest after an abort), the log, counts.
  ConversionResult TakeResult();

 private:
  void Step();
  // Takes the lines converted ahead from next_ on; false when the next line is the run's own.
  bool TakeAhead();
  void Settle(LineConversion::Status status);
  void Stop(bool completed, std::size_t restFrom);
  // Source text from `from` on stands at output position `at`.
  void NoteShift(std::size_t from, std::size_t at);

  std::shared_ptr<const std::u16string> text_;  // holds source_
  std::u16string_view source_;
  LineConversion lines_;
  std::size_t next_ = 0;       // start of the next line in source_
  std::size_t lineStart_ = 0;  // start of the line being converted
  bool last_ = false;
  State state_ = State::Running;
  ConversionResult result_;
  const Settings& settings_;
  const AddressIndex& index_;
  int threads_ = 0;  // 0: not decided yet
  std::size_t blockChars_ = kAheadBlockChars;
  std::unique_ptr<ConversionAhead> ahead_;
};

// Puts a finished conversion of [from, to) of `document` in its place as one edit. Answers
// where the converted lines now stand (without the unconverted rest after an abort).
TextRange PutConverted(RichText& document, std::int64_t from, std::int64_t to, const ConversionResult& result);
// The same, the result's text taken into the document rather than copied (the rest of the
// result stays as it was).
TextRange PutConverted(RichText& document, std::int64_t from, std::int64_t to, ConversionResult&& result);

// The whole text at once. A Confirm that answers "later" is taken as an abort, since nobody
// is left to answer it.
ConversionResult ConvertText(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                             ConversionQuestions& questions, const CancellationToken& cancel);

}  // namespace kirimo
