#pragma once
// Recognition beyond the plain lookup: the address lists people keep write a town otherwise than
// the dictionary does (a leading 大字, other numerals, spaces between the parts, a Kyoto street
// description, a shortened name) and leave the choice among a town's entries to the house number
// or the floor that follows. The refined lookup reads that text and the entries' notes to settle
// what the plain lookup would have asked, and where a choice is still needed it offers the same
// list with the best-fitting candidate selected first.
//
// It only ever takes a candidate the text supports: when in doubt the user is asked.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/lookup.h"

namespace kirimo {

// The lookup with the refinement: the plain lookup's answer, settled or rewritten where the
// text supports it, with the rule that did so and, for a choice, the best-fitting candidate
// preselected (a municipality's own entry listed last). It asks nobody.
LookupAnswer LookupAddressRefined(const AddressIndex& index, std::u16string_view text);
// The same with its entries given as the index's own (in `entries`, valid while the index lives;
// the answer's left empty): for a caller that only reads them.
LookupAnswer LookupAddressRefinedEntries(const AddressIndex& index, std::u16string_view text,
                                         std::vector<const AddressEntry*>& entries);

// The parts of the refinement, exposed for their tests.
namespace refine {

// A numeral written with kanji (一 to 九十九, with 〇 and 十) or with wide digits: its value, or
// -1. `used` receives the characters it took.
int ReadNumeral(std::u16string_view text, std::size_t& used);
// One of the kanji a numeral is written with: 〇 to 九 and 十.
bool IsKanjiNumeral(char16_t c);

// The numbers the text after a town gives: the chome when written (N丁目, or read from the
// first of several numbers), and the first number (the 番地 when no chome is written).
struct HouseNumber {
  int first = -1;        // the first number, -1 when the text starts with none
  int chome = -1;        // the number written before 丁目, -1 when none is written
  int afterChome = -1;   // the number after "N丁目"
  int parts = 0;         // how many numbers joined by "－", "の", "番", "番地" or "号"
  bool oaza = false;     // the text begins with 大字 or 字
};
HouseNumber ReadHouseNumber(std::u16string_view tail);

// The part of a text that belongs to its field: up to a comma, tab, quote or bracket.
std::u16string_view WithinField(std::u16string_view text);

}  // namespace refine

}  // namespace kirimo
