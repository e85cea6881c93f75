#include "lookup/places.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include "lookup/lookup.h"
#include "lookup/refine.h"
#include "lookup/tables_fingerprint.h"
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

// Every prepared index a program that reads the tables writes keeps them.
std::vector<unsigned char> MakeTables(const AddressOrder& order, const AddressSearch& search) {
  const AddressIndex index(order, search);
  return Places(index, Places::MadeHere{}).Tables();
}
[[maybe_unused]] const bool kTablesKept = (SetPreparedTablesMaker(&MakeTables), true);

bool EndsWith(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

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

using refine::IsKanjiNumeral;

// The folded length of a name without folding it: only a numeral before a unit folds into
// another number of characters.
std::size_t FoldedLength(std::u16string_view raw) {
  for (char16_t c : raw) {
    if (IsKanjiNumeral(c)) return FoldName(raw).size();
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

// The key of a town's entry after its municipality's key (a damaged table cannot cut past its end).
std::u16string_view RawTown(std::u16string_view key, std::size_t from) { return key.substr(std::min(from, key.size())); }

// The names' table is found by a hash that is the same on every machine and in every build.
std::uint32_t NameHash(std::u16string_view s) {
  std::uint32_t h = 2166136261u;
  for (char16_t c : s) h = (h ^ c) * 16777619u;
  return h;
}

// ---- The tables as the prepared index keeps them --------------------------------------------
// In the machine's byte order, each array 8-aligned:
//   head: magic, the fingerprint of the code that made them, then the counts (TableCounts);
//   the first characters of the names (65,536 bits), the municipalities (AreaEntry), where each
//   one's towns begin (one more than there are municipalities), each one's longest town, where
//   each town's folded name begins (one more than there are towns), each town's record
//   (kShortenedTown; the towns by municipality, each municipality's by folded name), the
//   country's towns (CountryTown, by folded name), the names (NameEntry, sorted), their
//   municipalities (AreaName), the names' hash slots, the folded names (UTF-16).

constexpr char kTablesMagic[8] = {'K', 'I', 'R', 'I', 'M', 'O', 'P', 'L'};
constexpr std::size_t kFirstCharWords = 65536 / 64;
// More than any dictionary holds; keeps every size below within 64 bits.
constexpr std::uint64_t kMostEntries = std::uint64_t{1} << 28;

struct TableCounts {
  std::uint32_t areas, towns, countryTowns, names, nameAreas, slots, foldedUnits, longestName, longestTown, unused;
};
constexpr std::size_t kTablesHeadBytes = 16 + sizeof(TableCounts);
static_assert(kTablesHeadBytes % 8 == 0);
static_assert(sizeof(AreaEntry) == 8 && sizeof(CountryTown) == 8);
static_assert(sizeof(AreaName) == 8 && offsetof(AreaName, omitted) == 4);

std::uint64_t RoundUp8(std::uint64_t n) { return (n + 7) / 8 * 8; }

struct TablesLayout {
  std::uint64_t firstChars, areas, townStarts, townLongest, townNameStarts, townRecords, countryTowns, names, nameAreas, slots,
      folded, total;
};
template <typename NameEntryType>
TablesLayout LayoutOf(const TableCounts& c) {
  TablesLayout l{};
  std::uint64_t at = kTablesHeadBytes;
  auto place = [&](std::uint64_t& where, std::uint64_t bytes) {
    where = at;
    at = RoundUp8(at + bytes);
  };
  place(l.firstChars, kFirstCharWords * 8);
  place(l.areas, std::uint64_t{c.areas} * sizeof(AreaEntry));
  place(l.townStarts, (std::uint64_t{c.areas} + 1) * 4);
  place(l.townLongest, std::uint64_t{c.areas} * 4);
  place(l.townNameStarts, (std::uint64_t{c.towns} + 1) * 4);
  place(l.townRecords, std::uint64_t{c.towns} * 4);
  place(l.countryTowns, std::uint64_t{c.countryTowns} * sizeof(CountryTown));
  place(l.names, std::uint64_t{c.names} * sizeof(NameEntryType));
  place(l.nameAreas, std::uint64_t{c.nameAreas} * sizeof(AreaName));
  place(l.slots, std::uint64_t{c.slots} * 4);
  place(l.folded, std::uint64_t{c.foldedUnits} * 2);
  l.total = at;
  return l;
}

template <typename T>
void PutArray(std::vector<unsigned char>& out, std::uint64_t at, const std::vector<T>& values) {
  if (!values.empty()) std::memcpy(out.data() + at, values.data(), values.size() * sizeof(T));
}

}  // namespace

// ---- Made here ------------------------------------------------------------------------------

struct Places::Made {
  std::vector<AreaEntry> areas;
  std::vector<std::uint64_t> firstChars = std::vector<std::uint64_t>(kFirstCharWords, 0);
  // The records of each municipality's towns, in index order: area a's are
  // owned[ownedStart[a]] up to owned[ownedStart[a + 1]].
  std::vector<std::uint32_t> owned;
  std::vector<std::uint32_t> ownedStart;
  // Each municipality's towns, made the first time they are asked for.
  struct Towns {
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint32_t> records;
    std::u16string folded;
    std::size_t longest = 0;
  };
  std::unique_ptr<std::once_flag[]> townsMade;
  std::vector<Towns> towns;
  std::once_flag countryMade;
  std::vector<CountryTown> country;
  // Found by a view of the name: no string is made per look-up.
  struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
  };
  std::unordered_map<std::u16string, std::vector<AreaName>, ViewHash, std::equal_to<>> names;
};

Places::Places(const AddressIndex& index) : records_(index.Records()) {
  const std::span<const unsigned char> tables = index.Search().Tables();
  if (!tables.empty() && ReadTables(tables)) {
    keep_ = index.Search().Keep();
    prepared_ = true;
    return;
  }
  Make(index);
}

Places::Places(const AddressIndex& index, MadeHere) : records_(index.Records()) { Make(index); }

Places::~Places() = default;

void Places::Make(const AddressIndex& index) {
  made_ = std::make_unique<Made>();
  Made& m = *made_;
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
    if (std::any_of(same.begin(), same.end(), [&](std::uint32_t a) { return m.areas[a].pref == static_cast<std::uint32_t>(pref); }))
      continue;
    same.push_back(static_cast<std::uint32_t>(m.areas.size()));
    m.areas.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(pref)});
  }
  auto keyOf = [&](std::uint32_t area) { return index.MatchKeyAt(m.areas[area].record); };
  // The towns' records: each under the longest municipality key that begins its key (mostly
  // the nearest municipality's entry before it in the index). Grouped by municipality here;
  // folded when their municipality is first read.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> ownerOf(n, kNone);
  m.ownedStart.assign(m.areas.size() + 1, 0);
  // The records between two municipality entries share the first one: its owners are found once.
  std::ptrdiff_t cityAt = -1;
  std::u16string_view city;
  const std::vector<std::uint32_t>* cityOwners = nullptr;
  std::vector<std::uint32_t> keyLength(m.areas.size());
  for (std::uint32_t a = 0; a < m.areas.size(); ++a) keyLength[a] = static_cast<std::uint32_t>(keyOf(a).size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string_view key = index.MatchKeyAt(i);
    const std::vector<std::uint32_t>* owners = nullptr;
    const std::ptrdiff_t start = index.AreaStart(static_cast<std::ptrdiff_t>(i));
    if (start >= 0) {
      if (start != cityAt) {
        cityAt = start;
        city = index.MatchKeyAt(static_cast<std::size_t>(start));
        const auto it = byKey.find(city);
        cityOwners = it != byKey.end() ? &it->second : nullptr;
      }
      if (city.size() < key.size() && key.starts_with(city)) owners = cityOwners;
    }
    for (std::size_t len = std::min<std::size_t>(key.size() - (key.empty() ? 0 : 1), 16); !owners && len >= 2; --len) {
      const auto it = byKey.find(key.substr(0, len));
      if (it != byKey.end()) owners = &it->second;
    }
    if (!owners) continue;
    std::uint32_t area = owners->front();
    if (owners->size() > 1) {
      const auto pref = static_cast<std::uint32_t>(index.PrefCodeAt(i));
      const auto it = std::find_if(owners->begin(), owners->end(), [&](std::uint32_t a) { return m.areas[a].pref == pref; });
      if (it == owners->end()) continue;
      area = *it;
    }
    ownerOf[i] = area;
    ++m.ownedStart[area + 1];
    // The longest folded town of the country, without making the towns. Folding turns a run of
    // numerals before a unit into digits, one more than the run only where it holds a 十 (十条,
    // １０条): a town that cannot be longer than the longest so far is not folded.
    const std::u16string_view raw = key.substr(keyLength[area]);
    const std::size_t most = raw.size() + static_cast<std::size_t>(std::count(raw.begin(), raw.end(), u'十'));
    if (most > longestTown_) longestTown_ = std::max(longestTown_, FoldedLength(raw));
    if (const std::size_t machi = InnerMachi(raw); machi != std::u16string_view::npos && most - 1 > longestTown_)
      longestTown_ = std::max(longestTown_, FoldedLength(std::u16string(raw.substr(0, machi)) += raw.substr(machi + 1)));
  }
  for (std::size_t a = 0; a < m.areas.size(); ++a) m.ownedStart[a + 1] += m.ownedStart[a];
  m.owned.resize(m.ownedStart.back());
  {
    std::vector<std::uint32_t> next(m.ownedStart.begin(), m.ownedStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (ownerOf[i] != kNone) m.owned[next[ownerOf[i]]++] = static_cast<std::uint32_t>(i);
    }
  }
  m.townsMade = std::make_unique<std::once_flag[]>(m.areas.size());
  m.towns.resize(m.areas.size());
  // The names of each municipality.
  auto addName = [&](std::u16string_view raw, std::uint32_t area, Omitted omitted) {
    std::u16string folded = FoldName(raw);
    if (folded.size() < 2) return;
    const char16_t first = folded.front();
    longestName_ = std::max(longestName_, folded.size());
    m.firstChars[first >> 6] |= std::uint64_t{1} << (first & 63);
    m.names[std::move(folded)].push_back({area, omitted});
  };
  for (std::uint32_t a = 0; a < m.areas.size(); ++a) {
    const std::u16string_view key = keyOf(a);
    addName(key, a, kNothing);
    // 北佐久郡軽井沢町: the county left out.
    const std::size_t county = key.find(u'郡');
    if (county != std::u16string::npos && county >= 1 && county + 2 < key.size() &&
        (EndsWith(key, u"町") || EndsWith(key, u"村")))
      addName(key.substr(county + 1), a, kCounty);
    // 札幌市中央区: the ward alone, and the city alone.
    if (EndsWith(key, u"区")) {
      const std::size_t cityEnd = key.rfind(u'市', key.size() - 2);
      if (cityEnd != std::u16string::npos && cityEnd >= 1 && cityEnd + 2 < key.size()) {
        addName(key.substr(cityEnd + 1), a, kCity);
        addName(key.substr(0, cityEnd + 1), a, kWard);
      }
    }
  }
  areas_ = m.areas;
  firstChars_ = m.firstChars;
}

Places::AreaTowns Places::TownsIn(std::uint32_t area) const {
  if (prepared_) {
    const std::uint32_t first = townStarts_[area];
    return {townNameStarts_.data() + first, townRecords_.data() + first, townStarts_[area + 1] - first, folded_,
            townLongest_[area]};
  }
  Made& m = *made_;
  std::call_once(m.townsMade[area], [&] {
    struct Spelling {
      std::u16string folded;
      std::u16string_view raw;
      bool shortened;
      std::uint32_t record;
    };
    std::vector<Spelling> list;
    const std::size_t cityLength = records_.MatchKey(m.areas[area].record).size();
    for (std::uint32_t k = m.ownedStart[area]; k < m.ownedStart[area + 1]; ++k) {
      const std::uint32_t record = m.owned[k];
      const std::u16string_view raw = records_.MatchKey(record).substr(cityLength);
      if (const std::size_t machi = InnerMachi(raw); machi != std::u16string_view::npos)
        list.push_back({FoldName(std::u16string(raw.substr(0, machi)) += raw.substr(machi + 1)), raw, true, record});
      list.push_back({FoldName(raw), raw, false, record});
    }
    std::sort(list.begin(), list.end(), [](const Spelling& x, const Spelling& y) {
      if (x.folded != y.folded) return x.folded < y.folded;
      if (x.raw != y.raw) return x.raw < y.raw;
      return x.shortened != y.shortened ? x.shortened < y.shortened : x.record < y.record;
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const Spelling& x, const Spelling& y) { return x.folded == y.folded && x.raw == y.raw; }),
               list.end());
    Made::Towns& t = m.towns[area];
    for (const Spelling& s : list) {
      t.folded += s.folded;
      t.starts.push_back(static_cast<std::uint32_t>(t.folded.size()));
      t.records.push_back(s.record | (s.shortened ? kShortenedTown : 0));
      t.longest = std::max(t.longest, s.folded.size());
    }
  });
  const Made::Towns& t = m.towns[area];
  return {t.starts.data(), t.records.data(), t.records.size(), t.folded.data(), t.longest};
}

TownRun Places::Run(std::uint32_t area, const AreaTowns& towns, std::size_t first, std::size_t last) const {
  TownRun run;
  run.starts_ = towns.starts + first;
  run.records_ = towns.records + first;
  run.count_ = last - first;
  run.names_ = towns.names;
  run.order_ = &records_;
  run.rawFrom_ = records_.MatchKey(areas_[area].record).size();
  return run;
}

Town TownRun::operator[](std::size_t i) const {
  const std::uint32_t record = records_[i];
  return {{names_ + starts_[i], starts_[i + 1] - starts_[i]}, RawTown(order_->MatchKey(record & ~kShortenedTown), rawFrom_),
          (record & kShortenedTown) != 0};
}

TownPlace TownPlaces::operator[](std::size_t i) const {
  const CountryTown& c = entries_[i];
  const std::size_t rawFrom = places_->records_.MatchKey(places_->areas_[c.area].record).size();
  return {places_->FoldedOf(c), c.area, RawTown(places_->records_.MatchKey(places_->RecordOf(c)), rawFrom)};
}

// Read in place, a country's town is numbered among all the towns; made here, among its
// municipality's.
std::u16string_view Places::FoldedOf(const CountryTown& c) const {
  if (prepared_) return {folded_ + townNameStarts_[c.town], townNameStarts_[c.town + 1] - townNameStarts_[c.town]};
  const Made::Towns& t = made_->towns[c.area];
  return std::u16string_view(t.folded).substr(t.starts[c.town], t.starts[c.town + 1] - t.starts[c.town]);
}

std::uint32_t Places::RecordOf(const CountryTown& c) const {
  return (prepared_ ? townRecords_[c.town] : made_->towns[c.area].records[c.town]) & ~kShortenedTown;
}

AreaList Places::Areas() const {
  AreaList list;
  list.entries_ = areas_;
  list.records_ = &records_;
  return list;
}

std::size_t Places::LongestTownOf(std::uint32_t area) const { return TownsIn(area).longest; }

TownRun Places::TownsOf(std::uint32_t area) const {
  const AreaTowns towns = TownsIn(area);
  return Run(area, towns, 0, towns.count);
}

TownPlaces Places::AllTowns() const {
  TownPlaces all;
  all.places_ = this;
  if (prepared_) {
    all.entries_ = countryTowns_.data();
    all.count_ = countryTowns_.size();
    return all;
  }
  // Every town of the country by its folded name: only a line that begins with its town needs
  // them all.
  Made& m = *made_;
  std::call_once(m.countryMade, [&] {
    for (std::uint32_t a = 0; a < m.areas.size(); ++a) {
      const AreaTowns towns = TownsIn(a);
      for (std::uint32_t k = 0; k < towns.count; ++k) {
        if ((towns.records[k] & kShortenedTown) == 0) m.country.push_back({a, k});
      }
    }
    std::sort(m.country.begin(), m.country.end(), [&](const CountryTown& x, const CountryTown& y) {
      const std::u16string_view fx = FoldedOf(x), fy = FoldedOf(y);
      if (fx != fy) return fx < fy;
      return x.area != y.area ? x.area < y.area : x.town < y.town;
    });
  });
  all.entries_ = m.country.data();
  all.count_ = m.country.size();
  return all;
}

std::span<const AreaName> Places::Named(std::u16string_view folded) const {
  if (prepared_) {
    const std::size_t mask = nameSlots_.size() - 1;
    for (std::size_t slot = NameHash(folded) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t at = nameSlots_[slot];
      if (at == 0) return {};
      const NameEntry& name = names_[at - 1];
      if (std::u16string_view(folded_ + name.folded, name.length) == folded) return nameAreas_.subspan(name.first, name.count);
    }
  }
  const auto it = made_->names.find(folded);
  if (it == made_->names.end()) return {};
  return it->second;
}

std::vector<std::u16string_view> Places::Names() const {
  std::vector<std::u16string_view> names;
  if (prepared_) {
    for (const NameEntry& name : names_) names.emplace_back(folded_ + name.folded, name.length);
    return names;
  }
  for (const auto& [name, areas] : made_->names) names.emplace_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TownPlaces Places::TownsNamed(std::u16string_view folded) const {
  const TownPlaces all = AllTowns();
  const CountryTown* begin = all.entries_;
  const CountryTown* end = begin + all.count_;
  const CountryTown* first =
      std::lower_bound(begin, end, folded, [&](const CountryTown& t, std::u16string_view f) { return FoldedOf(t) < f; });
  const CountryTown* last = first;
  while (last != end && FoldedOf(*last) == folded) ++last;
  TownPlaces named = all;
  named.entries_ = first;
  named.count_ = static_cast<std::size_t>(last - first);
  return named;
}

std::size_t Places::AreaTowns::FirstNotBefore(std::u16string_view key) const {
  std::size_t first = 0;
  for (std::size_t n = count; n > 0;) {
    const std::size_t half = n / 2;
    if (Name(first + half) < key) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}

TownRun Places::Towns(std::uint32_t area, std::u16string_view folded) const {
  const AreaTowns towns = TownsIn(area);
  const std::size_t first = towns.FirstNotBefore(folded);
  std::size_t last = first;
  while (last < towns.count && towns.Name(last) == folded) ++last;
  return Run(area, towns, first, last);
}

TownRun Places::LongestTownBeginning(std::uint32_t area, std::u16string_view text, std::size_t most,
                                     std::size_t& length) const {
  const AreaTowns towns = TownsIn(area);
  const std::u16string_view q = text.substr(0, std::min(most, text.size()));
  // A town that begins q shares all of its characters with q, and in the sorted names the most
  // any name shares with q is shared by one of the two around q's place: no longer town fits.
  const std::size_t at = towns.FirstNotBefore(q);
  auto shared = [&](std::size_t k) {
    const std::u16string_view t = towns.Name(k);
    const std::size_t n = std::min(t.size(), q.size());
    std::size_t i = 0;
    while (i < n && t[i] == q[i]) ++i;
    return i;
  };
  std::size_t reach = 0;
  if (at < towns.count) reach = shared(at);
  if (at > 0) reach = std::max(reach, shared(at - 1));
  for (length = reach; length >= 1; --length) {
    const TownRun found = Towns(area, q.substr(0, length));
    if (!found.empty()) return found;
  }
  length = 0;
  return {};
}

// ---- Kept in the prepared index -------------------------------------------------------------

std::vector<unsigned char> Places::Tables() const {
  TableCounts c{};
  c.areas = static_cast<std::uint32_t>(areas_.size());
  // The names, sorted, each with its municipalities as made.
  const std::vector<std::u16string_view> names = Names();
  std::vector<NameEntry> nameEntries;
  std::vector<AreaName> nameAreas;
  std::u16string folded;
  for (std::u16string_view name : names) {
    const std::span<const AreaName> areas = Named(name);
    nameEntries.push_back({static_cast<std::uint32_t>(folded.size()), static_cast<std::uint16_t>(name.size()),
                           static_cast<std::uint16_t>(areas.size()), static_cast<std::uint32_t>(nameAreas.size())});
    folded += name;
    nameAreas.insert(nameAreas.end(), areas.begin(), areas.end());
  }
  std::size_t slotCount = 16;
  while (slotCount < 2 * names.size()) slotCount *= 2;
  std::vector<std::uint32_t> slots(slotCount, 0);
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::size_t slot = NameHash(names[k]) & (slotCount - 1);
    while (slots[slot] != 0) slot = (slot + 1) & (slotCount - 1);
    slots[slot] = static_cast<std::uint32_t>(k + 1);
  }
  // Every municipality's towns, their names after the municipalities' names.
  std::vector<std::uint32_t> townStarts{0};
  std::vector<std::uint32_t> townLongest;
  std::vector<std::uint32_t> townNameStarts{static_cast<std::uint32_t>(folded.size())};
  std::vector<std::uint32_t> townRecords;
  for (std::uint32_t a = 0; a < areas_.size(); ++a) {
    const AreaTowns t = TownsIn(a);
    for (std::size_t k = 0; k < t.count; ++k) {
      folded += t.Name(k);
      townNameStarts.push_back(static_cast<std::uint32_t>(folded.size()));
      townRecords.push_back(t.records[k]);
    }
    townStarts.push_back(static_cast<std::uint32_t>(townRecords.size()));
    townLongest.push_back(static_cast<std::uint32_t>(t.longest));
  }
  const TownPlaces all = AllTowns();
  std::vector<CountryTown> country(all.entries_, all.entries_ + all.count_);
  if (!prepared_) {
    for (CountryTown& t : country) t.town += townStarts[t.area];
  }

  c.towns = static_cast<std::uint32_t>(townRecords.size());
  c.countryTowns = static_cast<std::uint32_t>(country.size());
  c.names = static_cast<std::uint32_t>(nameEntries.size());
  c.nameAreas = static_cast<std::uint32_t>(nameAreas.size());
  c.slots = static_cast<std::uint32_t>(slots.size());
  c.foldedUnits = static_cast<std::uint32_t>(folded.size());
  c.longestName = static_cast<std::uint32_t>(longestName_);
  c.longestTown = static_cast<std::uint32_t>(longestTown_);
  const TablesLayout l = LayoutOf<NameEntry>(c);
  std::vector<unsigned char> out(static_cast<std::size_t>(l.total), 0);
  std::memcpy(out.data(), kTablesMagic, 8);
  std::memcpy(out.data() + 8, &kTablesFingerprint, 8);
  std::memcpy(out.data() + 16, &c, sizeof c);
  std::memcpy(out.data() + l.firstChars, firstChars_.data(), kFirstCharWords * 8);
  std::memcpy(out.data() + l.areas, areas_.data(), areas_.size_bytes());
  PutArray(out, l.townStarts, townStarts);
  PutArray(out, l.townLongest, townLongest);
  PutArray(out, l.townNameStarts, townNameStarts);
  PutArray(out, l.townRecords, townRecords);
  PutArray(out, l.countryTowns, country);
  PutArray(out, l.names, nameEntries);
  // Written field by field: the bytes after Omitted are zero, whatever the compiler left there.
  for (std::size_t k = 0; k < nameAreas.size(); ++k) {
    std::memcpy(out.data() + l.nameAreas + 8 * k, &nameAreas[k].area, 4);
    out[l.nameAreas + 8 * k + 4] = nameAreas[k].omitted;
  }
  PutArray(out, l.slots, slots);
  if (!folded.empty()) std::memcpy(out.data() + l.folded, folded.data(), folded.size() * 2);
  return out;
}

bool Places::ReadTables(std::span<const unsigned char> tables) {
  // Only what this program's code made (the names fold as it folds them), whole, with every
  // number in its range: anything else is made here instead.
  const unsigned char* p = tables.data();
  if constexpr (std::endian::native != std::endian::little) return false;
  if (reinterpret_cast<std::uintptr_t>(p) % 8 != 0 || tables.size() < kTablesHeadBytes) return false;
  std::uint64_t fingerprint = 0;
  std::memcpy(&fingerprint, p + 8, 8);
  if (std::memcmp(p, kTablesMagic, 8) != 0 || fingerprint != kTablesFingerprint) return false;
  TableCounts c{};
  std::memcpy(&c, p + 16, sizeof c);
  for (std::uint32_t count : {c.areas, c.towns, c.countryTowns, c.names, c.nameAreas, c.slots, c.foldedUnits}) {
    if (count >= kMostEntries) return false;
  }
  if (c.longestName > 0xFFFF || c.longestTown > 0xFFFF || c.slots == 0 || !std::has_single_bit(c.slots)) return false;
  const TablesLayout l = LayoutOf<NameEntry>(c);
  if (l.total != tables.size()) return false;

  const std::uint64_t recordCount = records_.size();
  const std::span<const AreaEntry> areas{reinterpret_cast<const AreaEntry*>(p + l.areas), c.areas};
  const std::span<const std::uint32_t> townStarts{reinterpret_cast<const std::uint32_t*>(p + l.townStarts), c.areas + std::size_t{1}};
  const std::span<const std::uint32_t> townLongest{reinterpret_cast<const std::uint32_t*>(p + l.townLongest), c.areas};
  const std::span<const std::uint32_t> townNameStarts{reinterpret_cast<const std::uint32_t*>(p + l.townNameStarts),
                                                      c.towns + std::size_t{1}};
  const std::span<const std::uint32_t> townRecords{reinterpret_cast<const std::uint32_t*>(p + l.townRecords), c.towns};
  const std::span<const CountryTown> country{reinterpret_cast<const CountryTown*>(p + l.countryTowns), c.countryTowns};
  const std::span<const NameEntry> names{reinterpret_cast<const NameEntry*>(p + l.names), c.names};
  const std::span<const AreaName> nameAreas{reinterpret_cast<const AreaName*>(p + l.nameAreas), c.nameAreas};
  const std::span<const std::uint32_t> slots{reinterpret_cast<const std::uint32_t*>(p + l.slots), c.slots};

  // The big arrays checked by their greatest numbers (one pass each, no branch per entry).
  bool bad = townStarts[0] != 0 || townStarts[c.areas] != c.towns;
  for (const AreaEntry& a : areas) bad |= a.record >= recordCount || a.pref - 1 >= 47;
  for (std::size_t a = 0; a < c.areas; ++a) bad |= townStarts[a] > townStarts[a + 1] || townLongest[a] > 0xFFFF;
  // Compares without a branch per entry, which the loops do in bulk.
  const auto records = static_cast<std::uint32_t>(recordCount);
  std::uint32_t out = townNameStarts[0] > townNameStarts[c.towns] || townNameStarts[c.towns] > c.foldedUnits;
  const std::uint32_t* starts = townNameStarts.data();
  const std::uint32_t* townRecord = townRecords.data();
  for (std::uint32_t k = 0; k < c.towns; ++k)
    out |= static_cast<std::uint32_t>(starts[k] > starts[k + 1]) | static_cast<std::uint32_t>((townRecord[k] & ~kShortenedTown) >= records);
  for (const CountryTown& t : country)
    out |= static_cast<std::uint32_t>(t.area >= c.areas) | static_cast<std::uint32_t>(t.town >= c.towns);
  bad |= out != 0;
  for (const NameEntry& name : names)
    bad |= std::uint64_t{name.folded} + name.length > c.foldedUnits || std::uint64_t{name.first} + name.count > c.nameAreas;
  for (const AreaName& name : nameAreas) {
    const auto omitted = static_cast<std::uint8_t>(name.omitted);
    bad |= name.area >= c.areas || (omitted != kNothing && omitted != kCounty && omitted != kCity && omitted != kWard);
  }
  // A probe ends at an empty slot: there must be one.
  std::size_t empty = 0;
  for (std::uint32_t slot : slots) {
    bad |= slot > c.names;
    empty += slot == 0;
  }
  if (bad || empty == 0) return false;

  areas_ = areas;
  firstChars_ = {reinterpret_cast<const std::uint64_t*>(p + l.firstChars), kFirstCharWords};
  longestName_ = c.longestName;
  longestTown_ = c.longestTown;
  names_ = names;
  nameAreas_ = nameAreas;
  nameSlots_ = slots;
  townStarts_ = townStarts;
  townLongest_ = townLongest;
  townNameStarts_ = townNameStarts;
  townRecords_ = townRecords;
  countryTowns_ = country;
  folded_ = reinterpret_cast<const char16_t*>(p + l.folded);
  return true;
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
    for (const AreaName& name : places.Named(s.substr(0, len))) {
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
      auto longest = [&](std::u16string_view text, std::size_t& t) {
        return places.LongestTownBeginning(name.area, text, townReach, t);
      };
      std::size_t t = 0;
      TownRun towns = longest(rest, t);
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
        if (!found.empty() && t2 > at && (t2 + word.size() > t || (at == 0 && t == 0)) && whole) {
          towns = found;
          t = t2;
          skipped = word.size();
          r.oaza = true;
        }
        break;
      }
      if (!towns.empty()) {
        // A town read from its shortened spelling only where no town is written in full.
        std::size_t chosen = 0;
        for (std::size_t k = 0; k < towns.size(); ++k) {
          if (!towns[k].shortened) {
            chosen = k;
            break;
          }
        }
        const std::u16string_view chosenRaw = towns[chosen].raw;
        for (std::size_t k = 0; k < towns.size(); ++k) {
          const Town other = towns[k];
          if (other.raw != chosenRaw && !other.shortened) {
            chosen = 0;  // two towns fold alike: the first stands for them (the lookup lists both)
            break;
          }
        }
        r.town = towns[chosen].raw;
        r.townEnd = len + t + skipped;
      }
      // 北１西２: the grid written short, where no town of that spelling was read.
      std::u16string gridTown, chome;
      std::size_t used = 0;
      if (r.townEnd == len && ReadGrid(rest, gridTown, chome, used)) {
        const TownRun grid = places.Towns(name.area, gridTown);
        if (!grid.empty()) {
          r.town = grid[0].raw;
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
