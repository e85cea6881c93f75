#pragma once
// The dictionary's places as the reader sees them: every municipality under each name people
// call it by (its full name; a town or village without its county; a designated city's ward
// without the city; the city without its ward), and each municipality's towns in the reader's
// folding, sorted, with the whole country's towns by name.
//
// The tables are made when the index is built and kept in the prepared index beside the
// dictionary (YUBINDIC.IDX), where they are read in place: a lookup's first line costs what
// any line costs. Without them (no prepared index, or one made by other code) they are made
// here: the municipalities and their names at once, each municipality's towns the first time a
// text is read against them, the country's towns the first time a line begins with a town.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictionary/address_order.h"
#include "lookup/folding.h"

namespace kirimo {

class AddressIndex;

namespace reading {

// What a name of a municipality leaves out.
enum Omitted : std::uint8_t {
  kNothing = 0,
  kCounty = 1,  // 軽井沢町 for 北佐久郡軽井沢町
  kCity = 2,    // 北区 for 大阪市北区 (the ward written first)
  kWard = 4,    // 横浜市 for 横浜市港北区
};

// Kept in the prepared index as it is here: the area, the Omitted byte, three zero bytes.
struct AreaName {
  std::uint32_t area;
  Omitted omitted;
};

struct Area {
  std::u16string_view key;  // the municipality's key, as the dictionary writes it
  int pref = 0;
};

struct Town {
  std::u16string_view folded;  // in the reader's folding
  std::u16string_view raw;     // as the dictionary's keys write it (after the municipality)
  bool shortened = false;      // folded leaves out the 町 inside the name (木之本西山 for 木之本町西山)
};

struct TownPlace {
  std::u16string_view folded;
  std::uint32_t area;
  std::u16string_view raw;
};

class Places;

// How the tables keep a municipality and a town of the country.
struct AreaEntry {
  std::uint32_t record;  // the municipality's own entry in the index
  std::uint32_t pref;
};
struct CountryTown {
  std::uint32_t area;
  std::uint32_t town;  // among all the towns when read in place; made here, among its municipality's
};
// A town's record as the tables keep it, with this bit set for a shortened spelling.
inline constexpr std::uint32_t kShortenedTown = std::uint32_t{1} << 31;

// A run of one municipality's towns, by folded name.
class TownRun {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Town operator[](std::size_t i) const;

 private:
  friend class Places;
  const std::uint32_t* starts_ = nullptr;   // town i's folded name: names_[starts_[i]] up to names_[starts_[i + 1]]
  const std::uint32_t* records_ = nullptr;  // the entry whose key writes town i (kShortenedTown)
  std::size_t count_ = 0;
  const char16_t* names_ = nullptr;
  const AddressOrder* order_ = nullptr;
  std::size_t rawFrom_ = 0;  // the municipality's key, before the town in each entry's key
};

// A run of the country's towns of one folded name.
class TownPlaces {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  TownPlace operator[](std::size_t i) const;

 private:
  friend class Places;
  const CountryTown* entries_ = nullptr;
  std::size_t count_ = 0;
  const Places* places_ = nullptr;
};

// The municipalities, by number.
class AreaList {
 public:
  std::size_t size() const { return entries_.size(); }
  Area operator[](std::size_t i) const {
    return {records_->MatchKey(entries_[i].record), static_cast<int>(entries_[i].pref)};
  }

 private:
  friend class Places;
  std::span<const AreaEntry> entries_;
  const AddressOrder* records_ = nullptr;
};

class Places {
 public:
  // Read in place from the index's prepared tables when it has sound ones made by this
  // program's code; otherwise made from the index (the towns when first asked for).
  explicit Places(const AddressIndex& index);
  // Made from the index, whatever it holds.
  struct MadeHere {};
  Places(const AddressIndex& index, MadeHere);
  ~Places();
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

  // True when the tables are read from the prepared index.
  bool Prepared() const { return prepared_; }

  AreaList Areas() const;
  // The municipalities a folded name stands for (empty when none).
  std::span<const AreaName> Named(std::u16string_view folded) const;
  // Every folded name of a municipality, sorted.
  std::vector<std::u16string_view> Names() const;
  std::size_t LongestName() const { return longestName_; }
  std::size_t LongestTown() const { return longestTown_; }
  bool MayBeginName(char16_t folded) const { return (firstChars_[folded >> 6] >> (folded & 63)) & 1u; }
  // The longest folded town of one municipality.
  std::size_t LongestTownOf(std::uint32_t area) const;
  // Every town of one municipality, by folded name.
  TownRun TownsOf(std::uint32_t area) const;
  // Every town of the country with that folded name, in its area (none: empty).
  TownPlaces TownsNamed(std::u16string_view folded) const;
  // Every town of the country (the shortened spellings aside), by folded name.
  TownPlaces AllTowns() const;
  // The towns of an area whose folded name is exactly `folded`.
  TownRun Towns(std::uint32_t area, std::u16string_view folded) const;
  // The longest town of an area whose folded name begins `text` (its length in `length`; none:
  // an empty run and 0), looking at no more than `most` characters of it.
  TownRun LongestTownBeginning(std::uint32_t area, std::u16string_view text, std::size_t most,
                               std::size_t& length) const;

  // The tables as the prepared index keeps them (every municipality's towns made for it).
  std::vector<unsigned char> Tables() const;

 private:
  friend class TownPlaces;
  struct Made;
  struct AreaTowns {
    const std::uint32_t* starts = nullptr;  // count + 1 of them
    const std::uint32_t* records = nullptr;
    std::size_t count = 0;
    const char16_t* names = nullptr;
    std::size_t longest = 0;
    std::u16string_view Name(std::size_t i) const { return {names + starts[i], starts[i + 1] - starts[i]}; }
    // The first town whose name is not less than `key` (count when none).
    std::size_t FirstNotBefore(std::u16string_view key) const;
  };
  AreaTowns TownsIn(std::uint32_t area) const;
  TownRun Run(std::uint32_t area, const AreaTowns& towns, std::size_t first, std::size_t last) const;
  bool ReadTables(std::span<const unsigned char> tables);
  void Make(const AddressIndex& index);
  std::u16string_view FoldedOf(const CountryTown& t) const;
  std::uint32_t RecordOf(const CountryTown& t) const;

  AddressOrder records_;  // the index's records, shared: the towns' names are views into them
  std::shared_ptr<const void> keep_;  // the prepared index the tables are read from
  bool prepared_ = false;
  std::span<const AreaEntry> areas_;
  std::span<const std::uint64_t> firstChars_;  // 65,536 bits
  std::size_t longestName_ = 0;
  std::size_t longestTown_ = 0;
  // Read in place.
  struct NameEntry {
    std::uint32_t folded;
    std::uint16_t length;
    std::uint16_t count;
    std::uint32_t first;  // its municipalities: nameAreas_[first] onwards
  };
  std::span<const NameEntry> names_;
  std::span<const AreaName> nameAreas_;
  std::span<const std::uint32_t> nameSlots_;  // by the name's hash: 1 + its place in names_, 0 for none
  std::span<const std::uint32_t> townStarts_;  // area a's towns: townRecords_[townStarts_[a]] onwards
  std::span<const std::uint32_t> townLongest_;
  std::span<const std::uint32_t> townNameStarts_;  // the towns' folded names: one more than there are towns
  std::span<const std::uint32_t> townRecords_;
  std::span<const CountryTown> countryTowns_;
  const char16_t* folded_ = nullptr;  // the folded names
  // Made here.
  std::unique_ptr<Made> made_;
};

// False when `text` (as written, or in key form) cannot begin any municipality's name: its
// first character begins none, or no character that ends one follows soon enough.
bool MayBeginPlace(const Places& places, std::u16string_view text);

// The places of an index, read or made on first use and kept as long as the index lives.
const Places& PlacesOf(const AddressIndex& index);

// One way of reading the start of a text as a municipality and a town.
struct PlaceReading {
  std::uint32_t area = 0;
  Omitted omitted = kNothing;
  std::size_t nameEnd = 0;  // in the folded text: where the municipality's name ends
  std::size_t townEnd = 0;  // where the town's name ends (nameEnd when no town was read)
  std::u16string town;      // the town as the dictionary writes it ("" when none)
  std::u16string chome;     // what the reading puts after the town ("２丁目" of 北１西２)
  bool oaza = false;        // 大字 or 字 was written before or inside the town's name
};

// The readings of a folded text (after its prefecture): the municipality names it begins with,
// each followed by the longest town of that municipality the text writes. Only the readings
// that take the most of the text are returned; all of them when no town is read.
std::vector<PlaceReading> ReadPlaces(const Places& places, std::u16string_view folded, int pref);

}  // namespace reading
}  // namespace kirimo
