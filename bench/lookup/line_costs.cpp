// What each line of a list costs the refined lookup: the spread of the times per line, the
// share of the whole taken by the dearest lines and by those with a long list of candidates,
// and the dearest lines themselves. Tells whether a list's time is spread over its lines or
// held by a few.
// Run: build/bench/lookup/line_costs DICTIONARY_DIR LIST.txt [--plain]
// (LIST.txt: UTF-8, one address a line, as kirimo-cli lookup reads it)
// Each line is timed in the thread's processor time, so that a machine busy with other work
// does not charge its waits to the lines it happened to interrupt.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "list_fields.h"
#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kirimo;
  using Clock = std::chrono::steady_clock;
  if (argc < 3) {
    std::fprintf(stderr, "usage: line_costs DICTIONARY_DIR LIST.txt [--plain]\n");
    return 2;
  }
  const bool plain = argc > 3 && std::string(argv[3]) == "--plain";
  std::u16string dir = FromUtf8(argv[1]);
  if (dir.empty() || dir.back() != u'/') dir += u'/';
  Dictionary dictionary;
  AddressIndex index;
  const auto loadStart = Clock::now();
  const LookupOpening opened = OpenForLookup(dir, dictionary, index, false);
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
  if (opened.status != LookupReady::Ready) {
    std::fprintf(stderr, "no usable dictionary in %s %s\n", argv[1], ToUtf8(opened.error).c_str());
    return 1;
  }
  const std::vector<std::u16string> lines = FileLines(argv[2]);

  struct Cost {
    double seconds;
    std::size_t line;
    std::size_t candidates;
  };
  std::vector<Cost> costs;
  costs.reserve(lines.size());
  // The first lookup reads (or, without the prepared index, makes) the index's places: timed
  // apart from the lines.
  const auto warmStart = Clock::now();
  if (!plain) LookupAddressRefined(index, u"東京都千代田区丸の内");
  const double warmSeconds = std::chrono::duration<double>(Clock::now() - warmStart).count();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double start = ThreadSeconds();
    const LookupAnswer answer = plain ? LookupAddress(index, lines[i]) : LookupAddressRefined(index, lines[i]);
    const double seconds = ThreadSeconds() - start;
    costs.push_back({seconds, i, answer.entries.size()});
  }
  double total = 0;
  for (const Cost& c : costs) total += c.seconds;
  std::vector<Cost> sorted = costs;
  std::sort(sorted.begin(), sorted.end(), [](const Cost& a, const Cost& b) { return a.seconds < b.seconds; });
  auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))].seconds; };
  auto shareOfTop = [&](double fraction) {
    const auto count = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += sorted[sorted.size() - 1 - i].seconds;
    return total > 0 ? sum / total : 0.0;
  };
  std::printf("dictionary load %.1f ms, first lookup (places) %.1f ms\n", loadSeconds * 1e3, warmSeconds * 1e3);
  std::printf("%zu lines, %.3f s of processor time, %.0f lines/s (%s lookup)\n", costs.size(), total,
              total > 0 ? static_cast<double>(costs.size()) / total : 0.0, plain ? "plain" : "refined");
  std::printf("per line: median %.2f us, p90 %.2f us, p99 %.2f us, p99.9 %.2f us, max %.2f us\n", at(0.5) * 1e6,
              at(0.9) * 1e6, at(0.99) * 1e6, at(0.999) * 1e6, sorted.empty() ? 0.0 : sorted.back().seconds * 1e6);
  std::printf("share of the time: dearest 1%% of lines %.1f%%, dearest 10%% %.1f%%\n", 100 * shareOfTop(0.01),
              100 * shareOfTop(0.1));
  struct Bucket {
    const char* what;
    std::size_t from, to;
  };
  for (const Bucket& b : {Bucket{"no candidate", 0, 0}, Bucket{"one", 1, 1}, Bucket{"2-9", 2, 9},
                          Bucket{"10-199", 10, 199}, Bucket{"200 (cut)", 200, 1000000}}) {
    std::size_t count = 0;
    double sum = 0;
    for (const Cost& c : costs) {
      if (c.candidates < b.from || c.candidates > b.to) continue;
      ++count;
      sum += c.seconds;
    }
    std::printf("  %-12s %7zu lines, %5.1f%% of the time, %.2f us a line\n", b.what, count,
                total > 0 ? 100 * sum / total : 0.0, count ? sum / static_cast<double>(count) * 1e6 : 0.0);
  }
  std::printf("dearest lines:\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(10, sorted.size()); ++i) {
    const Cost& c = sorted[sorted.size() - 1 - i];
    std::printf("  %8.1f us  %3zu candidates  line %zu  %s\n", c.seconds * 1e6, c.candidates, c.line + 1,
                ToUtf8(lines[c.line]).c_str());
  }
  return 0;
}
