#pragma once
// The dictionary's records in address-index order, as the lookup reads them.
//
// Read from the copy the index build keeps in the file, the order holds the records in their
// compact stored form and decodes each one the first time it is asked for: a lookup touches a
// few dozen of the dictionary's records, and opening the dictionary for it should not cost
// the decoding of all of them. The keys can be compared without decoding anything.

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The same read in place from memory that `keep` holds (a mapped file): nothing when it is
  // not whole and sound, or cannot be read in place (a big-endian machine, a misaligned pool).
  // `checksum`, where given, is what the caller read of the same bytes in the file
  // (CompactChecksumOfFile, which also checks every record's texts against the pool on the
  // way): it stands for the checksum and the check of the memory, whose pages then stay
  // untouched until they are used.
  static std::optional<AddressOrder> FromCompactInPlace(std::span<const unsigned char> bytes,
                                                        std::shared_ptr<const void> keep,
                                                        std::optional<std::uint64_t> checksum = std::nullopt);
  // The compact form this order reads from (empty for records given decoded).
  std::span<const unsigned char> CompactBytes() const;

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
  static std::optional<AddressOrder> InPlace(std::span<const unsigned char> bytes, std::uint64_t count,
                                             const char16_t* pool, std::size_t poolUnits);
  std::shared_ptr<const Store> store_;  // shared by copies: it never changes once made
  std::size_t size_ = 0;
};

// The compact form of records in address-index order, with its own checksum.
std::string EncodeAddressOrder(const std::vector<IndexedEntry>& records);
// Bytes at the start of the compact form that identify it: magic, counts and the checksum of
// the rest.
inline constexpr std::size_t kCompactHeadBytes = 24;

// The checksum the compact form and the prepared index carry: for damage, not for an adversary.
std::uint64_t ContentChecksum(const unsigned char* p, std::size_t n);
// The same of `n` bytes of an open file from `offset`, read rather than mapped; nothing when
// they cannot all be read.
// `look`, where given, sees every stretch as it is read, with its place from `offset` (each a
// whole number of `unit` bytes, a multiple of 32, but the last): nothing as soon as it refuses one.
using StretchLook = std::function<bool(std::size_t at, std::span<const unsigned char> bytes)>;
std::optional<std::uint64_t> ContentChecksumOfFile(int fd, std::uint64_t offset, std::size_t n,
                                                   const StretchLook& look = {}, std::size_t unit = 32);
// The checksum of the bytes after the head of the compact form of `n` bytes at `offset` of an
// open file, read as ContentChecksumOfFile reads them, with every record's texts checked against
// the pool on the way: nothing when they cannot all be read, the head's counts do not fit `n`,
// or a text lies outside the pool.
std::optional<std::uint64_t> CompactChecksumOfFile(int fd, std::uint64_t offset, std::size_t n);

}  // namespace kirimo
