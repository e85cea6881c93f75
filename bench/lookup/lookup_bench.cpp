// Address lookups per second on Japan Post's full dictionary, one core, over the fields of a
// realistic address list (name, reading, address with or without prefecture, phone, date,
// amount): most looked-up texts are not addresses. Each field is looked up with the rest of its
// line, as the conversion does from every position after a boundary character.
// Run: build-<dir>/bench/lookup/lookup_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "full_dictionary.h"
#include "lookup/normalize.h"

namespace kirimo {
namespace {

// Answers every choice with the first candidate, as a user pressing Enter would.
class EnterPort : public test::QuietPort {
 public:
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>&, int,
                                     std::u16string_view) override {
    return 0;
  }
};

std::u16string Digits(std::mt19937& rng, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + rng() % 10);
  return s;
}

// The looked-up texts of a list of `lines` lines.
std::vector<std::u16string> ListFields(const AddressIndex& index, std::size_t lines) {
  std::mt19937 rng(4242);
  const std::u16string family[] = {u"山田", u"佐藤", u"鈴木", u"高橋", u"田中", u"伊藤", u"渡辺", u"中村",
                                   u"小林", u"加藤", u"吉田", u"山本", u"松本", u"井上", u"木村", u"林"};
  const std::u16string given[] = {u"太郎", u"花子", u"一郎", u"美咲", u"健", u"陽子", u"翔", u"さくら"};
  const std::u16string reading[] = {u"ﾔﾏﾀﾞ ﾀﾛｳ", u"ｻﾄｳ ﾊﾅｺ", u"スズキ イチロウ", u"たなか けん"};
  const std::u16string buildings[] = {u"", u"", u" ハイツ青葉201", u" コーポ中村3F", u"号"};

  std::vector<std::u16string> fields;
  for (std::size_t n = 0; n < lines; ++n) {
    const AddressEntry& e = index[rng() % index.size()].entry;
    std::u16string address = (rng() % 2) ? std::u16string(PrefectureName(e.PrefCode)) + e.Address : e.Address;
    address += Digits(rng, 1) + u"-" + Digits(rng, 1 + rng() % 2) + u"-" + Digits(rng, 1 + rng() % 2);
    address += buildings[rng() % std::size(buildings)];

    const std::u16string line = family[rng() % std::size(family)] + u" " + given[rng() % std::size(given)] +
                                u"," + reading[rng() % std::size(reading)] + u"," + address + u"," + u"0" +
                                Digits(rng, 2) + u"-" + Digits(rng, 4) + u"-" + Digits(rng, 4) + u"," +
                                u"20" + Digits(rng, 2) + u"/" + Digits(rng, 2) + u"/" + Digits(rng, 2) +
                                u"," + Digits(rng, 1 + rng() % 5);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i == 0 || line[i - 1] == u',' || line[i - 1] == u' ') fields.push_back(line.substr(i));
    }
  }
  return fields;
}

void BM_Lookup(benchmark::State& state, bool plainWalk) {
  test::FullDictionary& d = test::FullDictionary::Get();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  static const std::vector<std::u16string> fields = ListFields(d.index, 20000);
  EnterPort port;
  AddressEntry current;

  // What the lookups find and how far their walks go, measured apart from the timing.
  double visited = 0, found = 0, offered = 0;
  for (const std::u16string& f : fields) {
    LookupStats stats;
    found += LookupAddress(d.index, f, port, current, &stats);
    visited += stats.visited;
    offered += stats.candidates >= 2;
  }

  std::size_t lookups = 0;
  for (auto _ : state) {
    for (const std::u16string& f : fields) {
      const bool ok = plainWalk ? LookupAddressByWalk(d.index, f, port, current)
                                : LookupAddress(d.index, f, port, current);
      benchmark::DoNotOptimize(ok);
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

BENCHMARK_CAPTURE(BM_Lookup, fast, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Lookup, plain_walk, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kirimo

BENCHMARK_MAIN();
