// The dictionary builder and the index build on Japan Post's full data, each with its time.
// Run: build-<dir>/bench/dictionary/dictionary_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "dictionary/source_file.h"
#include "text/text.h"

namespace kirimo {
namespace {

// KIRIMO_SHARED_DATA is a path fixed at build time, and each benchmark skips itself with an error
// when the zip is not there.
std::filesystem::path Source() { return std::filesystem::path(KIRIMO_SHARED_DATA) / "ken_all.zip"; }

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kirimo-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so path names the directory it created.
    path = ::mkdtemp(pattern.data());
  }
  // Removes the whole tree, including everything a benchmark wrote into it.
  ~Scratch() { std::filesystem::remove_all(path); }
  // The trailing slash is added because the dictionary functions take a directory as a prefix
  // ending in '/'.
  std::u16string Dir() const { return FromPath(path) + u"/"; }
  std::filesystem::path path;
};

// What `kirimo-cli build-dictionary ken_all.zip` does: unzip, parse, write, scramble, rename.
void BM_BuildDictionary(benchmark::State& state) {
  if (!std::filesystem::exists(Source())) {
    state.SkipWithError("Japan Post's ken_all.zip is not in ../shared/data");
    return;
  }
  UnwatchedProgress port;
  long entries = 0;
  std::unique_ptr<Scratch> out;
  for (auto _ : state) {
    state.PauseTiming();
    // Made while timing is paused. Assigning destroys the previous iteration's Scratch, so its
    // removal is also left out of the time.
    out = std::make_unique<Scratch>();
    state.ResumeTiming();
    SourceBytes src = ReadSourceFile(Source().string());
    KenAllResult parsed = ParseKenAll(src.bytes);
    // state.range(0) is the Arg value: 1 also writes the index, 0 does not.
    std::u16string failure = WriteStoredDictionary(parsed.entries, out->Dir(), state.range(0) != 0, port);
    if (!failure.empty()) state.SkipWithError(ToUtf8(failure).c_str());
    // Only the last iteration's count is reported.
    entries = parsed.stats.entriesWritten;
  }
  state.counters["entries"] = static_cast<double>(entries);
}
// Registered twice, with index=0 and index=1, three iterations each, reported in milliseconds.
BENCHMARK(BM_BuildDictionary)->Arg(0)->Arg(1)->ArgName("index")->Unit(benchmark::kMillisecond)->Iterations(3);

// The first-start index build alone (both indexes and the folding of every key, one transaction).
void BM_BuildIndexes(benchmark::State& state) {
  if (!std::filesystem::exists(Source())) {
    state.SkipWithError("Japan Post's ken_all.zip is not in ../shared/data");
    return;
  }
  Scratch made;
  UnwatchedProgress port;
  KenAllResult parsed = ParseKenAll(ReadSourceFile(Source().string()).bytes);
  // The source is written once, outside the loop, without the index, so the indexes are left for
  // BuildIndexes to make.
  WriteStoredDictionary(parsed.entries, made.Dir(), false, port);
  const auto stored = made.path / "YUBINDIC.DAT";
  ScrambleHeader(stored);  // back to the plain database
  int corrections = 0;
  std::unique_ptr<Scratch> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = std::make_unique<Scratch>();
    // Each iteration copies into a fresh directory, so BuildIndexes always starts from the
    // unindexed file, never from one the previous iteration indexed.
    std::filesystem::copy_file(stored, work->path / "YUBINDIC.MDB");
    Dictionary dictionary;
    dictionary.OpenDictionary(work->Dir(), true);
    state.ResumeTiming();
    // Only BuildIndexes is timed. Its return value is reported as the "rewritten" counter.
    corrections = BuildIndexes(dictionary, port);
    dictionary.CloseDictionary();
  }
  state.counters["rewritten"] = corrections;
}
BENCHMARK(BM_BuildIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the address order into memory, as the lookup does once after opening.
void BM_ReadAllInAddressOrder(benchmark::State& state) {
  if (!std::filesystem::exists(Source())) {
    state.SkipWithError("Japan Post's ken_all.zip is not in ../shared/data");
    return;
  }
  Scratch made;
  UnwatchedProgress port;
  KenAllResult parsed = ParseKenAll(ReadSourceFile(Source().string()).bytes);
  // Written with its index, unscrambled, renamed and opened once before the loop, so only
  // ReadAllInAddressOrder is timed.
  WriteStoredDictionary(parsed.entries, made.Dir(), true, port);
  ScrambleHeader(made.path / "YUBINDIC.DAT");
  std::filesystem::rename(made.path / "YUBINDIC.DAT", made.path / "YUBINDIC.MDB");
  Dictionary dictionary;
  dictionary.OpenDictionary(made.Dir(), false);
  std::size_t n = 0;
  for (auto _ : state) n = dictionary.ReadAllInAddressOrder().size();
  state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadAllInAddressOrder)->Unit(benchmark::kMillisecond)->Iterations(5);


}  // namespace
}  // namespace kirimo

// Supplies main, which parses the benchmark flags and runs the three benchmarks registered above.
BENCHMARK_MAIN();
