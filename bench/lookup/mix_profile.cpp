// The refined lookup over the benchmark's realistic list on a dictionary already made, with
// nothing else in the process worth counting: a change to the lookup's hot path is judged by
// its instruction count under `valgrind --tool=callgrind --toggle-collect='*RunMix*'`, which,
// unlike a timing, does not move with the machine's load.
// Run: build/bench/lookup/mix_profile DICTIONARY_DIR [LINES|LIST.txt] [ROUNDS] [--plain] [--addresses|--others]
// (LIST.txt: UTF-8, one address a line, looked up instead of the realistic list; --addresses
// and --others keep the texts in which the plain lookup finds an address, or the others)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "list_fields.h"
#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "text/text.h"

namespace kirimo {

// Kept out of line so that the profiler can count this loop alone.
[[gnu::noinline]] std::size_t RunMix(const AddressIndex& index, const std::vector<std::u16string>& fields, int rounds,
                                     bool plain) {
  std::size_t entries = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const std::u16string& f : fields) {
      const LookupAnswer a = plain ? LookupAddress(index, f) : LookupAddressRefined(index, f);
      entries += a.entries.size() + a.matchedChars;
    }
  }
  return entries;
}

}  // namespace kirimo

int main(int argc, char** argv) {
  using namespace kirimo;
  if (argc < 2) {
    std::fprintf(stderr, "usage: mix_profile DICTIONARY_DIR [LINES] [ROUNDS] [--plain]\n");
    return 2;
  }
  std::u16string dir = FromUtf8(argv[1]);
  if (dir.empty() || dir.back() != u'/') dir += u'/';
  const std::string what = argc > 2 ? argv[2] : "20000";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  bool plain = false, addresses = false, others = false;
  for (int a = 4; a < argc; ++a) {
    plain |= std::string(argv[a]) == "--plain";
    addresses |= std::string(argv[a]) == "--addresses";
    others |= std::string(argv[a]) == "--others";
  }
  Dictionary dictionary;
  AddressIndex index;
  const LookupOpening opened = OpenForLookup(dir, dictionary, index, false);
  if (opened.status != LookupReady::Ready) {
    std::fprintf(stderr, "no usable dictionary in %s %s\n", argv[1], ToUtf8(opened.error).c_str());
    return 1;
  }
  std::vector<std::u16string> fields;
  if (what.find_first_not_of("0123456789") == std::string::npos) {
    fields = ListFields(index, std::strtoul(what.c_str(), nullptr, 10));
  } else {
    fields = FileLines(what.c_str());
  }
  if (addresses || others) {
    std::erase_if(fields, [&](const std::u16string& f) { return LookupAddress(index, f).Found() != addresses; });
  }
  // The reader's tables are made as the texts first need them: a first round, not counted.
  for (const std::u16string& f : fields) plain ? LookupAddress(index, f) : LookupAddressRefined(index, f);
  const std::size_t sum = RunMix(index, fields, rounds, plain);
  std::printf("%zu texts, %d rounds, checksum %zu\n", fields.size(), rounds, sum);
  return 0;
}
