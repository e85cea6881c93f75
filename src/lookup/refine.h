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

// What the refined lookup did with one text.
struct RefineOutcome {
  // The rule that settled or rewrote the lookup ("" when the plain lookup's answer stands
  // untouched): a short English name, shown by kirimo-cli lookup --verbose.
  std::u16string rule;
  // Characters of the looked-up text that the address took, counted from its start; 0 when the
  // address is the dictionary's own spelling as the text has it (the caller finds it there).
  std::size_t matchedChars = 0;
  // The candidates offered, in their order (empty when none were offered) and the one selected
  // first among them.
  std::vector<AddressEntry> offered;
  int preselected = -1;
};

// The refined lookup's answer, given without asking anybody.
struct RefinedAnswer {
  // One entry: the address is settled. Several: the entries to choose from, in the order they
  // are offered (a municipality's own entry last). None: no address begins the text.
  std::vector<AddressEntry> candidates;
  // Where a list is offered, the index it selects first (the best-fitting candidate).
  int preselected = -1;
  // Characters of the text that the address took (0: as many as the dictionary's spelling).
  std::size_t matchedChars = 0;
  std::u16string rule;     // the rules that settled or rewrote it, "" for the plain lookup's answer
  bool cut = false;        // the list stops at the 200th entry
  std::u16string message;  // what to say about the cut list
  std::u16string lookedUp; // the text as looked up
};
RefinedAnswer ReadAddress(const AddressIndex& index, std::u16string_view text);

// The lookup with the refinement. Returns as LookupAddress does; `outcome` (optional) tells how.
bool LookupAddressRefined(const AddressIndex& index, std::u16string_view text, UserPort& port,
                          AddressEntry& current, RefineOutcome* outcome = nullptr);

// The parts of the refinement, exposed for their tests.
namespace refine {

// A numeral written with kanji (一 to 九十九, with 〇 and 十) or with wide digits: its value, or
// -1. `used` receives the characters it took.
int ReadNumeral(std::u16string_view text, std::size_t& used);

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
