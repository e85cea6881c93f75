#pragma once
// What the lookup's seek and walk read besides the records: arrays made from the keys and
// codes of the address order alone. They are made in memory, or read in place from the
// prepared index that the index build keeps beside the dictionary (YUBINDIC.IDX), mapped
// read-only: a one-address lookup then touches a few pages of them instead of making them all.
//
// The prepared index is a cache. It is used only when it proves to be made from the copy of
// the address order the dictionary holds now (that copy's head, with its checksum, is in the
// file), its own checksum holds and every number in it is in its range; a file of another
// format, a damaged one or one made for another dictionary is ignored, and the arrays are made
// as before: slower, never wrong.
//
// A later layer may keep tables of its own in the same file (the reader's places): bytes made
// from the same order when the file is written, sealed and checksummed with the arrays, and
// handed back in place when it is read. This layer neither makes nor reads them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/address_order.h"

namespace kirimo {

class Dictionary;
class AddressSearch;

inline constexpr std::u16string_view kPreparedIndexFileName = u"YUBINDIC.IDX";

// The first eight units of a sort key packed into two numbers that order as the keys do
// wherever two such pairs differ (a missing unit packs as 0).
struct SearchHead {
  std::uint64_t first, second;
};
SearchHead HeadOfKey(std::u16string_view key);

// Makes the tables a later layer keeps in the prepared index, from the order and the arrays the
// file is written with (empty: none).
using PreparedTablesMaker = std::vector<unsigned char> (*)(const AddressOrder& order, const AddressSearch& search);
// The maker every prepared index this program writes asks (set once, before any index build;
// the layer that reads the tables sets it, so that a program that reads them also writes them).
void SetPreparedTablesMaker(PreparedTablesMaker maker);

class AddressSearch {
 public:
  AddressSearch() = default;
  // Made in memory from the order's keys and codes (nothing is decoded).
  explicit AddressSearch(const AddressOrder& order);

  // Each record's key packed (HeadOfKey).
  std::span<const SearchHead> Heads() const { return heads_; }
  // By the rank (KeyRank) of a key's first unit, the first record whose key begins with that
  // unit or a later one; 65,537 entries when there are records, else none.
  std::span<const std::uint32_t> FirstStarts() const { return firstStarts_; }
  // The walk's next step from each record among the keys that begin a text: the record before
  // it when that has the same key, else the last record of the longest shorter key that begins
  // its key (-1: none). Only where KeysAreTrimmed(), else empty.
  std::span<const std::int32_t> PrefixSteps() const { return prefixSteps_; }
  // The nearest area-level record at or before each record (-1: none).
  std::span<const std::int32_t> AreaStarts() const { return areaStarts_; }
  bool MayBeginKey(char16_t c) const { return (firstChars_[c >> 6] >> (c & 63)) & 1u; }
  // True when no stored key carries spaces at its ends and none is empty, so that the match
  // key is the sort key.
  bool KeysAreTrimmed() const { return keysTrimmed_; }
  std::size_t LongestKey() const { return longestKey_; }
  // The later layer's tables, in place in the prepared index (empty when made in memory, or
  // when the file holds none), and what keeps them mapped.
  std::span<const unsigned char> Tables() const { return tables_; }
  std::shared_ptr<const void> Keep() const { return keep_; }

  // The prepared index of the open dictionary, read in place, with the order it was made from:
  // nothing when there is none or it cannot be used.
  struct Prepared;
  static std::optional<Prepared> ReadPrepared(Dictionary& dictionary);
  // Writes the prepared index of the open dictionary beside it, from the copy of the address
  // order it holds now; nothing when there is no such copy. False when it could not be written
  // (a read-only folder): the lookup then makes the arrays itself.
  static bool WritePrepared(Dictionary& dictionary);

 private:
  static constexpr std::size_t kCharWords = 65536 / 64;
  std::shared_ptr<const void> keep_;  // what the spans point into
  std::span<const SearchHead> heads_;
  std::span<const std::uint32_t> firstStarts_;
  std::span<const std::int32_t> prefixSteps_;
  std::span<const std::int32_t> areaStarts_;
  std::span<const std::uint64_t> firstChars_{kNoChars};
  std::span<const unsigned char> tables_;
  bool keysTrimmed_ = true;
  std::size_t longestKey_ = 0;

  static const std::uint64_t kNoChars[kCharWords];
  void Point(const unsigned char* at, std::size_t count, bool trimmed);
};

struct AddressSearch::Prepared {
  AddressOrder order;
  AddressSearch search;
};

}  // namespace kirimo
