#include "conversion/conversion_run.h"

#include <algorithm>
#include <filesystem>

#include "conversion/code_text.h"
#include "conversion/conversion_log.h"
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

namespace {

std::u16string LogFailureMessage(std::u16string_view path, const std::string& reason) {
  std::u16string text = u"変換ログを作成できませんでした。";
  text += kParagraphBreak;
  text += path;
  if (!reason.empty()) {
    text += u"（";
    text += FromUtf8(reason);
    text += u"）";
  }
  text += kParagraphBreak;
  text += u"ログを書かずに変換を続けます。";
  return text;
}

std::u16string LogWriteFailureMessage(std::u16string_view path, const std::string& reason) {
  std::u16string text = u"変換ログを最後まで書き込めませんでした。";
  text += kParagraphBreak;
  text += path;
  if (!reason.empty()) {
    text += kParagraphBreak;
    text += FromUtf8(reason);
  }
  return text;
}

std::u16string NotAFileMessage(std::u16string_view path) {
  std::u16string text = u"文書が通常のファイルではないため、変換ログは書きません。";
  text += kParagraphBreak;
  text += path;
  return text;
}

// A document read from a device or a pipe (/dev/stdin, a FIFO) has no place for a log beside it.
bool IsSpecialFile(std::u16string_view documentPath) {
  if (documentPath.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(ToPath(documentPath), error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::u16string SameFileMessage(std::u16string_view path) {
  std::u16string text = u"変換ログのファイル名が文書と同じです。";
  text += kParagraphBreak;
  text += path;
  text += kParagraphBreak;
  text += u"ログを書かずに変換を続けます。";
  return text;
}

bool NamesTheDocument(std::u16string_view logPath, std::u16string_view documentPath) {
  if (documentPath.empty()) return false;
  const std::filesystem::path log = ToPath(logPath);
  const std::filesystem::path document = ToPath(documentPath);
  std::error_code error;
  if (std::filesystem::equivalent(log, document, error)) return true;
  return log.lexically_normal() == document.lexically_normal();
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

enum class MatchOutcome { Converted, Skipped, NoMatch, Aborted };

class Run {
 public:
  Run(const Settings& settings, AppState& state, const AddressIndex& index, RichText& document,
      ConversionPort& port, const RunOptions& options)
      : settings_(settings),
        state_(state),
        index_(index),
        document_(document),
        port_(port),
        options_(options),
        boundaries_(settings.BoundaryChars),
        // The lookup reads no further into the line than twice its longest key and a prefecture
        // name; handing it only that much keeps a long line's scan linear in its length.
        lookupWindow_(2 * index.LongestKey() + 128) {}

  RunResult Go();

 private:
  bool IsSet(std::int16_t flag) const { return flag != 0; }
  MatchOutcome HandleMatch(std::u16string_view text, std::int64_t i, std::size_t matchedChars);
  void AddFinishedLine(std::u16string_view lineEnd);
  void Flush();
  void CheckLog();
  void Finish(bool completed, std::u16string_view rest);

  const Settings& settings_;
  AppState& state_;
  const AddressIndex& index_;
  RichText& document_;
  ConversionPort& port_;
  const RunOptions& options_;
  BoundarySet boundaries_;
  std::size_t lookupWindow_;
  ConversionLog log_;
  bool logFailureShown_ = false;
  RichTextModel line_;  // the line control's twin: text, colours, selection
  AddressEntry current_;
  RichFragment pending_;  // finished lines not yet in the document
  std::int64_t pendingLines_ = 0;
  std::int64_t lineNumber_ = 1;
  RunResult result_;
};

RunResult Run::Go() {
  if (IsSet(settings_.WriteLog) && IsSpecialFile(state_.DocumentPath)) {
    result_.logFailed = true;
    port_.Message(NotAFileMessage(state_.DocumentPath));
  } else if (IsSet(settings_.WriteLog) && NamesTheDocument(LogPathFor(settings_.DocumentDir, state_.DocumentPath),
                                                   state_.DocumentPath)) {
    // A document named like its own log (ADDR.LOG) would be overwritten by it on disk, and the
    // viewer's "ログ削除" would then delete it: no log, and LogPath stays as it was.
    const std::u16string path = LogPathFor(settings_.DocumentDir, state_.DocumentPath);
    result_.logFailed = true;
    port_.Message(SameFileMessage(path));
  } else if (IsSet(settings_.WriteLog)) {
    const std::u16string path = LogPathFor(settings_.DocumentDir, state_.DocumentPath);
    state_.LogPath = path;
    const std::tm when = options_.logTime ? *options_.logTime : LocalNow();
    if (!log_.Open(path, state_.DocumentPath, options_.logEncoding, when)) {
      // The log is a convenience: the conversion goes on without it, and the user hears of it once.
      result_.logFailed = true;
      port_.Message(LogFailureMessage(path, log_.Reason()));
    }
  }
  document_.SetText(u"");
  document_.SetSelText(state_.TextBefore);

  const std::u16string_view source = state_.SourceText;
  std::size_t lineStart = 0;
  while (true) {
    const std::size_t crlf = source.find(kCRLF, lineStart);
    const bool last = crlf == std::u16string_view::npos;
    const std::size_t lineEnd = last ? source.size() : crlf;
    const std::u16string_view text = source.substr(lineStart, lineEnd - lineStart);
    line_.SetText(text);
    port_.ShowLine(lineNumber_, line_, false);

    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t end =
        (settings_.CheckEnd < 0 || length < settings_.CheckEnd) ? length : settings_.CheckEnd;
    const std::int64_t first = std::max<std::int64_t>(settings_.CheckStart, 1) - 1;
    for (std::int64_t i = first; i < end; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (i != first && !boundaries_.Contains(text[at - 1])) continue;
      if (IsTrimSpace(text[at])) continue;
      line_.SetSelStart(i);
      line_.SetSelLength(30);
      line_.SetSelLength(0);
      MatchOutcome outcome = MatchOutcome::NoMatch;
      RefineOutcome refined;
      const std::u16string_view window = text.substr(at, lookupWindow_);
      const bool found = IsSet(settings_.RefineLookup)
                             ? LookupAddressRefined(index_, window, port_, current_, &refined)
                             : LookupAddress(index_, window, port_, current_);
      if (found) outcome = HandleMatch(text, i, refined.matchedChars);
      if (outcome == MatchOutcome::Converted) break;
      if (outcome == MatchOutcome::Aborted || state_.AbortRequested) {
        // This line is not finished: it goes back unconverted with the rest.
        Finish(false, source.substr(lineStart));
        return result_;
      }
    }

    AddFinishedLine(last ? std::u16string_view() : kCRLF);
    ++result_.lines;
    ++lineNumber_;
    port_.ProcessEvents();
    const std::u16string_view rest = last ? std::u16string_view() : source.substr(crlf + kCRLF.size());
    if (last || state_.AbortRequested) {
      Finish(!state_.AbortRequested, rest);
      return result_;
    }
    lineStart = crlf + kCRLF.size();
  }
}

MatchOutcome Run::HandleMatch(std::u16string_view text, std::int64_t i, std::size_t matchedChars) {
  const std::u16string code = FormatPostalCode(current_, settings_);
  // Where the address was read in another form than the dictionary's (大字 left out, other
  // numerals, a street description), the lookup says how much of the line it took.
  const std::int64_t length = matchedChars > 0 ? static_cast<std::int64_t>(matchedChars)
                                               : MatchLength(text, i, current_.Address, settings_.BoundaryChars);
  // Not a character of the address in the line: nothing to mark or insert for this match.
  if (length < 1) return MatchOutcome::NoMatch;
  const std::u16string_view matched = text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length));
  line_.SetSelStart(i);
  line_.SetSelLength(length);

  bool convert = true;
  if (IsSet(settings_.ConfirmEach)) {
    Flush();
    port_.ShowLine(lineNumber_, line_, true);
    const Decision decision = port_.WaitForDecision();
    if (state_.AbortRequested) return MatchOutcome::Aborted;
    convert = decision == Decision::Convert;
    line_.SetSelStart(i);
    line_.SetSelLength(length);
    if (!convert) log_.Skipped(lineNumber_, matched, code);
    CheckLog();
  }
  line_.SetSelColor(convert ? kBrightBlue : kBrightRed);
  line_.SetSelStart(i);
  if (!convert) return MatchOutcome::Skipped;

  std::int64_t insertAt = i;
  if (!IsSet(settings_.InsertBeforeAddress)) {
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
  if (IsSet(settings_.ReplaceExisting)) {
    removed = RemoveExistingCode(text, boundaries_, line_, insertAt, current_, settings_, port_);
  }
  line_.SetSelStart(insertAt);
  line_.SetSelText(code);
  line_.SetSelStart(insertAt);
  line_.SetSelLength(static_cast<std::int64_t>(code.size()));
  line_.SetSelColor(kBrightMagenta);
  state_.Modified = true;
  ++result_.converted;
  log_.Converted(lineNumber_, matched, code, removed);
  CheckLog();
  port_.ShowLine(lineNumber_, line_, false);
  return MatchOutcome::Converted;
}

void Run::AddFinishedLine(std::u16string_view lineEnd) {
  const auto offset = static_cast<std::int64_t>(pending_.text.size());
  line_.SetSelStart(0);
  line_.SetSelLength(line_.TextLength());
  RichFragment fragment = line_.SelRTF();
  pending_.text += fragment.text;
  for (ColorRun run : fragment.runs) {
    run.start += offset;
    pending_.runs.push_back(run);
  }
  pending_.text += lineEnd;
  if (++pendingLines_ >= options_.batchLines) Flush();
}

void Run::Flush() {
  if (pending_.text.empty()) return;
  document_.SetSelRTF(pending_);
  pending_.text.clear();
  pending_.runs.clear();
  pendingLines_ = 0;
}

void Run::Finish(bool completed, std::u16string_view rest) {
  Flush();
  document_.SetSelLength(0);
  const std::int64_t l0 = document_.TextLength();
  if (!completed) {
    // The message comes first, then the text that was not converted.
    port_.Message(kConversionAborted);
    std::u16string remainder(rest);
    remainder += state_.TextAfter;
    document_.SetSelStart(l0);
    document_.SetSelText(remainder);
  } else {
    document_.SetSelStart(l0);
    document_.SetSelText(state_.TextAfter);
  }
  document_.SetSelStart(std::max<std::int64_t>(l0 - 1, 0));
  document_.Refresh();
  document_.SetSelStart(l0);
  if (completed) port_.Message(kConversionDone);
  result_.completed = completed;
  log_.End(completed);
  CheckLog();
}

void Run::CheckLog() {
  if (!log_.Failed() || logFailureShown_) return;
  // Once, however many records are lost after it; the conversion itself goes on.
  logFailureShown_ = true;
  result_.logFailed = true;
  result_.logIncomplete = true;
  port_.Message(LogWriteFailureMessage(state_.LogPath, log_.Reason()));
}

}  // namespace

RunResult RunConversion(const Settings& settings, AppState& state, const AddressIndex& index,
                        RichText& document, ConversionPort& port, const RunOptions& options) {
  Run run(settings, state, index, document, port, options);
  return run.Go();
}

}  // namespace kirimo
