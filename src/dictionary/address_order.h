#pragma once
// The dictionary's records in address-index order, as the lookup reads them.
//
// Read from the copy the index build keeps in the file, the order holds the records in their
// compact stored form and decodes each one the first time it is asked for: a lookup touches a
// few dozen of the dictionary's records, and opening the dictionary for it should not cost
// the decoding of all of them. The keys can be compared without decoding anything.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/address_entry.h"

namespace kirimo {

// Memory for the compact form (see NewCompactBuffer).
using CompactBuffer = std::unique_ptr<char16_t[], void (*)(void*)>;
CompactBuffer NewCompactBuffer(std::size_t bytes);

class AddressOrder {
 public:
  AddressOrder();
  // Records decoded already, in address-index order.
  explicit AddressOrder(std::vector<IndexedEntry> records);
  // The compact form (EncodeAddressOrder); nothing when it is not whole and sound.
  static std::optional<AddressOrder> FromCompact(std::string_view bytes);
  // The same, taking over a buffer that holds it (`byteCount` bytes).
  static std::optional<AddressOrder> FromCompact(CompactBuffer units, std::size_t byteCount);

  std::size_t size() const { return size_; }
  // The record, decoded on first use. Safe to call from several threads; the reference stays
  // valid as long as this order (or a copy of it) lives.
  const IndexedEntry& operator[](std::size_t i) const;
  // Parts of a record without decoding it.
  std::u16string_view Key(std::size_t i) const;
  std::u16string_view MatchKey(std::size_t i) const;
  std::int32_t Code7(std::size_t i) const;
  std::int16_t PrefCode(std::size_t i) const;

 private:
  struct Store;
  std::shared_ptr<const Store> store_;  // shared by copies: it never changes once made
  std::size_t size_ = 0;
};

// The compact form of records in address-index order, with its own checksum.
std::string EncodeAddressOrder(const std::vector<IndexedEntry>& records);

}  // namespace kirimo
