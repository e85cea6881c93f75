// Address lookups per second on Japan Post's full dictionary, one core, over the fields of a
// realistic address list (name, reading, address with or without prefecture, phone, date,
// amount): most looked-up texts are not addresses. Each field is looked up with the rest of its
// line, as the conversion does from every position after a boundary character. The last rows
// take the same texts apart: those in which the plain lookup finds an address, and the others.
// Run: build-<dir>/bench/lookup/lookup_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "full_dictionary.h"
#include "list_fields.h"
#include "lookup/normalize.h"
#include "lookup/refine.h"

namespace kirimo {
namespace {

enum class Way { Fast, PlainWalk, Refined };
// The whole list, or apart: the texts where the plain lookup finds an address, and the others
// (most of them), whose costs differ by an order of magnitude.
enum class Part { All, Addresses, Others };

void BM_Lookup(benchmark::State& state, Way way, Part part = Part::All) {
  test::FullDictionary& d = test::FullDictionary::Get();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  static const std::vector<std::u16string> all = ListFields(d.index, 20000);
  std::vector<std::u16string> fields;
  for (const std::u16string& f : all) {
    if (part == Part::All || (part == Part::Addresses) == LookupAddress(d.index, f).Found()) fields.push_back(f);
  }

  // What the lookups find and how far their walks go, measured apart from the timing.
  double visited = 0, found = 0, offered = 0;
  for (const std::u16string& f : fields) {
    LookupStats stats;
    found += LookupAddress(d.index, f, &stats).Found();
    visited += stats.visited;
    offered += stats.candidates >= 2;
  }

  std::size_t lookups = 0;
  for (auto _ : state) {
    for (const std::u16string& f : fields) {
      const LookupAnswer answer = way == Way::PlainWalk ? LookupAddressByWalk(d.index, f)
                                  : way == Way::Refined ? LookupAddressRefined(d.index, f)
                                                        : LookupAddress(d.index, f);
      benchmark::DoNotOptimize(answer.entries.data());
    }
    lookups += fields.size();
  }
  const double n = static_cast<double>(fields.size());
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
  state.counters["visited_mean"] = visited / n;
  state.counters["found_%"] = 100 * found / n;
  state.counters["choices_%"] = 100 * offered / n;
  state.counters["fields"] = n;
}

BENCHMARK_CAPTURE(BM_Lookup, fast, Way::Fast)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Lookup, plain_walk, Way::PlainWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Lookup, refined, Way::Refined)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Lookup, addresses_plain, Way::Fast, Part::Addresses)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Lookup, addresses_refined, Way::Refined, Part::Addresses)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Lookup, others_plain, Way::Fast, Part::Others)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Lookup, others_refined, Way::Refined, Part::Others)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace kirimo

BENCHMARK_MAIN();
