#pragma once
// A ConversionQuestions that answers from a script and records what it was asked: the one
// stand-in for the user of a conversion in the tests and benchmarks.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/conversion_run.h"

namespace kirimo::testing {

class RecordingQuestions : public ConversionQuestions {
 public:
  // Scripted decisions. kAbort cancels `cancel` (when given) and answers 変換しない; kLater
  // leaves the answer to LineConversion::Decide. An empty script converts, or aborts when
  // `abortWhenUnscripted` is set.
  static constexpr int kConvert = 0, kSkip = 1, kAbort = 2, kLater = 3;

  explicit RecordingQuestions(CancellationToken* cancel = nullptr) : cancel_(cancel) {}

  std::optional<Decision> Confirm(const LineInQuestion& at) override {
    ++waits;
    askedLines.push_back(at.number);
    shownSelections.push_back(at.line.TextIn(at.range));
    int d = abortWhenUnscripted ? kAbort : kConvert;
    if (!decisions.empty()) {
      d = decisions.front();
      decisions.pop_front();
    }
    if (d == kLater) return std::nullopt;
    if (d == kAbort) {
      if (cancel_) cancel_->Cancel();
      return Decision::Skip;
    }
    return d == kConvert ? Decision::Convert : Decision::Skip;
  }

  CandidateAnswer ChooseCandidate(const LineInQuestion& at, const std::vector<AddressEntry>& candidates,
                                  int visitedCount, std::u16string_view) override {
    ++choices;
    candidateLines.push_back(at.line.Text());
    candidateLineNumbers.push_back(at.number);
    if (answer) return answer(candidates, visitedCount);
    if (choose) return {choose(candidates, visitedCount)};
    return {};
  }

  bool IsPostalCode(const LineInQuestion& at) override {
    told.emplace_back(kIsThisAPostalCode);
    questionSelections.push_back(at.line.TextIn(at.range));
    if (codeAnswers.empty()) return true;
    const bool yes = codeAnswers.front();
    codeAnswers.pop_front();
    return yes;
  }

  ExistingAnswer ExistingCode(const LineInQuestion& at, std::u16string_view written, std::u16string_view found,
                              std::u16string_view address) override {
    existingAsked.push_back({at.number, std::u16string(written), std::u16string(found), std::u16string(address),
                             at.line.TextIn(at.range)});
    if (existingAnswers.empty()) return ExistingAnswer::Keep;
    const ExistingAnswer a = existingAnswers.front();
    existingAnswers.pop_front();
    return a;
  }

  void Tell(const LineInQuestion& at, std::u16string_view message) override {
    told.emplace_back(message);
    toldLines.push_back(at.number);
  }

  // The script.
  std::deque<int> decisions;
  bool abortWhenUnscripted = true;
  std::deque<bool> codeAnswers;  // IsPostalCode; yes when empty
  std::deque<ExistingAnswer> existingAnswers;  // ExistingCode; Keep when empty
  std::function<std::optional<int>(const std::vector<AddressEntry>&, int)> choose;  // none when empty
  std::function<CandidateAnswer(const std::vector<AddressEntry>&, int)> answer;     // before `choose`

  // What was asked.
  std::vector<std::u16string> told;                // messages and code questions, in order
  std::vector<std::int64_t> toldLines;             // the line of each message
  std::vector<std::u16string> questionSelections;  // the selection at each code question
  std::vector<std::int64_t> askedLines;            // line numbers of the decisions asked
  std::vector<std::u16string> shownSelections;     // the address selected at each decision
  std::vector<std::u16string> candidateLines;      // the line at each choice
  std::vector<std::int64_t> candidateLineNumbers;  // its number
  struct ExistingAsked {
    std::int64_t line;
    std::u16string written, found, address, selected;
  };
  std::vector<ExistingAsked> existingAsked;  // each question about a code the line held
  int waits = 0;
  int choices = 0;

 private:
  CancellationToken* cancel_;
};

}  // namespace kirimo::testing
