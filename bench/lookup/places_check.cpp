// The reader's tables of a dictionary: read in place from its prepared index, and made in memory
// from its address order, compared entry for entry; with what each way costs.
// Run: build/bench/lookup/places_check [DICTIONARY_DIR] (default: the dictionary beside the
// programs, build/app). Exits 1 when the dictionary has no tables in its prepared index or
// they differ from the ones made in memory.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "dictionary/dictionary.h"
#include "lookup/lookup.h"
#include "lookup/places.h"
#include "places_compare.h"
#include "text/text.h"

int main(int argc, char** argv) {
  using namespace kirimo;
  using Clock = std::chrono::steady_clock;
  const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(KIRIMO_APP_DIR);
  Dictionary dictionary;
  AddressIndex index;
  const LookupOpening opened = OpenForLookup(FromPath(dir) + u"/", dictionary, index, false);
  if (opened.status != LookupReady::Ready) {
    std::cerr << "no dictionary to read in " << dir << (opened.error.empty() ? "" : ": " + ToUtf8(opened.error)) << "\n";
    return 1;
  }
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  const auto readAt = Clock::now();
  const reading::Places read(index);
  const auto readTime = Clock::now() - readAt;
  const auto makeAt = Clock::now();
  const reading::Places made(index, reading::Places::MadeHere{});
  const auto makeTime = Clock::now() - makeAt;
  // Every municipality's towns and the country's, as the prepared index keeps them.
  const auto allAt = Clock::now();
  const std::size_t tableBytes = made.Tables().size();
  const auto allTime = Clock::now() - allAt;

  std::printf("records %zu, municipalities %zu, names %zu, towns of the country %zu, tables %zu bytes\n", index.size(),
              made.Areas().size(), made.Names().size(), made.AllTowns().size(), tableBytes);
  std::printf("read in place: %s, %.2f ms (checked)\n", read.Prepared() ? "yes" : "no (made in memory)", ms(readTime));
  std::printf("made in memory: %.2f ms at first use, %.2f ms more for every municipality's towns\n", ms(makeTime), ms(allTime));
  if (!read.Prepared()) return 1;
  const std::string difference = test::PlacesDifference(read, made);
  std::printf("compared: %s\n", difference.empty() ? "the same" : ("differ, " + difference).c_str());
  return difference.empty() ? 0 : 1;
}
