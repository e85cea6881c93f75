#pragma once
// A small dictionary and a conversion driven as the window drives it, for the conversion tests.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "conversion/conversion_run.h"
#include "conversion/document_conversion.h"
#include "fake_ports.h"
#include "recording_questions.h"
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
    e.entry.code7 = p.code7;
    e.entry.code5 = p.code5;
    e.entry.prefCode = p.pref;
    e.entry.address = p.address.empty() ? p.key : p.address;
    e.entry.matchKey = e.key;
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
  Settings s = kirimo::DefaultSettings(ProgramPaths{}, 0, 0);
  s.writeLog = false;  // the log has tests of its own
  return s;
}

// A conversion of the part `source` of a document, driven as the window drives it: a few lines
// a step, the log beside the document, the result put back as one edit.
struct DocumentRun {
  std::u16string before, source, after;
  std::u16string documentPath;
  DocumentEncoding logEncoding = DocumentEncoding::Cp932;
  std::optional<std::tm> logTime;
  int abortAfterLine = -1;  // the abort button, pressed between steps after this line
};

struct DocumentRunResult {
  ConversionResult result;
  LogStart log;
  TextRange placed;  // where the converted lines stand in the document
};

// Every message of the run (the questions' and the closing ones) lands in `questions.told`.
inline DocumentRunResult RunInDocument(const Settings& settings, const AddressIndex& index, RichTextModel& doc,
                                       RecordingQuestions& questions, CancellationToken& cancel,
                                       const DocumentRun& run) {
  doc.SetText(run.before + run.source + run.after);
  FakeMessages port;
  port.onMessage = [&](const AskedMessage& asked) { questions.told.push_back(asked.text); };
  DocumentConversion conversion(settings, run.documentPath, run.logEncoding, port, run.logTime);
  TextConversion steps(run.source, settings, index, questions, cancel);
  int line = 0;
  if (steps.Advance([&] {
        if (++line == run.abortAfterLine) cancel.Cancel();
        return true;
      }) == TextConversion::State::AwaitingDecision) {
    steps.Abandon();
  }
  DocumentRunResult out;
  out.result = steps.TakeResult();
  out.log = conversion.Log();
  const auto from = static_cast<std::int64_t>(run.before.size());
  out.placed = conversion.Finish(doc, from, from + static_cast<std::int64_t>(run.source.size()), out.result);
  return out;
}

// Colour runs of a model as (start, length, colour) over the whole text.
inline std::vector<ColorRun> Runs(RichTextModel& doc) {
  return doc.FragmentIn({0, doc.TextLength()}).runs;
}

}  // namespace kirimo::testing
