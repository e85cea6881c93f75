#pragma once
// The dictionary's remarks on its entries as structured data: chome and 番地 ranges, the places a
// remark lists, （その他）, （丁目）/（大字）/（番地）, buildings and their floors, sides and
// street descriptions. Each remark is parsed once per index (NoteShapeOf keeps the shapes) and
// the rules match the shapes, not the strings.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/address_entry.h"

namespace kirimo {

class AddressIndex;

namespace refine {

struct NoteShape {
  enum Kind { Plain, ChomeList, BanchiList, Other, ChomeMark, OazaMark, BanchiMark, ExceptBuildings, Floor,
              Name, Names, Mixed, Side };
  // One place of a list such as "釜沢、善舞森、土浮山２～５番地": its folded name and, when
  // given, the house numbers of it that the entry covers.
  struct Place {
    std::u16string name;
    std::vector<std::pair<int, int>> ranges;
  };
  Kind kind = Plain;
  std::vector<std::pair<int, int>> ranges;  // ChomeList, BanchiList: the numbers it covers
  std::vector<int> chomes;                  // Mixed: the chome it names
  std::u16string name;                      // Name: the folded place name; Side: 北, 南, 東 or 西
  std::vector<Place> places;                // Names: the places it lists
  std::vector<std::u16string> streets;      // the street descriptions it lists, in the reader's folding

  bool Covers(int n) const;
};

// The shape of a remark, parsed the first time it is met in this index and kept.
const NoteShape& NoteShapeOf(const AddressIndex& index, std::u16string_view note);
// The same, parsed anew.
NoteShape ParseNote(std::u16string_view note);

bool IsFloorNote(std::u16string_view note);

enum class Fit { Excluded, Weak, Strong };

// How well each candidate's note fits the text after the key. `tail` is within its field.
// `shapes`, where given, receives each candidate's note shape.
std::vector<Fit> FitNotes(const AddressIndex& index, const std::vector<const AddressEntry*>& list, std::u16string_view tail,
                          bool oazaWritten, std::vector<const NoteShape*>* shapes = nullptr);

// How well a Kyoto entry's note fits the street description written before its town: 3 when
// the note lists it as written, 2 when it lists the same street and cross street, 1 when it
// lists the street, 0 otherwise.
int StreetFit(const NoteShape& shape, std::u16string_view description);

}  // namespace refine
}  // namespace kirimo
