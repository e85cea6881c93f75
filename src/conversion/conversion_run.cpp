#include "conversion/conversion_run.h"

#include <algorithm>
#include <limits>

#include "app/constants.h"
#include "conversion/code_text.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

std::int64_t MatchLength(std::u16string_view line, std::int64_t pos, std::u16string_view address,
                         std::u16string_view fieldEnds) {
  const auto from = static_cast<std::size_t>(pos);
  if (from >= line.size()) return 0;
  if (!fieldEnds.empty()) {
    const std::size_t end = line.find_first_of(fieldEnds, from + 1);
    if (end != std::u16string_view::npos) line = line.substr(0, end);
  }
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
  text += line(u"住所を認識できなかった行：", counts.unrecognised);
  return text;
}

LineConversion::LineConversion(const Settings& settings, const AddressIndex& index, ConversionQuestions& questions,
                               const CancellationToken& cancel)
    : settings_(settings),
      index_(index),
      questions_(questions),
      cancel_(cancel),
      boundaryChars_(settings.BoundaryChars),
      boundaries_(boundaryChars_),
      // The lookup reads no further into the line than twice its longest key and a prefecture
      // name; handing it only that much keeps a long line's scan linear in its length.
      lookupWindow_(2 * index.LongestKey() + 128),
      // With confirmation each list is shown; without it the settings may answer them all.
      rule_(settings.ConfirmEach ? CandidateRule::Ask : settings.CandidatesWithoutConfirm) {}

LineConversion::Status LineConversion::Feed(std::u16string_view text, std::u16string_view lineEnd) {
  ++lineNumber_;
  listMet_ = unanswered_ = declined_ = convertedLine_ = false;
  noFullAddressFrom_ = -1;
  text_.assign(text);
  lineEnd_.assign(lineEnd);
  line_.SetText(text_);
  const auto length = static_cast<std::int64_t>(text_.size());
  end_ = (settings_.CheckEnd < 0 || length < settings_.CheckEnd) ? length : settings_.CheckEnd;
  first_ = std::max<std::int64_t>(settings_.CheckStart, 1) - 1;
  return ScanFrom(first_);
}

bool LineConversion::StartsField(std::int64_t i) const {
  const std::u16string_view text = text_;
  const auto at = static_cast<std::size_t>(i);
  return (i == first_ || boundaries_.Contains(text[at - 1])) && !IsTrimSpace(text[at]);
}

// "札幌市中央区役所,北海道札幌市中央区南三条西１１丁目": a name that begins with a municipality
// brings a list of every town of it, while the address in a later field needs none. The next
// address of the line is looked up quietly; when it settles without a list, the list here is
// not offered and the scan goes on to it.
bool LineConversion::LaterAddressSettles() {
  if (noFullAddressFrom_ == scanAt_) return laterSettles_;
  noFullAddressFrom_ = scanAt_;
  laterSettles_ = false;
  for (std::int64_t j = scanAt_ + 1; j < end_; ++j) {
    if (!StartsField(j)) continue;
    const LookupAnswer later = LookUpAt(j);
    if (later.Choice()) break;  // the next address needs a list as well: this one is offered
    if (later.Found() && MatchedLength(j, later, later.entries.front()) > 0) {
      laterSettles_ = true;
      break;
    }
  }
  return laterSettles_;
}

LookupAnswer LineConversion::LookUpAt(std::int64_t i) const {
  const std::u16string_view window = std::u16string_view(text_).substr(static_cast<std::size_t>(i), lookupWindow_);
  return settings_.RefineLookup ? LookupAddressRefined(index_, window) : LookupAddress(index_, window);
}

std::int64_t LineConversion::MatchedLength(std::int64_t i, const LookupAnswer& answer, const AddressEntry& entry) const {
  // Where the address was read in another form than the dictionary's (大字 left out, other
  // numerals, a street description), the lookup says how much of the line it took.
  return answer.matchedChars > 0 ? static_cast<std::int64_t>(answer.matchedChars)
                                 : MatchLength(text_, i, entry.Address, boundaryChars_);
}

LineConversion::Status LineConversion::ScanFrom(std::int64_t position) {
  for (std::int64_t i = position; i < end_; ++i) {
    if (!StartsField(i)) continue;
    LookupAnswer answer = LookUpAt(i);
    scanAt_ = i;
    resumeAt_ = i + 1;
    line_.SetSelStart(i);
    std::int64_t at = i;
    std::int64_t length = 0;
    if (answer.Found()) {
      const std::optional<int> k = answer.Single() ? std::optional<int>(0) : Choose(answer);
      if (k) {
        current_ = answer.entries[static_cast<std::size_t>(*k)];
        length = MatchedLength(i, answer, current_);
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
  matchCode_ = FormatPostalCode(current_, settings_);
  line_.SetSelStart(i);
  line_.SetSelLength(length);
  if (!settings_.ConfirmEach) return AfterDecision(Decision::Convert);
  const std::optional<Decision> decision = questions_.Confirm({lineNumber_, line_});
  if (!decision) return Outcome::Waiting;
  return AfterDecision(*decision);
}

LineConversion::Outcome LineConversion::AfterDecision(Decision decision) {
  const std::u16string_view text = text_;
  const std::int64_t i = matchAt_;
  const std::int64_t length = matchLength_;
  const std::u16string_view matched = text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length));
  if (settings_.ConfirmEach && cancel_.Cancelled()) return Outcome::Aborted;
  const bool convert = decision == Decision::Convert;
  line_.SetSelStart(i);
  line_.SetSelLength(length);
  if (!convert) {
    declined_ = true;
    log_.push_back({LogRecord::Kind::Skipped, lineNumber_, std::u16string(matched), matchCode_, false});
  }
  line_.SetSelColor(convert ? kBrightBlue : kBrightRed);
  line_.SetSelStart(i);
  if (!convert) return Outcome::Skipped;

  std::int64_t insertAt = i;
  if (!settings_.InsertBeforeAddress) {
    // Behind the address, in front of the first boundary character after it.
    insertAt = static_cast<std::int64_t>(text.size());
    for (std::size_t s = static_cast<std::size_t>(i + length); s < text.size(); ++s) {
      if (boundaries_.Contains(text[s])) {
        insertAt = static_cast<std::int64_t>(s);
        break;
      }
    }
  }
  bool removed = false;
  if (settings_.ReplaceExisting) {
    removed = RemoveExistingCode(text, boundaries_, line_, insertAt, current_, settings_,
                                 [&] { return questions_.IsPostalCode({lineNumber_, line_}); });
  }
  line_.SetSelStart(insertAt);
  line_.SetSelText(matchCode_);
  line_.SetSelStart(insertAt);
  line_.SetSelLength(static_cast<std::int64_t>(matchCode_.size()));
  line_.SetSelColor(kBrightMagenta);
  ++converted_;
  convertedLine_ = true;
  log_.push_back({LogRecord::Kind::Converted, lineNumber_, std::u16string(matched), matchCode_, removed});
  return Outcome::Converted;
}

int LineConversion::FirstCandidate(const LookupAnswer& answer) const {
  // The refined lookup knows which entry fits best; the dictionary lookup alone keeps its order.
  return settings_.RefineLookup ? std::max(answer.preselected, 0) : 0;
}

std::optional<int> LineConversion::Choose(const LookupAnswer& answer) {
  const std::vector<AddressEntry>& candidates = answer.entries;
  // Only a list that reached no further than a municipality (its own entry is among them) gives
  // way: a town in two prefectures is an address, and the first address of the line is asked.
  const bool municipality = std::any_of(candidates.begin(), candidates.end(),
                                        [](const AddressEntry& e) { return e.IsAreaLevel(); });
  if (municipality && LaterAddressSettles()) return std::nullopt;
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
  if (answer.cut) questions_.Tell({lineNumber_, line_}, kTooManyCandidates);
  if (cancel_.Cancelled()) return std::nullopt;
  const CandidateAnswer chosen =
      questions_.ChooseCandidate({lineNumber_, line_}, candidates, answer.preselected, answer.normalized);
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
    length = std::max(length, MatchLength(text, scanAt_, e.Address, boundaryChars_));
  if (length < 1) {
    const auto at = static_cast<std::size_t>(scanAt_);
    std::size_t end = at + 1;
    while (end < text.size() && !boundaries_.Contains(text[end])) ++end;
    length = static_cast<std::int64_t>(end - at);
  }
  const std::u16string_view matched = text.substr(static_cast<std::size_t>(scanAt_), static_cast<std::size_t>(length));
  log_.push_back({why, lineNumber_, std::u16string(matched), u"", false});
  line_.SetSelStart(scanAt_);
  line_.SetSelLength(length);
  line_.SetSelColor(kBrightRed);
  line_.SetSelStart(scanAt_);
}

LineConversion::Status LineConversion::Decide(Decision decision) {
  const Outcome outcome = AfterDecision(decision);
  if (outcome == Outcome::Converted) return FinishLine();
  if (outcome == Outcome::Aborted || cancel_.Cancelled()) return Status::Aborted;
  return ScanFrom(resumeAt_);
}

LineConversion::Status LineConversion::FinishLine() {
  const auto offset = static_cast<std::int64_t>(output_.text.size());
  line_.SetSelStart(0);
  line_.SetSelLength(line_.TextLength());
  RichFragment fragment = line_.SelRTF();
  output_.text += fragment.text;
  for (ColorRun run : fragment.runs) {
    run.start += offset;
    output_.runs.push_back(run);
  }
  output_.text += lineEnd_;
  ++lines_;
  if (convertedLine_) {
    ++counts_.converted;
  } else if (unanswered_) {
    ++counts_.several;
  } else if (declined_) {
    ++counts_.declined;
  } else if (std::any_of(text_.begin(), text_.end(), [](char16_t c) { return !IsTrimSpace(c) && c != u'\t'; })) {
    ++counts_.unrecognised;
  }
  return Status::Finished;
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
    : source_(std::move(source)), lines_(settings, index, questions, cancel) {
  // The converted text with the codes, or after an abort with the rest of the source, fits
  // without the output being moved again at the end.
  lines_.ReserveOutput(source_.size() + source_.size() / 4 + 64);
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
  lineStart_ = next_;
  const std::size_t crlf = source_.find(kCRLF, lineStart_);
  last_ = crlf == std::u16string::npos;
  const std::size_t lineEnd = last_ ? source_.size() : crlf;
  next_ = last_ ? source_.size() : crlf + kCRLF.size();
  const std::u16string_view text = std::u16string_view(source_).substr(lineStart_, lineEnd - lineStart_);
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
  if (!completed) result_.text.text.append(source_, restFrom, std::u16string::npos);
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

void PutConverted(RichText& document, std::int64_t from, std::int64_t to, const ConversionResult& result) {
  document.SetSelStart(from);
  document.SetSelLength(to - from);
  // Breaks the document keeps in another kind than its main one stay so on their lines.
  const std::vector<LineEndAt> marked = document.SelLineEnds();
  if (marked.empty()) {
    document.SetSelRTF(result.text);
  } else {
    RichFragment text = result.text;
    auto shift = result.shifts.begin();
    std::int64_t by = 0;
    for (const LineEndAt& mark : marked) {
      while (shift != result.shifts.end() && static_cast<std::int64_t>(shift->from) <= mark.at) by = (shift++)->by;
      text.lineEnds.push_back({mark.at + by, mark.end});
    }
    document.SetSelRTF(text);
  }
  const std::int64_t caret = from + static_cast<std::int64_t>(result.restAt);
  // Shown from the line before, so that the last converted line is in view.
  document.SetSelStart(std::max<std::int64_t>(caret - 1, 0));
  document.Refresh();
  document.SetSelStart(caret);
}

ConversionResult ConvertText(std::u16string_view source, const Settings& settings, const AddressIndex& index,
                             ConversionQuestions& questions, const CancellationToken& cancel) {
  TextConversion run{std::u16string(source), settings, index, questions, cancel};
  if (run.Advance([] { return true; }) == TextConversion::State::AwaitingDecision) run.Abandon();
  return run.TakeResult();
}

}  // namespace kirimo
