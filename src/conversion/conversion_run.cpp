#include "conversion/conversion_run.h"

#include <algorithm>
#include <limits>

#include "app/constants.h"
#include "app/large_pages.h"
#include "conversion/address_field.h"
#include "conversion/code_text.h"
#include "conversion/parallel_run.h"
#include "conversion/written_code.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/office_match.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

namespace {

// MatchLength within `line`, already cut at the field's end.
std::int64_t MatchLengthIn(std::u16string_view line, std::size_t from, std::u16string_view address) {
  auto whole = [&](std::u16string_view text) -> std::int64_t {
    const std::size_t q = text.empty() ? std::u16string_view::npos : line.find(text, from);
    return q == std::u16string_view::npos ? 0 : static_cast<std::int64_t>(q + text.size() - from);
  };
  if (const std::int64_t n = whole(address); n > 0) return n;
  // The dictionary writes "ヶ" in a name that people spell with "ケ", "ヶ" or "が" (旭ヶ丘): the
  // address as the line spells it is still the whole address, not just its part before "ヶ".
  if (address.find(u'ヶ') != std::u16string_view::npos) {
    for (const char16_t spelling : {u'ケ', u'が'}) {
      std::u16string variant(address);
      std::replace(variant.begin(), variant.end(), u'ヶ', spelling);
      if (const std::int64_t n = whole(variant); n > 0) return n;
    }
  }
  for (std::size_t a = address.size() - (address.empty() ? 0 : 1); a >= 1 && !address.empty(); --a) {
    const std::size_t q = line.find(address.substr(0, a), from);
    if (q != std::u16string_view::npos) return static_cast<std::int64_t>(q + a - from);
  }
  return 0;
}

}  // namespace

std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         std::u16string_view fieldEnds) {
  const auto from = static_cast<std::size_t>(pos);
  if (from >= line.size()) return 0;
  if (!fieldEnds.empty()) {
    const std::size_t end = line.find_first_of(fieldEnds, from + 1);
    if (end != std::u16string_view::npos) line = line.substr(0, end);
  }
  return MatchLengthIn(line, from, address);
}

std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         const BoundarySet& fieldEnds) {
  const auto from = static_cast<std::size_t>(pos);
  if (from >= line.size()) return 0;
  for (std::size_t end = from + 1; end < line.size(); ++end) {
    if (fieldEnds.Contains(line[end])) {
      line = line.substr(0, end);
      break;
    }
  }
  return MatchLengthIn(line, from, address);
}

std::u16string CompletionMessage(const LineCounts& counts) {
  auto line = [](std::u16string_view label, std::int64_t n) {
    std::u16string text(kCRLF);
    text += label;
    text += FromUtf8(std::to_string(n));
    text += u" 行";
    return text;
  };
  std::u16string text(kConversionDone);
  text += kCRLF;
  text += line(u"変換した行：", counts.converted);
  text += line(u"候補が複数あり変換しなかった行：", counts.several);
  if (counts.declined > 0) text += line(u"「変換しない」とした行：", counts.declined);
  if (counts.kept > 0) text += line(u"書かれていた郵便番号をそのままにした行：", counts.kept);
  text += line(u"住所を認識できなかった行：", counts.unrecognised);
  return text;
}

LineConversion::LineConversion(const Settings& settings, const AddressIndex& index, ConversionQuestions& questions,
                               const CancellationToken& cancel)
    : settings_(settings),
      index_(index),
      questions_(questions),
      cancel_(cancel),
      boundaryChars_(RunBoundaryChars(settings.boundaryChars, settings.refineLookup)),
      boundaries_(boundaryChars_),
      fieldEnds_(boundaryChars_, false),
      // The lookup reads no further into the line than twice its longest key and a prefecture
      // name; handing it only that much keeps a long line's scan linear in its length.
      lookupWindow_(2 * index.LongestKey() + 128),
      // With confirmation each list is shown; without it the settings may answer them all.
      rule_(settings.confirmEach ? CandidateRule::Ask : settings.candidatesWithoutConfirm) {}

LineConversion::Status LineConversion::Feed(std::u16string_view text, std::u16string_view lineEnd) {
  ++lineNumber_;
  listMet_ = unanswered_ = declined_ = convertedLine_ = keptLine_ = false;
  probedFrom_ = probedTo_ = -1;
  probes_.clear();
  text_.assign(text);
  lineEnd_.assign(lineEnd);
  line_.SetText(text_);
  marked_ = {};
  const auto length = static_cast<std::int64_t>(text_.size());
  end_ = (settings_.checkEnd < 0 || length < settings_.checkEnd) ? length : settings_.checkEnd;
  first_ = std::max<std::int64_t>(settings_.checkStart, 1) - 1;
  return ScanFrom(first_);
}

bool LineConversion::StartsField(std::int64_t i) const {
  const std::u16string_view text = text_;
  const auto at = static_cast<std::size_t>(i);
  return (i == first_ || boundaries_.Contains(text[at - 1])) && !IsTrimSpace(text[at]);
}

AddressReading LineConversion::ReadingOf(std::int64_t i, const LookupAnswer& answer) const {
  if (!answer.Found()) return AddressReading::None;
  const AddressEntry& entry = answer.entries[static_cast<std::size_t>(answer.Choice() ? FirstCandidate(answer) : 0)];
  // Within what the lookup saw: a name that is not in the line is not searched for to its end.
  const std::u16string_view seen = std::u16string_view(text_).substr(0, static_cast<std::size_t>(i) + lookupWindow_);
  const std::int64_t length = answer.matchedChars > 0 ? static_cast<std::int64_t>(answer.matchedChars)
                                                      : MatchLength(seen, i, entry.address, fieldEnds_);
  return ReadingAt(text_, static_cast<std::size_t>(i), static_cast<std::size_t>(std::max<std::int64_t>(length, 0)),
                   answer, fieldEnds_);
}

// "世田谷区　砧総合支所,東京都世田谷区成城６丁目２－１": a name that begins with a place reads as
// a place; the line's code belongs to a later field where a fuller address is read (the first
// of the fullest), within as much of the line as a lookup sees. The readings are taken once for
// twice that stretch, so that a long line of place names is still read in linear time.
std::int64_t LineConversion::FullerReadingAfter(std::int64_t i, AddressReading reading) {
  const auto reach = static_cast<std::int64_t>(lookupWindow_);
  const std::int64_t until = std::min(end_, i + 1 + reach);
  if (probedFrom_ < 0 || i < probedFrom_ || until > probedTo_) {
    probes_.clear();
    probedFrom_ = i;
    probedTo_ = std::min(end_, i + 1 + 2 * reach);
    for (std::int64_t j = i + 1; j < probedTo_; ++j) {
      if (!StartsField(j)) continue;
      const AddressReading later = ReadingOf(j, LookUpAt(j));
      if (later != AddressReading::None) probes_.push_back({j, later});
    }
  }
  const Probe* fullest = nullptr;
  for (const Probe& p : probes_) {
    if (p.at <= i) continue;
    if (p.at >= until) break;
    if (!fullest || p.reading > fullest->reading) fullest = &p;
  }
  return fullest && fullest->reading > reading ? fullest->at : -1;
}

LookupAnswer LineConversion::LookUpAt(std::int64_t i) const {
  const std::u16string_view window = std::u16string_view(text_).substr(static_cast<std::size_t>(i), lookupWindow_);
  return settings_.refineLookup ? LookupAddressRefined(index_, window) : LookupAddress(index_, window);
}

std::int64_t LineConversion::MatchedLength(std::int64_t i, const LookupAnswer& answer, const AddressEntry& entry) const {
  // Where the address was read in another form than the dictionary's (大字 left out, other
  // numerals, a street description), the lookup says how much of the line it took.
  return answer.matchedChars > 0 ? static_cast<std::int64_t>(answer.matchedChars)
                                 : MatchLength(text_, i, entry.address, fieldEnds_);
}

LineConversion::Status LineConversion::ScanFrom(std::int64_t position) {
  const bool refine = settings_.refineLookup;
  for (std::int64_t i = position; i < end_; ++i) {
    if (!StartsField(i)) continue;
    LookupAnswer answer = LookUpAt(i);
    // The fullest address of the line takes its code.
    if (refine && answer.Found()) {
      const AddressReading reading = ReadingOf(i, answer);
      if (reading != AddressReading::Address) {
        const std::int64_t later = FullerReadingAfter(i, reading);
        if (later > i) {
          i = later;
          answer = LookUpAt(i);
        }
      }
    }
    scanAt_ = i;
    resumeAt_ = i + 1;
    marked_ = {i, i};
    std::int64_t at = i;
    std::int64_t length = 0;
    if (answer.Found()) {
      const std::optional<int> k = answer.Single() ? std::optional<int>(0) : Choose(answer);
      if (k) {
        current_ = answer.entries[static_cast<std::size_t>(*k)];
        length = MatchedLength(i, answer, current_);
        // The parts in front of it that are the start of the same address, spaces between.
        if (refine && length > 0) {
          at = static_cast<std::int64_t>(WholeAddressStart(text_, static_cast<std::size_t>(first_),
                                                           static_cast<std::size_t>(i), current_, boundaries_));
          length += i - at;
        }
      }
    }
    const Outcome outcome = HandleMatch(at, length);
    if (outcome == Outcome::Waiting) return Status::AwaitingDecision;
    if (outcome == Outcome::Converted) break;
    // The line is not finished: the caller puts it back unconverted with the rest.
    if (outcome == Outcome::Aborted || cancel_.Cancelled()) return Status::Aborted;
  }
  return FinishLine();
}

LineConversion::Outcome LineConversion::HandleMatch(std::int64_t i, std::int64_t length) {
  // No address, or not a character of it in the line: nothing to mark or insert.
  if (length < 1) return Outcome::NoMatch;
  matchAt_ = i;
  matchLength_ = length;
  officeName_.clear();
  area_ = current_;
  if (settings_.useOfficeCodes && index_.Offices()) {
    const std::optional<WrittenCode> written =
        FindWrittenCode(text_, boundaries_, settings_.targetHeader, settings_.targetFooter);
    const std::u16string_view writtenDigits = written ? std::u16string_view(written->digits) : std::u16string_view();
    if (const Office* office =
            index_.Offices()->Find(index_, text_, static_cast<std::size_t>(i), current_, writtenDigits)) {
      current_.code7 = office->code7;
      current_.code5 = office->code5;
      officeName_ = office->name;
    }
  }
  matchCode_ = FormatPostalCode(current_, settings_);
  marked_ = line_.Clip({i, i + length});
  if (!settings_.confirmEach) return AfterDecision(Decision::Convert);
  const std::optional<Decision> decision = questions_.Confirm({lineNumber_, line_.Model(), marked_});
  if (!decision) return Outcome::Waiting;
  return AfterDecision(*decision);
}

LineConversion::Outcome LineConversion::AfterDecision(Decision decision) {
  const std::u16string_view text = text_;
  const std::int64_t i = matchAt_;
  const std::int64_t length = matchLength_;
  const std::u16string_view matched = text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length));
  if (settings_.confirmEach && cancel_.Cancelled()) return Outcome::Aborted;
  const bool convert = decision == Decision::Convert;
  if (!convert) {
    declined_ = true;
    log_.push_back({LogRecord::Kind::Skipped, lineNumber_, std::u16string(matched), matchCode_, false});
  }
  line_.Colour({i, i + length}, convert ? kBrightBlue : kBrightRed);
  marked_ = line_.Clip({i, i});
  if (!convert) return Outcome::Skipped;

  std::int64_t insertAt = i;
  if (!settings_.insertBeforeAddress) {
    // Behind the address, in front of the first boundary character after it (after its house
    // number when a space stands between them).
    insertAt = static_cast<std::int64_t>(text.size());
    std::size_t from = static_cast<std::size_t>(i + length);
    if (settings_.refineLookup) from = WholeAddressEnd(text, from, boundaries_);
    for (std::size_t s = from; s < text.size(); ++s) {
      if (boundaries_.Contains(text[s])) {
        insertAt = static_cast<std::int64_t>(s);
        break;
      }
    }
  }
  if (const std::optional<Outcome> met = MeetWrittenCode(matched, insertAt)) return *met;
  bool removed = false;
  if (settings_.replaceExisting) {
    removed = RemoveExistingCode(text, boundaries_, line_, insertAt, current_, settings_, [&](TextRange marked) {
      marked_ = line_.Clip(marked);
      return questions_.IsPostalCode({lineNumber_, line_.Model(), marked_});
    });
  }
  InsertCode(insertAt);
  ++converted_;
  convertedLine_ = true;
  log_.push_back({LogRecord::Kind::Converted, lineNumber_, std::u16string(matched), matchCode_, removed, u"",
                  !officeName_.empty()});
  return Outcome::Converted;
}

// Never two codes in a line: a code already there that is right stays alone, one that differs
// is replaced or stays, as the settings or the user say.
std::optional<LineConversion::Outcome> LineConversion::MeetWrittenCode(std::u16string_view matched,
                                                                       std::int64_t insertAt) {
  const std::u16string_view text = text_;
  const std::optional<WrittenCode> written =
      FindWrittenCode(text, boundaries_, settings_.targetHeader, settings_.targetFooter);
  if (!written) return std::nullopt;
  const bool office = !officeName_.empty();
  LogRecord record{LogRecord::Kind::Kept, lineNumber_, std::u16string(matched), matchCode_, false, written->digits, office};
  if (CodeAgrees(written->digits, current_) || CodeAgrees(written->digits, area_)) {
    log_.push_back(std::move(record));
    ++counts_.kept;
    keptLine_ = true;
    return Outcome::Converted;
  }
  ExistingRule rule = existingRule_;
  if (rule == ExistingRule::Ask && !settings_.confirmEach)
    rule = settings_.replaceExisting ? ExistingRule::Replace : ExistingRule::Keep;
  if (rule == ExistingRule::Ask) {
    marked_ = line_.Clip({static_cast<std::int64_t>(written->begin), static_cast<std::int64_t>(written->end)});
    const ExistingAnswer answer = questions_.ExistingCode({lineNumber_, line_.Model(), marked_}, ShowCode(written->digits),
                                                          ShowCode(Code7Plain(current_.code7)), matched);
    if (cancel_.Cancelled()) return Outcome::Aborted;
    if (answer == ExistingAnswer::ReplaceAll) existingRule_ = ExistingRule::Replace;
    if (answer == ExistingAnswer::KeepAll) existingRule_ = ExistingRule::Keep;
    rule = answer == ExistingAnswer::Replace || answer == ExistingAnswer::ReplaceAll ? ExistingRule::Replace
                                                                                       : ExistingRule::Keep;
  }
  if (rule == ExistingRule::Keep) {
    log_.push_back(std::move(record));
    ++counts_.kept;
    keptLine_ = true;
    return Outcome::Converted;
  }
  // Replaced: the written code (with its markers) goes, and the new one comes where codes go.
  const auto o = static_cast<std::int64_t>(written->begin);
  const auto length = static_cast<std::int64_t>(written->end - written->begin);
  line_.Replace({o, o + length}, std::u16string_view());
  if (o < insertAt) insertAt = std::max(o, insertAt - length);
  InsertCode(insertAt);
  ++converted_;
  convertedLine_ = true;
  record.kind = LogRecord::Kind::Converted;
  record.replaced = true;
  log_.push_back(std::move(record));
  return Outcome::Converted;
}

int LineConversion::FirstCandidate(const LookupAnswer& answer) const {
  // The refined lookup knows which entry fits best; the dictionary lookup alone keeps its order.
  return settings_.refineLookup ? std::max(answer.preselected, 0) : 0;
}

std::optional<int> LineConversion::Choose(const LookupAnswer& answer) {
  const std::vector<AddressEntry>& candidates = answer.entries;
  // An office the line names at one of the entries settles the list.
  if (settings_.useOfficeCodes && index_.Offices()) {
    std::size_t which = 0;
    if (index_.Offices()->FindAmong(index_, text_, static_cast<std::size_t>(scanAt_), candidates, which))
      return static_cast<int>(which);
  }
  if (rule_ == CandidateRule::First) {
    ++firstTaken_;
    return FirstCandidate(answer);
  }
  // A line is offered once: whatever the answer, a later position of the same line (the
  // address again behind a quote or a space) asks nothing more.
  if (listMet_) return std::nullopt;
  listMet_ = true;
  if (rule_ == CandidateRule::Skip) {
    LeaveUnanswered(LogRecord::Kind::Several, candidates);
    return std::nullopt;
  }
  // A list cut at its limit is announced before it is shown.
  if (answer.cut) questions_.Tell({lineNumber_, line_.Model(), marked_}, kTooManyCandidates);
  if (cancel_.Cancelled()) return std::nullopt;
  const CandidateAnswer chosen =
      questions_.ChooseCandidate({lineNumber_, line_.Model(), marked_}, candidates, answer.preselected, answer.normalized);
  if (cancel_.Cancelled()) return std::nullopt;
  if (chosen.rest != CandidateRule::Ask) rule_ = chosen.rest;
  if (rule_ == CandidateRule::First) {
    ++firstTaken_;
    return FirstCandidate(answer);
  }
  if (rule_ == CandidateRule::Skip) {
    LeaveUnanswered(LogRecord::Kind::Several, candidates);
    return std::nullopt;
  }
  const auto count = static_cast<int>(candidates.size());
  if (!chosen.chosen || *chosen.chosen < 0 || *chosen.chosen >= count) {
    LeaveUnanswered(LogRecord::Kind::Cancelled, candidates);
    return std::nullopt;
  }
  return chosen.chosen;
}

void LineConversion::LeaveUnanswered(LogRecord::Kind why, const std::vector<AddressEntry>& candidates) {
  unanswered_ = true;
  const std::u16string_view text = text_;
  // As far as the line holds the address of any of the entries, else up to the next boundary.
  std::int64_t length = 0;
  for (const AddressEntry& e : candidates)
    length = std::max(length, MatchLength(text, scanAt_, e.address, fieldEnds_));
  if (length < 1) {
    const auto at = static_cast<std::size_t>(scanAt_);
    std::size_t end = at + 1;
    while (end < text.size() && !boundaries_.Contains(text[end])) ++end;
    length = static_cast<std::int64_t>(end - at);
  }
  const std::u16string_view matched = text.substr(static_cast<std::size_t>(scanAt_), static_cast<std::size_t>(length));
  log_.push_back({why, lineNumber_, std::u16string(matched), u"", false});
  line_.Colour({scanAt_, scanAt_ + length}, kBrightRed);
  marked_ = line_.Clip({scanAt_, scanAt_});
}

void LineConversion::InsertCode(std::int64_t at) {
  marked_ = line_.Insert(at, matchCode_, kBrightMagenta);
}

LineConversion::Status LineConversion::Decide(Decision decision) {
  const Outcome outcome = AfterDecision(decision);
  if (outcome == Outcome::Converted) return FinishLine();
  if (outcome == Outcome::Aborted || cancel_.Cancelled()) return Status::Aborted;
  return ScanFrom(resumeAt_);
}

LineConversion::Status LineConversion::FinishLine() {
  marked_ = {0, line_.TextLength()};
  line_.AppendTo(output_);
  output_.text += lineEnd_;
  ++lines_;
  if (convertedLine_) {
    ++counts_.converted;
  } else if (keptLine_) {
    // counted when the code was met
  } else if (unanswered_) {
    ++counts_.several;
  } else if (declined_) {
    ++counts_.declined;
  } else if (std::any_of(text_.begin(), text_.end(), [](char16_t c) { return !IsTrimSpace(c) && c != u'\t'; })) {
    ++counts_.unrecognised;
  }
  return Status::Finished;
}

void LineConversion::Append(ConvertedLines&& lines) {
  std::vector<LogRecord> log = std::move(lines.log);
  lines.log.clear();
  Append(lines);
  log_.insert(log_.end(), std::make_move_iterator(log.begin()), std::make_move_iterator(log.end()));
}

void LineConversion::Append(const ConvertedLines& lines) {
  const auto offset = static_cast<std::int64_t>(output_.text.size());
  output_.text += lines.output.text;
  for (ColorRun run : lines.output.runs) {
    run.start += offset;
    output_.runs.push_back(run);
  }
  log_.insert(log_.end(), lines.log.begin(), lines.log.end());
  lineNumber_ += lines.lines;
  lines_ += lines.lines;
  converted_ += lines.converted;
  firstTaken_ += lines.firstTaken;
  counts_.converted += lines.counts.converted;
  counts_.several += lines.counts.several;
  counts_.declined += lines.counts.declined;
  counts_.unrecognised += lines.counts.unrecognised;
  counts_.kept += lines.counts.kept;
  // The line shown as being converted is the last of them, as it came out, with its colours.
  std::u16string_view text = lines.output.text;
  if (text.ends_with(kCRLF)) text.remove_suffix(kCRLF.size());
  const std::size_t crlf = text.rfind(kCRLF);
  const std::size_t start = crlf == std::u16string_view::npos ? 0 : crlf + kCRLF.size();
  if (lines.lines > 0) {
    line_.SetText(text.substr(start));
    // The runs are in order: those that reach into the last line are the last ones.
    auto first = lines.output.runs.end();
    while (first != lines.output.runs.begin() &&
           std::prev(first)->start + std::prev(first)->length > static_cast<std::int64_t>(start))
      --first;
    for (auto run = first; run != lines.output.runs.end(); ++run) {
      const std::int64_t from = std::max<std::int64_t>(run->start - static_cast<std::int64_t>(start), 0);
      const std::int64_t to = std::min<std::int64_t>(run->start + run->length - static_cast<std::int64_t>(start),
                                                     line_.TextLength());
      if (to > from) line_.Colour({from, to}, run->color);
    }
  }
}

void LineConversion::ReserveOutput(std::size_t characters, std::size_t lines) {
  // A list's line gets a record and one or two coloured stretches (the address, the code).
  output_.text.reserve(characters);
  output_.runs.reserve(2 * lines);
  log_.reserve(lines);
  // Filled once from start to end: the large ones in large pages.
  AdviseLargePagesFor(output_.text);
  AdviseLargePagesFor(output_.runs);
  AdviseLargePagesFor(log_);
}

RichFragment LineConversion::TakeOutput() {
  RichFragment out = std::move(output_);
  output_ = {};
  return out;
}

std::vector<LogRecord> LineConversion::TakeLog() {
  std::vector<LogRecord> out = std::move(log_);
  log_.clear();
  return out;
}

TextConversion::TextConversion(std::u16string source, const Settings& settings, const AddressIndex& index,
                               ConversionQuestions& questions, const CancellationToken& cancel)
    : TextConversion(std::make_shared<const std::u16string>(std::move(source)), 0, std::u16string::npos, settings,
                     index, questions, cancel) {}

TextConversion::TextConversion(std::shared_ptr<const std::u16string> text, std::size_t from, std::size_t to,
                               const Settings& settings, const AddressIndex& index, ConversionQuestions& questions,
                               const CancellationToken& cancel)
    : text_(std::move(text)),
      source_(std::u16string_view(*text_).substr(std::min(from, text_->size()),
                                                 to < from ? 0 : to - from)),
      lines_(settings, index, questions, cancel),
      settings_(settings),
      index_(index) {
  // The converted text with the codes, or after an abort with the rest of the source, fits
  // without the output being moved again at the end; the records and colours, about one or
  // two a line, are given their room at once too.
  const std::size_t lines = CountOf(source_, u'\n') + 1;
  lines_.ReserveOutput(source_.size() + source_.size() / 4 + 64, lines);
  // A line whose length changes (one that gets a code) notes where the text behind it moved.
  result_.shifts.reserve(lines);
  AdviseLargePagesFor(result_.shifts);
}

TextConversion::~TextConversion() = default;

void TextConversion::UseThreads(int threads, std::size_t blockChars) {
  threads_ = std::max(threads, 1);
  blockChars_ = std::max<std::size_t>(blockChars, 1);
}

bool TextConversion::TakeAhead() {
  if (threads_ == 0) {
    // Worth it only where there are blocks for the other processors to take.
    threads_ = source_.size() >= 4 * blockChars_ ? DefaultThreadCount() : 1;
  }
  if (threads_ < 2) return false;
  if (!ahead_) ahead_ = std::make_unique<ConversionAhead>(source_, settings_, index_, threads_, blockChars_);
  const std::size_t after = ahead_->Take(next_, lines_, [&](std::size_t sourceBreak, std::size_t outputBreak) {
    NoteShift(sourceBreak, outputBreak);
  });
  if (after == next_) return false;
  lineStart_ = next_;
  last_ = after > source_.size();
  next_ = std::min(after, source_.size());
  state_ = State::Running;
  if (lines_.Cancelled()) Stop(false, next_);
  return true;
}

void TextConversion::Step() {
  // An abort that came in between two lines ends the run before the next one; past the last
  // line the run is done.
  if (lines_.Cancelled()) {
    Stop(false, next_);
    return;
  }
  if (last_) {
    Stop(true, source_.size());
    return;
  }
  if (TakeAhead()) return;
  lineStart_ = next_;
  const std::size_t crlf = source_.find(kCRLF, lineStart_);
  last_ = crlf == std::u16string_view::npos;
  const std::size_t lineEnd = last_ ? source_.size() : crlf;
  next_ = last_ ? source_.size() : crlf + kCRLF.size();
  const std::u16string_view text = source_.substr(lineStart_, lineEnd - lineStart_);
  Settle(lines_.Feed(text, last_ ? std::u16string_view() : kCRLF));
}

void TextConversion::Settle(LineConversion::Status status) {
  switch (status) {
    case LineConversion::Status::AwaitingDecision:
      state_ = State::AwaitingDecision;
      return;
    case LineConversion::Status::Aborted:
      Stop(false, lineStart_);
      return;
    case LineConversion::Status::Finished:
      state_ = State::Running;
      // The line's break closes the output so far.
      if (!last_) NoteShift(next_ - kCRLF.size(), lines_.OutputSize() - kCRLF.size());
      // An abort asked for while the line ran ends the run here, the line converted.
      if (lines_.Cancelled()) Stop(false, next_);
      return;
  }
}

TextConversion::State TextConversion::Decide(Decision decision) {
  if (state_ != State::AwaitingDecision) return state_;
  state_ = State::Running;
  Settle(lines_.Decide(decision));
  return state_;
}

TextConversion::State TextConversion::Abandon() {
  if (state_ == State::AwaitingDecision) Stop(false, lineStart_);
  return state_;
}

void TextConversion::NoteShift(std::size_t from, std::size_t at) {
  const std::int64_t by = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(from);
  const std::int64_t before = result_.shifts.empty() ? 0 : result_.shifts.back().by;
  if (by != before) result_.shifts.push_back({from, by});
}

void TextConversion::Stop(bool completed, std::size_t restFrom) {
  if (!completed) NoteShift(restFrom, lines_.OutputSize());
  result_.text = lines_.TakeOutput();
  result_.restAt = result_.text.text.size();
  if (!completed) result_.text.text.append(source_.substr(restFrom));
  result_.log = lines_.TakeLog();
  result_.completed = completed;
  result_.lines = lines_.LinesFinished();
  result_.converted = lines_.CodesInserted();
  result_.counts = lines_.Counts();
  state_ = State::Done;
}

ConversionResult TextConversion::TakeResult() {
  ConversionResult out = std::move(result_);
  result_ = {};
  return out;
}

namespace {

TextRange PutText(RichText& document, std::int64_t from, std::int64_t to, RichFragment&& text,
                  const ConversionResult& result) {
  // Breaks the document keeps in another kind than its main one stay so on their lines.
  const std::vector<LineEndAt> marked = document.LineEndsIn({from, to});
  auto shift = result.shifts.begin();
  std::int64_t by = 0;
  for (const LineEndAt& mark : marked) {
    while (shift != result.shifts.end() && static_cast<std::int64_t>(shift->from) <= mark.at) by = (shift++)->by;
    text.lineEnds.push_back({mark.at + by, mark.end});
  }
  const TextRange put = document.Replace({from, to}, std::move(text));
  return {put.from, put.from + static_cast<std::int64_t>(result.restAt)};
}

}  // namespace

TextRange PutConverted(RichText& document, std::int64_t from, std::int64_t to, const ConversionResult& result) {
  return PutText(document, from, to, RichFragment(result.text), result);
}

TextRange PutConverted(RichText& document, std::int64_t from, std::int64_t to, ConversionResult&& result) {
  return PutText(document, from, to, std::move(result.text), result);
}

ConversionResult ConvertText(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                             ConversionQuestions& questions, const CancellationToken& cancel) {
  TextConversion run{std::u16string(source), settings, index, questions, cancel};
  if (run.Advance([] { return true; }) == TextConversion::State::AwaitingDecision) run.Abandon();
  return run.TakeResult();
}

}  // namespace kirimo
