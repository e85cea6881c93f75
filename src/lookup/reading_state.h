#pragma once
// The state the refined lookup's rules read and propose: what the plain lookup answered for a
// text, the text as the rules have rewritten it, and how the answer was reached. Internal to
// the lookup: the rules (rules_*.cpp) and their driver (refine.cpp) share it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/address_entry.h"

namespace kirimo {

class AddressIndex;

namespace refine {

// One lookup's answer before anyone was asked.
struct Found {
  // One entry: taken as it is; several: to choose from. The index's own entries, which live as
  // long as the index: copied only into the answer.
  std::vector<const AddressEntry*> list;
  int visited = 0;
  bool cut = false;  // the lookup's list was cut at its limit

  bool Any() const { return !list.empty(); }
  const std::u16string& Key() const { return list.front()->matchKey; }
  // The lookup found only a municipality: its area entry, followed by its whole area.
  bool CityOnly() const;
  bool SameCode() const;
};

// The plain lookup of a text, its answer kept instead of asked.
Found Plain(const AddressIndex& index, std::u16string_view text);
// The same of the name of prefecture `pref` ("" for 0) followed by `text`.
Found PlainIn(const AddressIndex& index, int pref, std::u16string_view text);

// The normalised text after its rewrites, with, for each of its characters, where it came from
// in the text before them: a key that matched the rewritten text tells how much of the
// original it took.
struct Rewritten {
  std::u16string text;
  // text.size() + 1 entries; none while nothing was rewritten (each character its own origin).
  std::vector<std::size_t> origin;

  std::size_t Origin(std::size_t k) const { return origin.empty() ? k : origin[k]; }
  static Rewritten Of(std::u16string s);
  // [from, to) replaced by `with`.
  Rewritten Replace(std::size_t from, std::size_t to, std::u16string_view with) const;
};

// What stays the same while the rules read one text.
struct Context {
  const AddressIndex& index;
  std::u16string_view text;    // as given
  std::u16string_view rest;    // after the prefecture's name, trimmed (a view into text)
  int writtenPref = 0;
  std::size_t prefixChars = 0;  // the prefecture name and the spaces after it
  bool alwaysCount = false;     // tell the characters the address took even in the dictionary's spelling
};

// One reading of the text: the answer so far and how it was reached. A rule changes it only
// when it proposes a new reading (and says so).
struct Reading {
  Found found;
  Rewritten r;
  int pref = 0;   // the prefecture the reading is in (0: any)
  std::u16string rule;     // the rules that settled or rewrote it
  bool rewritten = false;  // the answer is for a rewritten text
  bool asked = false;      // a rule found the text doubtful: the list is offered, never settled
  bool oazaWritten = false;  // the text wrote 大字 before the town the lookup found
  bool levelsRead = false;   // the municipality and town were read level by level already
  bool spacesDropped = false;  // spaces after the municipality were taken out of r
  std::size_t levelsAreas = 0;  // the municipalities whose towns that reading found
  std::size_t matchEnd = 0;     // in r: where the address ends when a rule read past the key
  std::size_t matchOrigin = 0;  // in the normalised text: the same, where a rule says so
  int preselect = -1;
  std::u16string kyotoStreet;  // the street description read before a Kyoto town

  // The plain lookup of a rewritten text, in the reading's prefecture.
  Found Lookup(const Context& c, const Rewritten& text) const;
  // Takes a rewritten lookup's answer when it found more than `than` characters of a town.
  bool Take(Found answer, Rewritten text, std::size_t than, std::u16string_view name);
  // The text after the key, within its field.
  std::u16string_view Tail() const;
};

// A rule: reads the context and the current reading and, where the text supports another
// reading, puts it in place and returns true; otherwise leaves the reading as it was.
using RuleFunction = bool (*)(const Context&, Reading&);

// The rules, one function each (rules_places.cpp, rules_town.cpp, rules_notes.cpp).
bool ReadLevels(const Context& c, Reading& n, bool townOnly);
// The same with the new reading made in `into` (a copy of `n` changed), `n` left as it is;
// null: in `n`.
bool ReadLevelsInto(const Context& c, Reading& n, Reading* into, bool townOnly);
bool LevelsFromNothing(const Context& c, Reading& n);
bool TownFirst(const Context& c, Reading& n);
bool LevelsAfterCity(const Context& c, Reading& n);
bool OtherWards(const Context& c, Reading& n);
bool OtherSpellings(const Context& c, Reading& n);
bool Kyoto(const Context& c, Reading& n);
bool Spaces(const Context& c, Reading& n);
bool Oaza(const Context& c, Reading& n);
bool OazaThenNumerals(const Context& c, Reading& n);
bool Numerals(const Context& c, Reading& n, std::size_t from);
bool NumeralsAfterKey(const Context& c, Reading& n);
bool ChomeFirst(const Context& c, Reading& n);
bool ShortenedTown(const Context& c, Reading& n);
bool CityNumber(const Context& c, Reading& n);
bool Floors(const Context& c, Reading& n);
bool Notes(const Context& c, Reading& n);

// Spaces after the municipality taken out, so that the rules read the town right after it.
void DropSpacesAfterCity(Reading& n);
// The municipality's own entry moved to the end of a list; `select` follows its entry.
void CatchAllLast(Reading& n, int& select);

// Small helpers the rules share.
bool StartsWith(std::u16string_view text, std::u16string_view head);
bool EndsWith(std::u16string_view text, std::u16string_view tail);
bool IsSpace(char16_t c);
bool IsWideDigit(char16_t c);
std::u16string KanjiNumber(int n);
std::u16string WideNumber(int n);

// A candidate list that was shown because a chome or 番地 is the deciding part has no
// chome above this; a first number above it is a 番地.
inline constexpr int kLargestChome = 30;

}  // namespace refine
}  // namespace kirimo
