// The lookup over arbitrary text, on a small index held in memory: either a fixed one with the
// shapes real data has, or one the input itself describes (keys from a small alphabet, so that
// keys begin one another often). The fast walk must give exactly what the plain walk gives:
// the same answer, entry, statistics, messages and candidate lists.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/user_port.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "text/text.h"

namespace {

using namespace kirimo;

void Check(bool ok) {
  if (!ok) std::abort();
}

// KIRIMO_FUZZ_EXPLAIN=1 prints both walks' answers before a mismatch ends the run.
void Explain(const char* what, const AddressEntry& e, bool found, const LookupStats& stats) {
  if (!std::getenv("KIRIMO_FUZZ_EXPLAIN")) return;
  std::fprintf(stderr, "%s: found %d code %d pref %d key '%s' visited %d candidates %d\n", what, found, e.code7,
               e.prefCode, ToUtf8(e.matchKey).c_str(), stats.visited, stats.candidates);
}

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

AddressIndex Sorted(std::vector<IndexedEntry> records) {
  std::stable_sort(records.begin(), records.end(), [](const IndexedEntry& a, const IndexedEntry& b) {
    return CompareKeys(a.key, b.key) < 0;
  });
  return AddressIndex(std::move(records));
}

// Area-level entries, chome, the same key in two prefectures, keys that begin others, a name
// with "ケ", kana that fold, and a prefecture code outside 1..47.
const AddressIndex& FixedIndex() {
  static const AddressIndex index = Sorted({
      Entry(1000000, 13, u"千代田区"),          Entry(1000001, 13, u"千代田区千代田"),
      Entry(1000005, 13, u"千代田区丸の内"),    Entry(1000004, 13, u"千代田区大手町"),
      Entry(1830000, 13, u"府中市"),            Entry(1830001, 13, u"府中市浅間町"),
      Entry(7260000, 34, u"府中市"),            Entry(7260001, 34, u"府中市元町"),
      Entry(6000000, 1, u"札幌市中央区"),       Entry(6000042, 1, u"札幌市中央区大通西"),
      Entry(6000042, 1, u"札幌市中央区大通西１丁目"), Entry(6000042, 1, u"札幌市中央区大通西２丁目"),
      Entry(2730100, 12, u"鎌ヶ谷市"),          Entry(2730107, 12, u"鎌ヶ谷市新鎌ヶ谷"),
      Entry(3320000, 11, u"川口市"),            Entry(3330866, 11, u"川口市芝中田"),
      Entry(9000000, 47, u"那覇市"),            Entry(9000001, 47, u"那覇市港町"),
      Entry(9999900, 48, u"テスト"),            Entry(9999901, 48, u"テスト町"),
      Entry(5000000, 21, u"ぎふ"),              Entry(5000001, 21, u"ぎふシティ"),
  });
  return index;
}

// Keys over a few characters, so that keys begin each other and the walk has work to do.
constexpr char16_t kAlphabet[] = u"あかさ区市町ケヶ";

AddressIndex IndexFrom(const std::uint8_t*& p, const std::uint8_t* end) {
  std::vector<IndexedEntry> records;
  const int count = p < end ? (*p++ % 40) + 1 : 1;
  for (int i = 0; i < count && p + 2 <= end; ++i) {
    const std::uint8_t shape = *p++;
    const std::uint8_t length = *p++ % 6;
    std::u16string key;
    for (int k = 0; k < length && p < end; ++k) key += kAlphabet[*p++ % 8];
    // Area-level or not, and one of three prefectures (48: not a prefecture).
    const std::int32_t code7 = 1000000 + i * 100 + ((shape & 1) ? 0 : 1 + (shape >> 4));
    const std::int16_t pref = std::array<std::int16_t, 4>{13, 34, 48, 13}[(shape >> 1) & 3];
    records.push_back(Entry(code7, pref, key));
  }
  return Sorted(std::move(records));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  const std::uint8_t mode = *p++;
  const std::uint8_t choice = *p++;
  AddressIndex own;
  if (mode & 1) own = IndexFrom(p, end);
  const AddressIndex& index = (mode & 1) ? own : FixedIndex();

  // The rest is the text: UTF-16 units as they come, or UTF-8.
  std::u16string text;
  if (mode & 2) {
    for (; p + 1 < end; p += 2) text += static_cast<char16_t>(p[0] | (p[1] << 8));
  } else {
    text = FromUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)));
  }

  LookupStats fastStats, walkStats;
  const LookupAnswer fastAnswer = LookupAddress(index, text, &fastStats);
  const LookupAnswer walkAnswer = LookupAddressByWalk(index, text, &walkStats);
  const bool foundFast = fastAnswer.Found();
  const bool foundWalk = walkAnswer.Found();
  // The entry a user would take: the one the choice byte names among several.
  auto taken = [&](const LookupAnswer& a) {
    if (!a.Found()) return AddressEntry{};
    return a.entries[static_cast<std::size_t>(choice) % a.entries.size()];
  };
  const AddressEntry fast = taken(fastAnswer), walk = taken(walkAnswer);
  Explain("fast", fast, foundFast, fastStats);
  Explain("walk", walk, foundWalk, walkStats);
  if (std::getenv("KIRIMO_FUZZ_EXPLAIN")) {
    std::fprintf(stderr, "text '%s'\n", ToUtf8(text).c_str());
    for (std::size_t i = 0; i < index.size(); ++i)
      std::fprintf(stderr, "  %zu: %d pref %d '%s'\n", i, index[i].entry.code7, index[i].entry.prefCode,
                   ToUtf8(index[i].key).c_str());
  }
  Check(foundFast == foundWalk);
  Check(fastAnswer.entries.size() <= static_cast<std::size_t>(kMaxCandidates));
  Check(fastAnswer.entries == walkAnswer.entries);
  Check(fastAnswer.cut == walkAnswer.cut && fastAnswer.preselected == walkAnswer.preselected);
  if (fastAnswer.Choice()) Check(fastAnswer.preselected >= 0 && fastAnswer.preselected < static_cast<int>(fastAnswer.entries.size()));
  Check(fastStats.visited == walkStats.visited && fastStats.candidates == walkStats.candidates);
  // The fast walk normalises only as much of a long text as any key can match (the candidate
  // list looks at its first six characters); that much must be exact.
  if (fastAnswer.Choice()) {
    const std::size_t exact = std::max<std::size_t>(index.LongestKey() + 1, 6);
    const std::u16string& f = fastAnswer.normalized;
    const std::u16string& w = walkAnswer.normalized;
    Check(w.starts_with(f) && f.size() >= std::min(w.size(), exact));
  }

  // Without statistics the fast walk may stop early, but never answers otherwise.
  const LookupAnswer quiet = LookupAddress(index, text);
  Check(quiet.entries == fastAnswer.entries && quiet.cut == fastAnswer.cut);
  return 0;
}
