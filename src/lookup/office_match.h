#pragma once
// Offices' own codes: which office of Japan Post's list a line names, at the address the
// lookup found for it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/address_entry.h"
#include "dictionary/offices.h"

namespace kirimo {

class AddressIndex;

// A name as it is compared: wide forms, kana folded, Latin letters in one case, spaces and the
// forms companies are written in (株式会社, （株）, ㈱, 有限会社, （有）, …) left out.
std::u16string OfficeNameKey(std::u16string_view name);

// The numbers an address writes (in digits of either width or in kanji), in order, up to the
// end of its house number when `houseOnly`: what follows it (a building, a floor, a post-office
// box) is left out.
std::vector<int> AddressNumbers(std::u16string_view address, bool houseOnly);

class OfficeDirectory {
 public:
  explicit OfficeDirectory(std::vector<Office> offices);

  std::size_t size() const { return offices_.size(); }
  const std::vector<Office>& Offices() const { return offices_; }

  // The office whose name the line holds outside its address and whose address is the one
  // that begins at `addressAt` (found by the lookup as `area`); null when none. Of several
  // the longest name wins, then the one whose whole address (a building, a post-office box)
  // agrees furthest with the line's. Japan Post lists some offices twice, with two codes, at
  // one name and address: of such twins the one whose code the line already holds
  // (`writtenDigits`, seven narrow digits) is taken, so that a right code stays right.
  const Office* Find(const AddressIndex& index, std::u16string_view line, std::size_t addressAt,
                     const AddressEntry& area, std::u16string_view writtenDigits = {}) const;
  // The same where the lookup offered several entries: the office at one of them, with that
  // entry's index in `which`.
  const Office* FindAmong(const AddressIndex& index, std::u16string_view line, std::size_t addressAt,
                          const std::vector<AddressEntry>& candidates, std::size_t& which) const;

 private:
  struct Prepared {
    std::vector<std::u16string> keys;              // per office
    std::vector<std::vector<std::int32_t>> areas;  // the area codes its address looks up to
    std::vector<std::vector<int>> numbers;         // its address's numbers up to the house number
    std::vector<std::vector<int>> allNumbers;      // and all of them
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> byStart;  // first two key characters
  };
  // Worked out on first use from the address index: most runs never ask.
  const Prepared& Prepare(const AddressIndex& index) const;

  std::vector<Office> offices_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<Prepared> prepared_;
};

}  // namespace kirimo
