#pragma once
// One decoded dictionary entry, and the same with its key as the address index holds it.

#include <cstdint>
#include <string>

namespace kirimo {

struct AddressEntry {
  std::int32_t code7 = 0;     // the seven digits as one number
  std::int32_t code5 = 0;     // old code as a 5-digit number; a 3-digit code times 100
  int prefCode = 0;           // 1..47: the prefectures
  std::u16string address;     // without prefecture, as shown and searched for in documents
  std::u16string note;        // "" when none
  std::u16string matchKey;    // the trimmed stored key, compared with the normalised text

  bool IsAreaLevel() const { return code7 % 100 == 0; }
  bool operator==(const AddressEntry&) const = default;
};

// One record of the address index: the stored key as it is (the sort key) and the decoded entry.
struct IndexedEntry {
  std::u16string key;
  AddressEntry entry;
};

}  // namespace kirimo
