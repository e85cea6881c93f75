#pragma once
// The postal-code text inserted into a line, and the removal of a code the line already holds.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "dictionary/address_entry.h"
#include "document/rich_text.h"

namespace kirimo {


// The characters after which an address or an existing code may begin: the half-width space,
// the full-width space and the user's BoundaryChars.
class BoundarySet {
 public:
  explicit BoundarySet(std::u16string_view boundaryChars);
  // Exactly `chars`, without the spaces when `withSpaces` is false (a field's ends, as a set).
  BoundarySet(std::u16string_view chars, bool withSpaces);
  bool Contains(char16_t c) const { return set_->test(c); }

 private:
  // Shared so that copies stay cheap; the set never changes after it is built.
  std::shared_ptr<std::bitset<65536>> set_;
};

// The code forms, zero-padded: ABC-DEFG, ABCDEFG, ABC-DE, ABCDE, ABC.
std::u16string Code7Hyphenated(std::int32_t code7);
std::u16string Code7Plain(std::int32_t code7);
std::u16string Code5Hyphenated(std::int32_t code5);
std::u16string Code5Plain(std::int32_t code5);
std::u16string Code3(std::int32_t code5);  // code5 / 100

// CodeHeader + the code in the form the settings ask for + CodeFooter. Only the code is
// widened when FullWidthDigits is set; the markers stay as the user typed them.
std::u16string FormatPostalCode(const AddressEntry& entry, const Settings& settings);

// Looks for a code of `entry` already in `line` (framed by TargetHeader and TargetFooter) and
// deletes the first one found from `lineControl`, which holds the same text as `line`.
// `insertPos` (0-based) is moved so that it still points at the same place in the line.
// A text that only looks like a postal code is removed only when `isPostalCode`, asked with
// where it stands in the line, says yes. Returns true when a code was removed.
bool RemoveExistingCode(std::u16string_view line, const BoundarySet& boundaries, RichText& lineControl,
                        std::int64_t& insertPos, const AddressEntry& entry, const Settings& settings,
                        const std::function<bool(TextRange)>& isPostalCode);

}  // namespace kirimo
