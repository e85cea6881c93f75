#pragma once
// A small dictionary and a scripted conversion dialog for the conversion tests.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "conversion/conversion_run.h"
#include "document/rich_text_model.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"

namespace kirimo::testing {

struct Place {
  std::int32_t code7;
  std::int32_t code5;
  std::int16_t pref;
  std::u16string key;      // as written in documents; folded for the index
  std::u16string address;  // what the run searches for in the line; the key when empty
};

inline AddressIndex MakeIndex(const std::vector<Place>& places) {
  std::vector<IndexedEntry> records;
  for (const Place& p : places) {
    IndexedEntry e;
    e.key = NormalizeForLookup(p.key);
    e.entry.Code7 = p.code7;
    e.entry.Code5 = p.code5;
    e.entry.PrefCode = p.pref;
    e.entry.Address = p.address.empty() ? p.key : p.address;
    e.entry.MatchKey = e.key;
    records.push_back(std::move(e));
  }
  std::stable_sort(records.begin(), records.end(), [](const IndexedEntry& a, const IndexedEntry& b) {
    return CompareKeys(a.key, b.key) < 0;
  });
  return AddressIndex(std::move(records));
}

// 千代田区丸の内 has a 3-digit old code, 川口市芝中田 a 5-digit one, 札幌市中央区北一条西 a
// code with a leading zero. 大手町 is listed under a longer address than documents write, and
// 霞が関 under an address no document holds.
inline AddressIndex SmallIndex() {
  return MakeIndex({
      {1000000, 10000, 13, u"千代田区", u""},
      {1000005, 10000, 13, u"千代田区丸の内", u""},
      {1000004, 10000, 13, u"千代田区大手町", u"千代田区大手町一丁目"},
      {1000013, 10000, 13, u"千代田区霞が関", u"永田町"},
      {3320000, 33200, 11, u"川口市", u""},
      {3330866, 33308, 11, u"川口市芝中田", u""},
      {600000, 6000, 1, u"札幌市中央区", u""},
      {600001, 6001, 1, u"札幌市中央区北一条西", u""},
  });
}

// The settings a first start gives, with the choices the tests vary.
inline Settings DefaultSettings() {
  Settings s = kirimo::DefaultSettings(AppState{}, 0, 0);
  s.WriteLog = 0;  // the log has tests of its own
  return s;
}

// Answers with a script and records what the run showed and asked.
class ScriptedConversionPort : public ConversionPort {
 public:
  explicit ScriptedConversionPort(AppState& state) : state_(state) {}

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int defaultButton, MsgIcon,
                    std::u16string_view) override {
    messages.emplace_back(text);
    defaultButtons.push_back(defaultButton);
    if (buttons == MsgButtons::YesNo) {
      questionSelections.push_back(line_ ? line_->SelText() : u"");
      if (!answers.empty()) {
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
      }
      return MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view) override {}
  void ProcessEvents() override {
    ++yields;
    if (onYield) onYield(yields);
  }
  void ShowLine(std::int64_t lineNumber, const RichTextModel& line, bool now) override {
    line_ = &line;
    shownLine = line.SelText();
    if (now) askedLines.push_back(lineNumber);
    lastLineNumber = lineNumber;
  }
  Decision WaitForDecision() override {
    ++waits;
    if (decisions.empty() || decisions.front() == kAbort) {
      if (!decisions.empty()) decisions.pop_front();
      state_.AbortRequested = true;
      return Decision::Skip;
    }
    const int d = decisions.front();
    decisions.pop_front();
    return d == kConvert ? Decision::Convert : Decision::Skip;
  }

  static constexpr int kConvert = 0, kSkip = 1, kAbort = 2;
  std::deque<int> decisions;
  std::deque<MsgAnswer> answers;
  std::function<void(int)> onYield;  // called with the number of yields so far

  std::vector<std::u16string> messages;
  std::vector<int> defaultButtons;
  std::vector<std::u16string> questionSelections;  // the line control's selection at each question
  std::vector<std::int64_t> askedLines;            // line numbers shown for a decision
  std::u16string shownLine;
  std::int64_t lastLineNumber = 0;
  int waits = 0;
  int yields = 0;

 private:
  AppState& state_;
  const RichText* line_ = nullptr;  // the run's line control, alive for the whole run
};

// Colour runs of a model as (start, length, colour) over the whole text.
inline std::vector<ColorRun> Runs(RichTextModel& doc) {
  doc.SetSelStart(0);
  doc.SetSelLength(doc.TextLength());
  return doc.SelRTF().runs;
}

}  // namespace kirimo::testing
