#include "lookup/lookup.h"

#include <unistd.h>

#include "dictionary/offices.h"
#include "lookup/office_match.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "lookup/normalize.h"
#include "lookup/places.h"
#include "text/text.h"

namespace kirimo {

namespace {

inline bool BeginsWith(std::u16string_view text, std::u16string_view prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline std::size_t CommonPrefixLength(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

inline bool PrefectureFits(const AddressEntry& e, int textPref) {
  return e.prefCode < 48 && (textPref == 0 || textPref == e.prefCode);
}

// The walk ends at the first area-level entry it meets. An area-level entry that begins the
// text but belongs to another prefecture than the one the text names does not end it while
// nothing was taken: otherwise "東京都府中市" would find nothing, stopped by 広島県's 府中市,
// which shares the key and sorts after it.
inline bool BlockedByPrefecture(const AddressEntry& e, int textPref,
                                const std::vector<std::ptrdiff_t>& found) {
  return found.empty() && textPref != 0 && e.prefCode < 48 && e.prefCode != textPref;
}

// The end of every lookup once its candidates are known: the entries in their order, and the
// one the candidate list selects first (the item at the visited count, the last when the count
// is beyond them).
LookupAnswer Conclude(const AddressIndex& index, const std::vector<std::ptrdiff_t>& found, bool cut, int visited,
                      std::u16string s, LookupStats* stats, std::vector<const AddressEntry*>* places = nullptr) {
  if (stats) {
    stats->visited = visited;
    stats->candidates = static_cast<int>(found.size());
  }
  LookupAnswer answer;
  answer.visited = visited;
  answer.cut = cut;
  if (places) {
    places->clear();
    places->reserve(found.size());
    for (std::ptrdiff_t i : found) places->push_back(&index[static_cast<std::size_t>(i)].entry);
  } else {
    answer.entries.reserve(found.size());
    for (std::ptrdiff_t i : found) answer.entries.push_back(index[static_cast<std::size_t>(i)].entry);
  }
  if (found.size() > 1) answer.preselected = std::min(visited, static_cast<int>(found.size()) - 1);
  answer.normalized = std::move(s);
  return answer;
}

// A single area-level candidate stands for its whole area: the area-level entry and the
// entries after it up to the next area-level entry, of the text's prefecture. True when the
// area held more than a list takes.
bool ExpandArea(const AddressIndex& index, std::ptrdiff_t start, int textPref,
                std::vector<std::ptrdiff_t>& found) {
  found.clear();
  const auto n = static_cast<std::ptrdiff_t>(index.size());
  for (std::ptrdiff_t i = start;;) {
    const int pref = index.PrefCodeAt(static_cast<std::size_t>(i));
    if (pref <= 47 && (textPref == 0 || textPref == pref)) {
      if (found.size() == kMaxCandidates) return true;
      found.push_back(i);
    }
    if (++i >= n) return false;
    if (index.Code7At(static_cast<std::size_t>(i)) % 100 == 0) return false;
  }
}

// The characters of a text folded first when its normalised form is not asked for: enough to
// tell most texts from every key.
constexpr std::size_t kFirstFold = 12;

// What the fast lookup reuses from one text to the next on the same thread: the normalised
// text and the candidates' places, so that a lookup allocates only for its answer.
struct Scratch {
  std::u16string s;
  std::vector<std::ptrdiff_t> found;
};
Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

LookupAnswer WalkLookup(const AddressIndex& index, std::u16string_view text, LookupStats* stats,
                        std::vector<const AddressEntry*>* places);
LookupAnswer FastLookupRest(const AddressIndex& index, int textPref, std::u16string_view rest, LookupStats* stats,
                            std::vector<const AddressEntry*>* places);

// `places`: the entries are given there as the index's own, the answer's left empty, and the
// normalised text is left out.
LookupAnswer FastLookup(const AddressIndex& index, std::u16string_view text, LookupStats* stats,
                        std::vector<const AddressEntry*>* places) {
  if (places) places->clear();
  if (!index.KeysAreTrimmed()) {
    LookupAnswer answer = WalkLookup(index, text, stats, places);
    if (places) answer.normalized.clear();
    return answer;
  }
  if (stats) *stats = {};

  std::u16string_view rest;
  const int textPref = StripPrefectureView(text, rest);
  if (rest.empty()) return {};
  return FastLookupRest(index, textPref, rest, stats, places);
}

// FastLookup once the prefecture's name is taken off: `rest` is the trimmed text after it, not
// empty, and the index's keys are trimmed.
LookupAnswer FastLookupRest(const AddressIndex& index, int textPref, std::u16string_view rest, LookupStats* stats,
                            std::vector<const AddressEntry*>* places) {
  Scratch& scratch = ThreadScratch();
  std::u16string& s = scratch.s;
  // Only a key that begins with the text's first character can begin the text; without one
  // the walk would collect nothing (and nothing else of it is seen): most texts end here, with
  // two characters folded. Where the index's own entries are asked for (the refinement reads
  // nothing else of a lookup that finds none), the first two characters tell most of the rest.
  if (!stats) {
    FoldKeyFormPrefixTo(rest, 2, s);
    if (!index.MayBeginKey(s.front())) return {};
    if (places && s.size() == 2 && !index.MayBeginKeyWith(s[0], s[1])) return {};
  }

  const auto n = static_cast<std::ptrdiff_t>(index.size());
  const std::size_t wanted = std::max<std::size_t>(index.LongestKey() + 1, 6);
  std::ptrdiff_t seek = -1;
  if (places) {
    // Without the normalised text to give, the text's first characters do where no key begins
    // with all of them: then every key that begins the text is among those not greater than
    // them, and the seek ends where it would for the whole text. Else the text is folded as far
    // as the longest key reaches (any more of it decides nothing).
    FoldKeyFormPrefixTo(rest, kFirstFold, s);
    seek = index.SeekLastNotGreater(s, 0, n);
    if (s.size() == kFirstFold && seek + 1 < n && BeginsWith(index.KeyAt(static_cast<std::size_t>(seek + 1)), s)) {
      FoldKeyFormPrefixTo(rest, wanted, s);
      // The longer text's place is among the few keys that begin with its first characters,
      // right after `seek`: found by doubling steps from there, then halving between.
      std::ptrdiff_t below = seek + 1;  // the keys before it are not greater than the text
      std::ptrdiff_t probe = seek + 1;
      for (std::ptrdiff_t step = 1; probe < n && CompareKeys(index.KeyAt(static_cast<std::size_t>(probe)), s) <= 0;
           step *= 2) {
        below = probe + 1;
        probe += step;
      }
      seek = index.SeekLastNotGreater(s, std::max<std::ptrdiff_t>(below - 1, 0), std::min(probe, n));
    }
  } else {
    NormalizeForLookupTo(rest, wanted, s);
    seek = index.SeekLastNotGreater(s, 0, n);
  }
  if (seek < 0) return {};
  // The walk ends at the first area-level entry, [lo, seek] being the records it examines.
  auto areaFloor = [&](std::ptrdiff_t i) { return std::max<std::ptrdiff_t>(index.AreaStart(i), 0); };
  std::ptrdiff_t lo = areaFloor(seek);
  std::ptrdiff_t stop = -1;  // where the 200-candidate limit ended the walk

  // The walk backwards from `seek` down to `lo` meets, of the keys, only those that begin s:
  // they are the keys that begin the one at `seek` and are no longer than what it shares with
  // s, and each leads to the next by the prefix steps. Keys, codes and prefectures are read in
  // place: only the entries taken are decoded.
  std::vector<std::ptrdiff_t>& found = scratch.found;
  found.clear();
  bool cut = false;
  std::size_t longest = 0;
  std::ptrdiff_t cur = seek;
  if (const std::u16string_view key = index.MatchKeyAt(static_cast<std::size_t>(seek)); !BeginsWith(s, key)) {
    const std::size_t m = CommonPrefixLength(key, s);
    if (m == 0) cur = -1;  // only an empty key could still begin s, and there is none
    while (cur >= lo && index.MatchKeyAt(static_cast<std::size_t>(cur)).size() > m)
      cur = index.PrefixStep(static_cast<std::size_t>(cur));
  }
  while (cur >= lo) {
    const auto at = static_cast<std::size_t>(cur);
    const std::u16string_view key = index.MatchKeyAt(at);
    if (key.size() < longest) break;  // shorter keys never qualify once one was taken
    const int pref = index.PrefCodeAt(at);
    if (pref < 48 && (textPref == 0 || textPref == pref)) {
      if (found.size() == kMaxCandidates) {
        cut = true;
        stop = cur;
        break;
      }
      found.push_back(cur);
      longest = key.size();
    } else if (cur == lo && cur > 0 && index.Code7At(at) % 100 == 0 && found.empty() && textPref != 0 &&
               pref < 48 && pref != textPref) {
      // BlockedByPrefecture: another prefecture's municipality of the same name.
      lo = areaFloor(cur - 1);
    }
    cur = index.PrefixStep(at);
  }
  const int visited = static_cast<int>(seek - (stop >= 0 ? stop : lo) + 1);

  if (found.size() == 1 && index.Code7At(static_cast<std::size_t>(found[0])) % 100 == 0)
    cut = ExpandArea(index, found[0], textPref, found);
  return Conclude(index, found, cut, visited, places ? std::u16string() : std::u16string(s), stats, places);
}

}  // namespace

AddressIndex::AddressIndex(std::vector<IndexedEntry> records) : AddressIndex(AddressOrder(std::move(records))) {}

AddressIndex::AddressIndex(AddressOrder order) : search_(order), records_(std::move(order)) {}

AddressIndex::AddressIndex(AddressOrder order, AddressSearch search)
    : search_(std::move(search)), records_(std::move(order)) {}

struct AddressIndex::Shortcuts {
  std::once_flag pairsMade;
  std::vector<std::uint64_t> pairBits;
  std::once_flag sampled;
  std::vector<SearchHead> samples;  // the head of records 0, 16, 32, ...
};

std::shared_ptr<AddressIndex::Shortcuts> AddressIndex::NewShortcuts() { return std::make_shared<Shortcuts>(); }

namespace {

// A pair of units' place among the bits: a few pairs share one, which only lets a text through.
constexpr unsigned kPairBits = 20;
// Records per sample of the seek's heads.
constexpr std::ptrdiff_t kSampleStride = 32;
inline std::size_t PairSlot(std::uint32_t firstRank, std::uint32_t secondRank) {
  return static_cast<std::uint32_t>(firstRank * 0x9E3779B1u ^ secondRank * 0x85EBCA77u) >> (32 - kPairBits);
}

}  // namespace

bool AddressIndex::MayBeginKeyWith(char16_t a, char16_t b) const {
  Shortcuts& pairs = *shortcuts_;
  std::call_once(pairs.pairsMade, [&] {
    pairs.pairBits.assign((std::size_t{1} << kPairBits) / 64, 0);
    // The ranks of each key's first two units are in its packed head (a missing unit as 0).
    for (const SearchHead& head : search_.Heads()) {
      const std::size_t slot = PairSlot(static_cast<std::uint32_t>(head.first >> 48),
                                        static_cast<std::uint32_t>(head.first >> 32) & 0xFFFFu);
      pairs.pairBits[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    }
  });
  auto has = [&](std::uint32_t second) {
    const std::size_t slot = PairSlot(KeyRank(a), second);
    return ((pairs.pairBits[slot >> 6] >> (slot & 63)) & 1u) != 0;
  };
  return has(KeyRank(b)) || has(0);
}

std::ptrdiff_t AddressIndex::SeekLastNotGreater(std::u16string_view key, std::ptrdiff_t begin,
                                                std::ptrdiff_t end) const {
  // Only the keys that begin with the same unit can be the one: those before them are smaller,
  // those after greater.
  const std::span<const std::uint32_t> firstStarts = search_.FirstStarts();
  if (!key.empty() && !firstStarts.empty()) {
    const std::uint32_t r = KeyRank(key.front());
    const auto blockBegin = static_cast<std::ptrdiff_t>(firstStarts[r]);
    const auto blockEnd = static_cast<std::ptrdiff_t>(firstStarts[r + 1]);
    if (end <= blockBegin) return end - 1;
    if (begin >= blockEnd) return begin - 1;
    begin = std::max(begin, blockBegin);
    end = std::min(end, blockEnd);
  }
  // The first record in [begin, end) whose key is greater than `key`, by halving; then one back.
  const SearchHead head = HeadOfKey(key);
  const std::span<const SearchHead> heads = search_.Heads();
  auto headLess = [](const SearchHead& a, const SearchHead& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  };
  if (end - begin > 4 * kSampleStride) {
    // A head that differs from the text's orders its record as the keys do: the samples before
    // the text's head end the range from below, those after it from above, and only the
    // records between (at most a stride on each side of the samples with the same head) are
    // left to halve among.
    Shortcuts& shortcuts = *shortcuts_;
    std::call_once(shortcuts.sampled, [&] {
      shortcuts.samples.reserve(heads.size() / kSampleStride + 1);
      for (std::size_t i = 0; i < heads.size(); i += kSampleStride) shortcuts.samples.push_back(heads[i]);
    });
    const std::span<const SearchHead> samples = shortcuts.samples;
    const auto first = samples.begin() + (begin + kSampleStride - 1) / kSampleStride;
    const auto last = samples.begin() + (end - 1) / kSampleStride + 1;
    const auto below = std::partition_point(first, last, [&](const SearchHead& s) { return headLess(s, head); });
    const auto above = std::partition_point(below, last, [&](const SearchHead& s) { return !headLess(head, s); });
    if (below != first) begin = std::max(begin, (below - samples.begin() - 1) * kSampleStride + 1);
    if (above != last) end = std::min(end, (above - samples.begin()) * kSampleStride);
    // The heads left lie in a few lines of memory: asked for at once rather than one by one.
    for (std::ptrdiff_t i = begin; i < end && i < begin + kSampleStride + 4; i += 4)
      __builtin_prefetch(&heads[static_cast<std::size_t>(i)]);
  }
  std::ptrdiff_t lo = begin;
  std::ptrdiff_t count = end - begin;
  while (count > 0) {
    const std::ptrdiff_t half = count / 2;
    const SearchHead& other = heads[static_cast<std::size_t>(lo + half)];
    const bool less = head.first != other.first     ? head.first < other.first
                      : head.second != other.second ? head.second < other.second
                                                    : CompareKeys(key, records_.Key(static_cast<std::size_t>(lo + half))) < 0;
    if (less) {
      count = half;
    } else {
      lo += half + 1;
      count -= half + 1;
    }
  }
  return lo - 1;
}

namespace {

AddressIndex ReadAddressIndex(Dictionary& dictionary) {
  // The prepared index, when the index build left one that fits the dictionary as it is now:
  // read in place, made from an order whose keys were checked when the copy was stored.
  if (std::optional<AddressSearch::Prepared> prepared = AddressSearch::ReadPrepared(dictionary))
    return AddressIndex(std::move(prepared->order), std::move(prepared->search));
  AddressOrder records = dictionary.ReadAddressOrder();
  // The walk and the seek rely on this order. A file whose address index orders by anything
  // else (another column, descending, another collation) would give wrong codes unnoticed.
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (CompareKeys(records.Key(i - 1), records.Key(i)) > 0) {
      throw DictionaryError(u"郵便番号辞書の索引「" + std::u16string(kIndexByAddress) +
                            u"」の順序が正しくありません: " + FromPath(dictionary.FilePath()));
    }
  }
  return AddressIndex(std::move(records));
}

}  // namespace

AddressIndex LoadAddressIndex(Dictionary& dictionary, bool withOffices) {
  AddressIndex index = ReadAddressIndex(dictionary);
  if (!withOffices) return index;
  // The offices are an addition: a table of them that does not read costs them, not the lookup.
  try {
    std::vector<Office> offices = ReadOfficeTable(dictionary.Db());
    if (!offices.empty()) index.SetOffices(std::make_shared<const OfficeDirectory>(std::move(offices)));
  } catch (const DbError&) {
  }
  return index;
}

AddressIndex LoadAddressIndexRefreshing(Dictionary& dictionary, bool withOffices) {
  AddressIndex index = LoadAddressIndex(dictionary, withOffices);
  // Read in place in full: the arrays with the reader's tables, and the tables accepted.
  if (!index.Search().Tables().empty() && index.Places().Prepared()) return index;
  if (dictionary.Dir().empty() || ::access(ToPath(dictionary.Dir()).c_str(), W_OK) != 0) return index;
  if (!AddressSearch::WritePrepared(dictionary)) return index;
  return LoadAddressIndex(dictionary, withOffices);
}

LookupOpening OpenForLookup(std::u16string_view dir, Dictionary& dictionary, AddressIndex& index,
                            bool withOffices) {
  const std::u16string d(dir);
  std::error_code ec;
  if (!std::filesystem::exists(ToPath(d + std::u16string(kStoredFileName)), ec) &&
      !std::filesystem::exists(ToPath(d + std::u16string(kWorkingFileName)), ec)) {
    return {LookupReady::NoDictionary, {}};
  }
  std::u16string failure = dictionary.OpenDictionaryReadOnly(dir);
  if (!failure.empty()) return {LookupReady::Failed, std::move(failure)};
  try {
    // The window program builds the indexes (and folds the keys) on a first start; without
    // that step the lookup would miss addresses.
    if (dictionary.IndexCount() < 2) return {LookupReady::NoIndexes, {}};
    index = LoadAddressIndex(dictionary, withOffices);
  } catch (const DictionaryError& e) {
    return {LookupReady::Failed, e.Message()};
  } catch (const DbError& e) {
    return {LookupReady::Failed, FromUtf8(e.what())};
  }
  return {LookupReady::Ready, {}};
}

int StripPrefectureView(std::u16string_view text, std::u16string_view& rest) {
  // Most texts begin with no prefecture's first character.
  // The prefectures by their first character, in code order (the first name that fits wins,
  // as when trying every code in turn).
  struct ByFirst {
    std::bitset<65536> firsts;
    std::vector<std::pair<char16_t, int>> codes;  // (first character, code), sorted
  };
  static const ByFirst byFirst = [] {
    ByFirst b;
    for (int code = 1; code <= 47; ++code) {
      b.firsts.set(PrefectureName(code).front());
      b.codes.emplace_back(PrefectureName(code).front(), code);
    }
    std::stable_sort(b.codes.begin(), b.codes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return b;
  }();
  rest = text;
  if (text.empty() || !byFirst.firsts.test(text.front())) return 0;
  const auto from = std::lower_bound(byFirst.codes.begin(), byFirst.codes.end(), text.front(),
                                     [](const auto& x, char16_t c) { return x.first < c; });
  for (auto it = from; it != byFirst.codes.end() && it->first == text.front(); ++it) {
    const int code = it->second;
    const std::u16string_view name = PrefectureName(code);
    if (BeginsWith(text, name)) {
      std::u16string_view r = text.substr(name.size());
      while (!r.empty() && IsTrimSpace(r.front())) r.remove_prefix(1);
      while (!r.empty() && IsTrimSpace(r.back())) r.remove_suffix(1);
      rest = r;
      return code;
    }
  }
  return 0;
}

int StripPrefecture(std::u16string_view text, std::u16string& rest) {
  std::u16string_view view;
  const int code = StripPrefectureView(text, view);
  rest.assign(view);
  return code;
}

void NormalizeForLookupTo(std::u16string_view text, std::size_t maxChars, std::u16string& out) {
  // Each character folds on its own, except that a half-width kana may take the voiced mark
  // after it, and that the first "ケ" looks at its neighbours: a cut text therefore folds like
  // the whole text up to its last character, which is dropped.
  const std::size_t raw = 2 * maxChars + 16;
  if (maxChars > 0 && text.size() > raw) {
    FoldKeyFormTo(text.substr(0, raw), out);
    if (!out.empty()) out.pop_back();
    if (out.size() >= maxChars) return;
  }
  FoldKeyFormTo(text, out);
}

std::u16string NormalizeForLookup(std::u16string_view text, std::size_t maxChars) {
  std::u16string s;
  NormalizeForLookupTo(text, maxChars, s);
  return s;
}

LookupAnswer LookupAddress(const AddressIndex& index, std::u16string_view text, LookupStats* stats) {
  return FastLookup(index, text, stats, nullptr);
}

LookupAnswer LookupAddressEntries(const AddressIndex& index, std::u16string_view text,
                                  std::vector<const AddressEntry*>& entries) {
  return FastLookup(index, text, nullptr, &entries);
}

LookupAnswer LookupAddressEntriesIn(const AddressIndex& index, int pref, std::u16string_view text,
                                    std::vector<const AddressEntry*>& entries) {
  if (pref < 1 || pref > 47 || !index.KeysAreTrimmed()) {
    std::u16string whole(PrefectureName(pref));
    whole += text;
    return FastLookup(index, whole, nullptr, &entries);
  }
  // What StripPrefectureView leaves of the name followed by the text: no prefecture's name
  // begins another's, so the name is the one taken off, and the text is trimmed.
  entries.clear();
  while (!text.empty() && IsTrimSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return {};
  return FastLookupRest(index, pref, text, nullptr, &entries);
}

LookupAnswer LookupAddressByWalk(const AddressIndex& index, std::u16string_view text, LookupStats* stats) {
  return WalkLookup(index, text, stats, nullptr);
}

namespace {

LookupAnswer WalkLookup(const AddressIndex& index, std::u16string_view text, LookupStats* stats,
                        std::vector<const AddressEntry*>* places) {
  if (stats) *stats = {};
  std::u16string rest;
  const int textPref = StripPrefecture(text, rest);
  if (textPref != 0 && rest.empty()) return {};
  std::u16string s = FoldKana(NormalizeGa(rest));

  const auto n = static_cast<std::ptrdiff_t>(index.size());
  std::ptrdiff_t cur = index.SeekLastNotGreater(s, 0, n);
  if (cur < 0) return {};

  std::vector<std::ptrdiff_t> found;
  bool cut = false;
  std::size_t longest = 0;
  int visited = 0;
  while (cur >= 0) {
    const AddressEntry& e = index[static_cast<std::size_t>(cur)].entry;
    ++visited;
    if (e.matchKey.size() >= longest && BeginsWith(s, e.matchKey) && PrefectureFits(e, textPref)) {
      if (found.size() == kMaxCandidates) {
        cut = true;
        break;
      }
      found.push_back(cur);
      longest = e.matchKey.size();
    }
    if (e.IsAreaLevel() && !(BeginsWith(s, e.matchKey) && BlockedByPrefecture(e, textPref, found))) break;
    --cur;
  }
  if (found.size() == 1 && index[static_cast<std::size_t>(found[0])].entry.IsAreaLevel())
    cut = ExpandArea(index, found[0], textPref, found);
  return Conclude(index, found, cut, visited, std::move(s), stats, places);
}

}  // namespace

}  // namespace kirimo
