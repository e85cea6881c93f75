// One long line made of the input repeated, converted with every match taken: the time the run
// takes must stay proportional to the line's length. A scan that copied the rest of the line
// at every position where an address may begin would take minutes here; the bound gives a
// linear run (even under the sanitizers) a wide margin.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings.h"
#include "conversion/conversion_run.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "text/text.h"

namespace {

using namespace kirimo;

// Every match taken, the first of several candidates, no existing code replaced by a question.
class TakeEverything : public ConversionQuestions {
 public:
  std::optional<Decision> Confirm(const LineInQuestion&) override { return Decision::Convert; }
  CandidateAnswer ChooseCandidate(const LineInQuestion&, const std::vector<AddressEntry>&, int,
                                  std::u16string_view) override {
    return {0};
  }
  bool IsPostalCode(const LineInQuestion&) override { return false; }
  void Tell(const LineInQuestion&, std::u16string_view) override {}
};

IndexedEntry Entry(std::int32_t code7, std::int16_t pref, std::u16string_view written) {
  IndexedEntry r;
  r.key = NormalizeForLookup(written);
  r.entry.code7 = code7;
  r.entry.code5 = code7 / 100;
  r.entry.prefCode = pref;
  r.entry.address = std::u16string(written);
  r.entry.matchKey = r.key;
  return r;
}

const AddressIndex& Index() {
  static const AddressIndex index = [] {
    std::vector<IndexedEntry> records = {
        Entry(1000000, 13, u"千代田区"), Entry(1000005, 13, u"千代田区丸の内"), Entry(1830000, 13, u"府中市"),
        Entry(7260000, 34, u"府中市"),   Entry(3320000, 11, u"川口市"),         Entry(3330866, 11, u"川口市芝中田"),
    };
    std::stable_sort(records.begin(), records.end(),
                     [](const IndexedEntry& a, const IndexedEntry& b) { return CompareKeys(a.key, b.key) < 0; });
    return AddressIndex(std::move(records));
  }();
  return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The piece that repeats: the input as UTF-8 (what does not decode becomes U+FFFD), without
  // line breaks, so that the whole document is one line.
  std::u16string piece = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::erase_if(piece, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  if (piece.empty()) return 0;
  constexpr std::size_t kLineLength = 1 << 18;
  std::u16string line;
  line.reserve(kLineLength + piece.size());
  while (line.size() < kLineLength) line += piece;

  Settings settings;
  settings.boundaryChars = u"\"'(,)";
  settings.checkStart = 1;
  settings.checkEnd = -1;
  settings.confirmEach = false;
  settings.writeLog = false;
  settings.replaceExisting = (data[0] & 1) != 0;
  settings.insertBeforeAddress = (data[0] & 2) != 0;
  settings.codeHeader = u"〒";
  settings.hyphenAfterThird = true;
  settings.sevenDigitCode = true;
  TakeEverything questions;
  const CancellationToken never;
  const auto started = std::chrono::steady_clock::now();
  ConvertText(line, settings, Index(), questions, never);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (seconds > 5.0) {
    std::fprintf(stderr, "one line of %zu characters took %.1f s\n", kLineLength, seconds);
    std::abort();
  }
  return 0;
}
