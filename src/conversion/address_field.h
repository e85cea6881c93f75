#pragma once
// Which field of a line holds its address, and where that address begins and ends.
//
// Lists keep a name in front of the address (`名称,住所`), and a name often begins with a place
// (世田谷区　砧総合支所, 寝屋川市, 札幌市中央区役所). The lookup reads such a name as a place, so
// the line's code belongs to the field where a whole address is read: a town after its
// municipality, followed by its house number or by nothing more. A field before it that only
// begins with a place name is left alone.
//
// An address written with spaces between its parts (静岡県 静岡市清水区 天神 2-14-15) is one
// address: its code goes in front of its first part, or behind its house number.

#include <cstddef>
#include <string>
#include <string_view>

#include "conversion/code_text.h"
#include "lookup/lookup.h"

namespace kirimo {

// Characters that end an address whatever the boundary setting holds, with the refinement on:
// the tab of a list pasted from a spreadsheet, the full-width colon (本社：…) and the common
// Japanese punctuation.
inline constexpr std::u16string_view kAddressEnds = u"\t：、。「」『』【】";

// The boundary characters a run works with: the setting's own, and with the refinement the
// address ends above (each once).
std::u16string RunBoundaryChars(std::u16string_view setting, bool refine);

// How much of an address the lookup read at a position, in increasing order of fullness.
enum class AddressReading {
  None,             // no entry
  PlaceName,        // a municipality only, or a town followed by other words (a branch, an office)
  PlaceAndNumber,   // the same, with a house number further on in its field
  Address,          // a town, followed by its house number, the end of its field, or nothing more
};

// What `answer`, read at `position` of `line` and taking `length` characters of it, reads.
// `fieldEnds` are the characters (besides the spaces) that end a field.
AddressReading ReadingAt(std::u16string_view line, std::size_t position, std::size_t length,
                         const LookupAnswer& answer, std::u16string_view fieldEnds);
// The same with the field's ends as a set (BoundarySet(fieldEnds, false)), for a run that reads
// many positions.
AddressReading ReadingAt(std::u16string_view line, std::size_t position, std::size_t length,
                         const LookupAnswer& answer, const BoundarySet& fieldEnds);

// Where the address read at `position` begins: further back when the parts in front of it,
// separated from it only by spaces, are the start of `entry`'s own address (its prefecture,
// its municipality). Never before `first`.
std::size_t WholeAddressStart(std::u16string_view line, std::size_t first, std::size_t position,
                              const AddressEntry& entry, const BoundarySet& boundaries);

// Where the address that ends at `end` really ends: a house number written after a space
// (天神 2-14-15) still belongs to it.
std::size_t WholeAddressEnd(std::u16string_view line, std::size_t end, const BoundarySet& boundaries);

}  // namespace kirimo
