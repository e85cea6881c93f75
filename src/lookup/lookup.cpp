#include "lookup/lookup.h"

#include "dictionary/offices.h"
#include "lookup/office_match.h"

#include <algorithm>
#include <filesystem>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "lookup/normalize.h"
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

inline bool PrefectureFits(const AddressEntry& e, std::int16_t textPref) {
  return e.PrefCode < 48 && (textPref == 0 || textPref == e.PrefCode);
}

// The walk ends at the first area-level entry it meets. An area-level entry that begins the
// text but belongs to another prefecture than the one the text names does not end it while
// nothing was taken: otherwise "東京都府中市" would find nothing, stopped by 広島県's 府中市,
// which shares the key and sorts after it.
inline bool BlockedByPrefecture(const AddressEntry& e, std::int16_t textPref,
                                const std::vector<std::ptrdiff_t>& found) {
  return found.empty() && textPref != 0 && e.PrefCode < 48 && e.PrefCode != textPref;
}

// The end of every lookup once its candidates are known: the entries in their order, and the
// one the candidate list selects first (the item at the visited count, the last when the count
// is beyond them).
LookupAnswer Conclude(const AddressIndex& index, const std::vector<std::ptrdiff_t>& found, bool cut, int visited,
                      std::u16string s, LookupStats* stats) {
  if (stats) {
    stats->visited = visited;
    stats->candidates = static_cast<int>(found.size());
  }
  LookupAnswer answer;
  answer.visited = visited;
  answer.cut = cut;
  answer.entries.reserve(found.size());
  for (std::ptrdiff_t i : found) answer.entries.push_back(index[static_cast<std::size_t>(i)].entry);
  if (answer.Choice()) answer.preselected = std::min(visited, static_cast<int>(found.size()) - 1);
  answer.normalized = std::move(s);
  return answer;
}

// A single area-level candidate stands for its whole area: the area-level entry and the
// entries after it up to the next area-level entry, of the text's prefecture. True when the
// area held more than a list takes.
bool ExpandArea(const AddressIndex& index, std::ptrdiff_t start, std::int16_t textPref,
                std::vector<std::ptrdiff_t>& found) {
  found.clear();
  const auto n = static_cast<std::ptrdiff_t>(index.size());
  for (std::ptrdiff_t i = start;;) {
    const AddressEntry& e = index[static_cast<std::size_t>(i)].entry;
    if (e.PrefCode <= 47 && (textPref == 0 || textPref == e.PrefCode)) {
      if (found.size() == kMaxCandidates) return true;
      found.push_back(i);
    }
    if (++i >= n) return false;
    if (index[static_cast<std::size_t>(i)].entry.IsAreaLevel()) return false;
  }
}

}  // namespace

AddressIndex::AddressIndex(std::vector<IndexedEntry> records) : AddressIndex(AddressOrder(std::move(records))) {}

AddressIndex::AddressIndex(AddressOrder order) : records_(std::move(order)) {
  // From the keys and codes alone: nothing is decoded here.
  areaStart_.reserve(records_.size());
  std::int32_t area = -1;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_.Code7(i) % 100 == 0) area = static_cast<std::int32_t>(i);
    areaStart_.push_back(area);
    const std::u16string_view key = records_.Key(i);
    const std::u16string_view matchKey = records_.MatchKey(i);
    if (key != matchKey) keysTrimmed_ = false;
    if (matchKey.empty()) {
      hasEmptyMatchKey_ = true;
    } else {
      firstChars_.set(matchKey.front());
    }
    longestKey_ = std::max(longestKey_, key.size());
  }
  // An empty key begins every text: the fast paths below would have to treat it specially.
  if (hasEmptyMatchKey_) keysTrimmed_ = false;
}

std::ptrdiff_t AddressIndex::SeekLastNotGreater(std::u16string_view key, std::ptrdiff_t begin,
                                                std::ptrdiff_t end) const {
  // The first record in [begin, end) whose key is greater than `key`, by halving; then one back.
  std::ptrdiff_t lo = begin;
  std::ptrdiff_t count = end - begin;
  while (count > 0) {
    const std::ptrdiff_t half = count / 2;
    if (CompareKeys(key, records_.Key(static_cast<std::size_t>(lo + half))) < 0) {
      count = half;
    } else {
      lo += half + 1;
      count -= half + 1;
    }
  }
  return lo - 1;
}

AddressIndex LoadAddressIndex(Dictionary& dictionary, bool withOffices) {
  AddressOrder records = dictionary.ReadAddressOrder();
  // The walk and the seek rely on this order. A file whose address index orders by anything
  // else (another column, descending, another collation) would give wrong codes unnoticed.
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (CompareKeys(records.Key(i - 1), records.Key(i)) > 0) {
      throw DictionaryError(u"郵便番号辞書の索引「" + std::u16string(kIndexByAddress) +
                            u"」の順序が正しくありません: " + FromPath(dictionary.FilePath()));
    }
  }
  AddressIndex index(std::move(records));
  if (!withOffices) return index;
  // The offices are an addition: a table of them that does not read costs them, not the lookup.
  try {
    std::vector<Office> offices = ReadOfficeTable(dictionary.Db());
    if (!offices.empty()) index.SetOffices(std::make_shared<const OfficeDirectory>(std::move(offices)));
  } catch (const DbError&) {
  }
  return index;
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

std::int16_t StripPrefecture(std::u16string_view text, std::u16string& rest) {
  // Most texts begin with no prefecture's first character.
  static const std::u16string firsts = [] {
    std::u16string f;
    for (std::int16_t code = 1; code <= 47; ++code) f += PrefectureName(code).front();
    return f;
  }();
  if (text.empty() || firsts.find(text.front()) == std::u16string::npos) {
    rest.assign(text);
    return 0;
  }
  for (std::int16_t code = 1; code <= 47; ++code) {
    const std::u16string_view name = PrefectureName(code);
    if (BeginsWith(text, name)) {
      rest = Trim(text.substr(name.size()));
      return code;
    }
  }
  rest.assign(text);
  return 0;
}

std::u16string NormalizeForLookup(std::u16string_view text, std::size_t maxChars) {
  // Each character folds on its own, except that a half-width kana may take the voiced mark
  // after it, and that the first "ケ" looks at its neighbours: a cut text therefore folds like
  // the whole text up to its last character, which is dropped.
  const std::size_t raw = 2 * maxChars + 16;
  if (maxChars > 0 && text.size() > raw) {
    std::u16string s = FoldKana(NormalizeGa(text.substr(0, raw)));
    if (!s.empty()) s.pop_back();
    if (s.size() >= maxChars) return s;
  }
  return FoldKana(NormalizeGa(text));
}

LookupAnswer LookupAddress(const AddressIndex& index, std::u16string_view text, LookupStats* stats) {
  if (!index.KeysAreTrimmed()) return LookupAddressByWalk(index, text, stats);
  if (stats) *stats = {};

  std::u16string rest;
  const std::int16_t textPref = StripPrefecture(text, rest);
  if (textPref != 0 && rest.empty()) return {};

  const std::size_t wanted = std::max<std::size_t>(index.LongestKey() + 1, 6);
  std::u16string s = NormalizeForLookup(rest, wanted);
  // Only a key that begins with the text's first character can begin the text; without one
  // the walk would collect nothing (and nothing else of it is seen).
  if (s.empty() || (!stats && !index.MayBeginKey(s.front()))) return {};

  const auto n = static_cast<std::ptrdiff_t>(index.size());
  const std::ptrdiff_t seek = index.SeekLastNotGreater(s, 0, n);
  if (seek < 0) return {};
  // The walk ends at the first area-level entry, [lo, seek] being the records it examines.
  auto areaFloor = [&](std::ptrdiff_t i) { return std::max<std::ptrdiff_t>(index.AreaStart(i), 0); };
  std::ptrdiff_t lo = areaFloor(seek);
  std::ptrdiff_t stop = -1;  // where the 200-candidate limit ended the walk

  // The walk backwards from `seek` down to `lo`, stepping over keys that cannot begin s: when a
  // key K does not begin s and shares m characters with it, every smaller key that begins s
  // also begins s's first m characters, so the walk can seek there directly.
  std::vector<std::ptrdiff_t> found;
  bool cut = false;
  std::size_t longest = 0;
  std::ptrdiff_t cur = seek;
  while (cur >= lo) {
    const IndexedEntry& rec = index[static_cast<std::size_t>(cur)];
    const std::u16string& key = rec.entry.MatchKey;
    if (BeginsWith(s, key)) {
      if (key.size() < longest) break;  // shorter keys never qualify once one was taken
      if (PrefectureFits(rec.entry, textPref)) {
        if (found.size() == kMaxCandidates) {
          cut = true;
          stop = cur;
          break;
        }
        found.push_back(cur);
        longest = key.size();
      } else if (cur == lo && cur > 0 && rec.entry.IsAreaLevel() &&
                 BlockedByPrefecture(rec.entry, textPref, found)) {
        lo = areaFloor(cur - 1);
      }
      --cur;
      continue;
    }
    const std::size_t m = CommonPrefixLength(key, s);
    if (m == 0) break;  // only an empty key could still begin s, and there is none
    const std::u16string_view head(s.data(), m);
    if (CompareKeys(index[static_cast<std::size_t>(lo)].key, head) > 0) break;
    cur = index.SeekLastNotGreater(head, lo, cur);
  }
  const int visited = static_cast<int>(seek - (stop >= 0 ? stop : lo) + 1);

  if (found.size() == 1 && index[static_cast<std::size_t>(found[0])].entry.IsAreaLevel())
    cut = ExpandArea(index, found[0], textPref, found);
  return Conclude(index, found, cut, visited, std::move(s), stats);
}

LookupAnswer LookupAddressByWalk(const AddressIndex& index, std::u16string_view text, LookupStats* stats) {
  if (stats) *stats = {};
  std::u16string rest;
  const std::int16_t textPref = StripPrefecture(text, rest);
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
    if (e.MatchKey.size() >= longest && BeginsWith(s, e.MatchKey) && PrefectureFits(e, textPref)) {
      if (found.size() == kMaxCandidates) {
        cut = true;
        break;
      }
      found.push_back(cur);
      longest = e.MatchKey.size();
    }
    if (e.IsAreaLevel() && !(BeginsWith(s, e.MatchKey) && BlockedByPrefecture(e, textPref, found))) break;
    --cur;
  }
  if (found.size() == 1 && index[static_cast<std::size_t>(found[0])].entry.IsAreaLevel())
    cut = ExpandArea(index, found[0], textPref, found);
  return Conclude(index, found, cut, visited, std::move(s), stats);
}

}  // namespace kirimo
