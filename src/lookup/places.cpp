#include "lookup/places.h"

#include <algorithm>
#include <mutex>

#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "lookup/words.h"
#include "text/text.h"

namespace kirimo {

struct AddressIndex::PlacesCache {
  std::once_flag once;
  std::unique_ptr<reading::Places> places;
};

std::shared_ptr<AddressIndex::PlacesCache> AddressIndex::NewPlacesCache() {
  return std::make_shared<PlacesCache>();
}

const reading::Places& AddressIndex::Places() const {
  std::call_once(places_->once, [&] { places_->places = std::make_unique<reading::Places>(*this); });
  return *places_->places;
}

namespace reading {

namespace {

bool EndsWith(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::vector<AreaName> kNoAreas;

// The grid of Sapporo and other Hokkaido towns written short: 北１西２ for 北一条西二丁目.
// Returns the town's folded name ("北１条西") and the chome, or false.
bool ReadGrid(std::u16string_view s, std::u16string& town, std::u16string& chome, std::size_t& used) {
  if (s.size() < 4 || (s[0] != u'北' && s[0] != u'南')) return false;
  std::size_t n = 0;
  const int row = refine::ReadNumeral(s.substr(1), n);
  if (row <= 0 || n == 0) return false;
  std::size_t i = 1 + n;
  if (i < s.size() && s[i] == u'条') return false;  // written in full: the town is read as it is
  if (i >= s.size() || (s[i] != u'東' && s[i] != u'西')) return false;
  const char16_t side = s[i++];
  std::size_t m = 0;
  const int column = refine::ReadNumeral(s.substr(i), m);
  if (column <= 0 || m == 0) return false;
  const std::size_t after = i + m;
  if (after < s.size() && (s[after] == u'丁' || s[after] == u'条')) return false;
  town.assign(1, s[0]);
  town += s.substr(1, n);
  town += u'条';
  town += side;
  chome.assign(s.substr(i, m));
  chome += u"丁目";
  used = after;
  // "北１西２－３": the joining sign after the chome goes with it.
  if (used < s.size() && s[used] == u'－') ++used;
  return true;
}

}  // namespace

namespace {

// The folded length of a name without folding it: only a numeral before a unit folds into
// another number of characters.
std::size_t FoldedLength(std::u16string_view raw) {
  constexpr std::u16string_view kNumerals = u"〇一二三四五六七八九十";
  for (char16_t c : raw) {
    if (kNumerals.find(c) != std::u16string_view::npos) return FoldName(raw).size();
  }
  return raw.size();
}

// 木之本町西山 is also written 木之本西山: the 町 between the two parts left out. The position
// of that 町, or npos.
std::size_t InnerMachi(std::u16string_view raw) {
  const std::size_t machi = raw.find(u'町');
  if (machi != std::u16string_view::npos && machi >= 2 && machi + 2 < raw.size() && IsKanjiChar(raw[machi + 1]))
    return machi;
  return std::u16string_view::npos;
}

}  // namespace

Places::Places(const AddressIndex& index) : records_(index.Records()) {
  const std::size_t n = index.size();
  // The municipalities: their own entries (…以下に掲載がない場合). The keys are views into the
  // index, which outlives this.
  std::unordered_map<std::u16string_view, std::vector<std::uint32_t>> byKey;
  for (std::size_t i = 0; i < n; ++i) {
    if (index.Code7At(i) % 100 != 0) continue;
    const int pref = index.PrefCodeAt(i);
    const std::u16string_view key = index.MatchKeyAt(i);
    if (pref < 1 || pref > 47 || key.empty()) continue;
    auto& same = byKey[key];
    if (std::any_of(same.begin(), same.end(), [&](std::uint32_t a) { return areas_[a].pref == pref; }))
      continue;
    same.push_back(static_cast<std::uint32_t>(areas_.size()));
    areas_.push_back({std::u16string(key), pref});
  }
  // The towns' records: each under the longest municipality key that begins its key (mostly
  // the nearest municipality's entry before it in the index). Grouped by municipality here;
  // folded when their municipality is first read.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> ownerOf(n, kNone);
  ownedStart_.assign(areas_.size() + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string_view key = index.MatchKeyAt(i);
    const std::vector<std::uint32_t>* owners = nullptr;
    const std::ptrdiff_t start = index.AreaStart(static_cast<std::ptrdiff_t>(i));
    if (start >= 0) {
      const std::u16string_view city = index.MatchKeyAt(static_cast<std::size_t>(start));
      if (city.size() < key.size() && key.substr(0, city.size()) == city) {
        const auto it = byKey.find(city);
        if (it != byKey.end()) owners = &it->second;
      }
    }
    for (std::size_t len = std::min<std::size_t>(key.size() - (key.empty() ? 0 : 1), 16); !owners && len >= 2; --len) {
      const auto it = byKey.find(key.substr(0, len));
      if (it != byKey.end()) owners = &it->second;
    }
    if (!owners) continue;
    std::uint32_t area = owners->front();
    if (owners->size() > 1) {
      const int pref = index.PrefCodeAt(i);
      const auto it = std::find_if(owners->begin(), owners->end(), [&](std::uint32_t a) { return areas_[a].pref == pref; });
      if (it == owners->end()) continue;
      area = *it;
    }
    ownerOf[i] = area;
    ++ownedStart_[area + 1];
    // The longest folded town of the country, without making the towns.
    const std::u16string_view raw = key.substr(areas_[area].key.size());
    longestTown_ = std::max(longestTown_, FoldedLength(raw));
    if (const std::size_t machi = InnerMachi(raw); machi != std::u16string_view::npos)
      longestTown_ = std::max(longestTown_, FoldedLength(std::u16string(raw.substr(0, machi)) += raw.substr(machi + 1)));
  }
  for (std::size_t a = 0; a < areas_.size(); ++a) ownedStart_[a + 1] += ownedStart_[a];
  owned_.resize(ownedStart_.back());
  {
    std::vector<std::uint32_t> next(ownedStart_.begin(), ownedStart_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (ownerOf[i] != kNone) owned_[next[ownerOf[i]]++] = static_cast<std::uint32_t>(i);
    }
  }
  townsMade_ = std::make_unique<std::once_flag[]>(areas_.size());
  towns_.resize(areas_.size());
  // The names of each municipality.
  auto addName = [&](std::u16string_view raw, std::uint32_t area, Omitted omitted) {
    const std::u16string folded = FoldName(raw);
    if (folded.size() < 2) return;
    auto& list = names_[folded];
    list.push_back({area, omitted});
    longestName_ = std::max(longestName_, folded.size());
    firstChars_[folded.front()] = true;
  };
  for (std::uint32_t a = 0; a < areas_.size(); ++a) {
    const std::u16string& key = areas_[a].key;
    addName(key, a, kNothing);
    // 北佐久郡軽井沢町: the county left out.
    const std::size_t county = key.find(u'郡');
    if (county != std::u16string::npos && county >= 1 && county + 2 < key.size() &&
        (EndsWith(key, u"町") || EndsWith(key, u"村")))
      addName(std::u16string_view(key).substr(county + 1), a, kCounty);
    // 札幌市中央区: the ward alone, and the city alone.
    if (EndsWith(key, u"区")) {
      const std::size_t city = key.rfind(u'市', key.size() - 2);
      if (city != std::u16string::npos && city >= 1 && city + 2 < key.size()) {
        addName(std::u16string_view(key).substr(city + 1), a, kCity);
        addName(std::u16string_view(key).substr(0, city + 1), a, kWard);
      }
    }
  }
}

const Places::AreaTowns& Places::TownsOf(std::uint32_t area) const {
  std::call_once(townsMade_[area], [&] {
    AreaTowns& a = towns_[area];
    const std::size_t cityLength = areas_[area].key.size();
    for (std::uint32_t k = ownedStart_[area]; k < ownedStart_[area + 1]; ++k) {
      Town town;
      town.raw = records_.MatchKey(owned_[k]).substr(cityLength);
      town.folded = FoldName(town.raw);
      if (const std::size_t machi = InnerMachi(town.raw); machi != std::u16string_view::npos) {
        Town shortened = town;
        shortened.folded = FoldName(std::u16string(town.raw.substr(0, machi)) += town.raw.substr(machi + 1));
        shortened.shortened = true;
        a.towns.push_back(std::move(shortened));
      }
      a.towns.push_back(std::move(town));
    }
    std::sort(a.towns.begin(), a.towns.end(), [](const Town& x, const Town& y) {
      return x.folded != y.folded ? x.folded < y.folded : x.raw != y.raw ? x.raw < y.raw : x.shortened < y.shortened;
    });
    a.towns.erase(std::unique(a.towns.begin(), a.towns.end(),
                              [](const Town& x, const Town& y) { return x.folded == y.folded && x.raw == y.raw; }),
                  a.towns.end());
    for (const Town& t : a.towns) a.longest = std::max(a.longest, t.folded.size());
  });
  return towns_[area];
}

const std::vector<Places::TownPlace>& Places::AllTowns() const {
  // Every town of the country by its folded name: only a line that begins with its town needs
  // them all.
  std::call_once(allTownsMade_, [&] {
    for (std::uint32_t a = 0; a < areas_.size(); ++a) {
      for (const Town& t : TownsOf(a).towns) {
        if (!t.shortened) allTowns_.push_back({t.folded, a, t.raw});
      }
    }
    std::sort(allTowns_.begin(), allTowns_.end(), [](const TownPlace& x, const TownPlace& y) { return x.folded < y.folded; });
  });
  return allTowns_;
}

const std::vector<AreaName>& Places::Named(std::u16string_view folded) const {
  const auto it = names_.find(folded);
  return it == names_.end() ? kNoAreas : it->second;
}

std::pair<const Places::TownPlace*, const Places::TownPlace*> Places::TownsNamed(std::u16string_view folded) const {
  const std::vector<TownPlace>& towns = AllTowns();
  const auto first = std::lower_bound(towns.begin(), towns.end(), folded,
                                      [](const TownPlace& t, std::u16string_view f) { return t.folded < f; });
  auto last = first;
  while (last != towns.end() && last->folded == folded) ++last;
  if (first == last) return {nullptr, nullptr};
  return {&*first, &*first + (last - first)};
}

std::pair<const Town*, const Town*> Places::Towns(std::uint32_t area, std::u16string_view folded) const {
  const std::vector<Town>& towns = TownsOf(area).towns;
  const auto range = std::equal_range(towns.begin(), towns.end(), folded, [](const auto& x, const auto& y) {
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Town>) {
      return std::u16string_view(x.folded) < y;
    } else {
      return x < std::u16string_view(y.folded);
    }
  });
  if (range.first == range.second) return {nullptr, nullptr};
  return {&*range.first, &*range.first + (range.second - range.first)};
}

std::pair<const Town*, const Town*> Places::LongestTownBeginning(std::uint32_t area, std::u16string_view text,
                                                                 std::size_t most, std::size_t& length) const {
  const std::vector<Town>& towns = TownsOf(area).towns;
  const std::u16string_view q = text.substr(0, std::min(most, text.size()));
  // A town that begins q shares all of its characters with q, and in the sorted names the most
  // any name shares with q is shared by one of the two around q's place: no longer town fits.
  const auto at = std::lower_bound(towns.begin(), towns.end(), q,
                                   [](const Town& t, std::u16string_view v) { return std::u16string_view(t.folded) < v; });
  auto shared = [&](const Town& t) {
    const std::size_t n = std::min(t.folded.size(), q.size());
    std::size_t i = 0;
    while (i < n && t.folded[i] == q[i]) ++i;
    return i;
  };
  std::size_t reach = 0;
  if (at != towns.end()) reach = shared(*at);
  if (at != towns.begin()) reach = std::max(reach, shared(*(at - 1)));
  for (length = reach; length >= 1; --length) {
    const auto found = Towns(area, q.substr(0, length));
    if (found.first) return found;
  }
  length = 0;
  return {nullptr, nullptr};
}

const Places& PlacesOf(const AddressIndex& index) { return index.Places(); }

bool MayBeginPlace(const Places& places, std::u16string_view text) {
  if (text.size() < 2) return false;
  // The first character as the reader folds it: width, kana and variant kanji.
  if (!places.MayBeginName(FoldCharForReading(FoldKanaChar(text.front())))) return false;
  // A municipality's name is one word: it ends before any space, digit or punctuation.
  const std::size_t reach = std::min(text.size(), places.LongestName() + 2);
  for (std::size_t i = 1; i < reach; ++i) {
    const char16_t c = text[i];
    if (words::kMunicipalityEndings.find(c) != std::u16string_view::npos) return true;
    if ((c < 0x3041 && c != u'々') || (c >= 0xFF00 && c <= 0xFF5E) || c == u'、' || c == u'。') return false;
  }
  return false;
}

std::vector<PlaceReading> ReadPlaces(const Places& places, std::u16string_view s, int pref) {
  std::vector<PlaceReading> readings;
  if (s.empty() || !places.MayBeginName(s.front())) return readings;
  for (std::size_t len = 2; len <= std::min(places.LongestName(), s.size()); ++len) {
    // Every name ends as a municipality's does.
    if (words::kMunicipalityEndings.find(s[len - 1]) == std::u16string_view::npos) continue;
    const std::vector<AreaName>& named = places.Named(s.substr(0, len));
    for (const AreaName& name : named) {
      const Area& area = places.Areas()[name.area];
      if (pref != 0 && area.pref != pref) continue;
      PlaceReading r;
      r.area = name.area;
      r.omitted = name.omitted;
      r.nameEnd = r.townEnd = len;
      const std::u16string_view rest = s.substr(len);
      // The longest town of the municipality that the text writes; 天白町大字平針 is the town
      // 天白町平針 with 大字 written inside it.
      const std::size_t townReach = places.LongestTownOf(name.area);
      auto longest = [&](std::u16string_view text, std::size_t& t) -> std::pair<const Town*, const Town*> {
        return places.LongestTownBeginning(name.area, text, townReach, t);
      };
      std::size_t t = 0;
      auto [first, last] = longest(rest, t);
      std::size_t skipped = 0;
      for (std::u16string_view word : words::kOazaWords) {
        // Only where a town can still follow: no further than the longest town.
        const std::size_t at = rest.substr(0, townReach + word.size()).find(word);
        // 大字 before the town (西区大字中釘) or inside its name.
        if (at == std::u16string_view::npos || at == 1 || at > townReach) continue;
        const std::u16string joined = std::u16string(rest.substr(0, at)) + std::u16string(rest.substr(at + word.size()));
        std::size_t t2 = 0;
        const auto found = longest(joined, t2);
        // Only the whole part after 字 names the town (常呂町字常呂野 is not in 常呂町常呂).
        const bool whole = t2 >= joined.size() || !(IsKanjiChar(joined[t2]) || (joined[t2] >= u'ぁ' && joined[t2] <= u'ヺ')) ||
                           joined[t2] == u'字' || joined.compare(t2, 2, u"大字") == 0;
        if (found.first && t2 > at && (t2 + word.size() > t || (at == 0 && t == 0)) && whole) {
          first = found.first;
          last = found.second;
          t = t2;
          skipped = word.size();
          r.oaza = true;
        }
        break;
      }
      if (first) {
        // A town read from its shortened spelling only where no town is written in full.
        const Town* chosen = first;
        for (const Town* k = first; k != last; ++k) {
          if (!k->shortened) {
            chosen = k;
            break;
          }
        }
        if (std::any_of(first, last, [&](const Town& k) { return k.raw != chosen->raw && !k.shortened; }))
          chosen = first;  // two towns fold alike: the first stands for them (the lookup lists both)
        r.town = chosen->raw;
        r.townEnd = len + t + skipped;
      }
      // 北１西２: the grid written short, where no town of that spelling was read.
      std::u16string gridTown, chome;
      std::size_t used = 0;
      if (r.townEnd == len && ReadGrid(rest, gridTown, chome, used)) {
        const auto grid = places.Towns(name.area, gridTown);
        if (grid.first) {
          r.town = grid.first->raw;
          r.chome = std::move(chome);
          r.townEnd = len + used;
        }
      }
      readings.push_back(std::move(r));
    }
  }
  const bool anyTown = std::any_of(readings.begin(), readings.end(),
                                   [](const PlaceReading& r) { return r.townEnd > r.nameEnd; });
  std::size_t best = 0;
  for (const PlaceReading& r : readings) best = std::max(best, r.townEnd);
  // With a town: each municipality's reading that reads the most, or whose town ends where a
  // name cannot go on (a number, a space, the end). Without: the longest names.
  auto boundary = [&](std::size_t at) {
    if (at >= s.size()) return true;
    const char16_t c = s[at];
    return (c >= u'０' && c <= u'９') || c == u'　' || c == u'，' || c == u'、' || c == u'－' || c == u'番' ||
           c == u'丁' || (c == u'字' && (at == 0 || s[at - 1] != u'大'));
  };
  std::erase_if(readings, [&](const PlaceReading& r) {
    if (anyTown) return r.townEnd == r.nameEnd || (r.townEnd < best && !boundary(r.townEnd));
    return r.nameEnd < best;
  });
  std::stable_sort(readings.begin(), readings.end(),
                   [](const PlaceReading& a, const PlaceReading& b) { return a.townEnd > b.townEnd; });
  return readings;
}

}  // namespace reading
}  // namespace kirimo
