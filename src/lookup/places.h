#pragma once
// The dictionary's places as the reader sees them: every municipality under each name people
// call it by (its full name; a town or village without its county; a designated city's ward
// without the city; the city without its ward), and each municipality's towns in the reader's
// folding. The municipalities and their names are made once per address index, the first time
// the reader needs them; each municipality's towns only when a text is read against them (most
// lookups need the towns of one or two municipalities, and folding and sorting every town of
// the country would cost a one-address lookup several times the lookup itself).

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <mutex>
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

struct Town {
  std::u16string folded;  // in the reader's folding
  std::u16string_view raw;  // as the dictionary's keys write it (after the municipality), in the index
  bool shortened = false; // folded leaves out the 町 inside the name (木之本西山 for 木之本町西山)
};

struct Area {
  std::u16string key;  // the municipality's key, as the dictionary writes it
  int pref = 0;
};

struct AreaName {
  std::uint32_t area;
  Omitted omitted;
};

class Places {
 public:
  explicit Places(const AddressIndex& index);

  const std::vector<Area>& Areas() const { return areas_; }
  // The municipalities a folded name stands for (empty when none).
  const std::vector<AreaName>& Named(std::u16string_view folded) const;
  std::size_t LongestName() const { return longestName_; }
  std::size_t LongestTown() const { return longestTown_; }
  bool MayBeginName(char16_t folded) const { return firstChars_[folded]; }
  // The longest folded town of one municipality.
  std::size_t LongestTownOf(std::uint32_t area) const { return TownsOf(area).longest; }
  // Every town of the country with that folded name, in its area (none: empty).
  struct TownPlace {
    std::u16string_view folded;
    std::uint32_t area;
    std::u16string_view raw;
  };
  std::pair<const TownPlace*, const TownPlace*> TownsNamed(std::u16string_view folded) const;
  // The towns of an area whose folded name is exactly `folded`.
  std::pair<const Town*, const Town*> Towns(std::uint32_t area, std::u16string_view folded) const;
  // The longest town of an area whose folded name begins `text` (its length in `length`; none:
  // an empty range and 0), looking at no more than `most` characters of it.
  std::pair<const Town*, const Town*> LongestTownBeginning(std::uint32_t area, std::u16string_view text,
                                                           std::size_t most, std::size_t& length) const;

 private:
  // One municipality's towns, made the first time they are asked for.
  struct AreaTowns {
    std::vector<Town> towns;  // by folded name
    std::size_t longest = 0;
  };
  const AreaTowns& TownsOf(std::uint32_t area) const;
  const std::vector<TownPlace>& AllTowns() const;

  AddressOrder records_;  // the index's records, shared: the towns' names are views into them
  std::vector<Area> areas_;
  // The records of each municipality's towns, in index order: area a's are
  // owned_[ownedStart_[a]] up to owned_[ownedStart_[a + 1]].
  std::vector<std::uint32_t> owned_;
  std::vector<std::uint32_t> ownedStart_;
  std::unique_ptr<std::once_flag[]> townsMade_;
  mutable std::vector<AreaTowns> towns_;
  mutable std::once_flag allTownsMade_;
  mutable std::vector<TownPlace> allTowns_;  // by folded name
  // Found by a view of the name: no string is made per look-up.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
  };
  std::unordered_map<std::u16string, std::vector<AreaName>, NameHash, std::equal_to<>> names_;
  std::vector<bool> firstChars_ = std::vector<bool>(65536, false);
  std::size_t longestName_ = 0;
  std::size_t longestTown_ = 0;
};

// False when `text` (as written, or in key form) cannot begin any municipality's name: its
// first character begins none, or no character that ends one follows soon enough.
bool MayBeginPlace(const Places& places, std::u16string_view text);

// The places of an index, made on first use and kept as long as the index lives.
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
