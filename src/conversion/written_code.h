#pragma once
// Postal codes a document already holds: found in a line of text or read from a cell, and
// compared with the code an address has.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "conversion/code_text.h"
#include "dictionary/address_entry.h"

namespace kirimo {

struct WrittenCode {
  std::size_t begin = 0;      // what a replacement removes: the marker, the code, the footer
  std::size_t end = 0;
  std::size_t codeBegin = 0;  // the code itself
  std::size_t codeEnd = 0;
  std::u16string digits;      // narrow: 7, 5 or 3 of them
  bool hyphen = false;        // written with a hyphen after the third digit
  bool wide = false;          // written in full-width digits
  bool marked = false;        // found behind the code header (〒)
};

// The first code in `line` at or after `from`: behind `header` (spaces allowed between), in
// any of its forms (ABC-DEFG, ABCDEFG, ABC-DE, ABCDE, ABC), the footer taken with it when it
// follows; or, without a marker, a 7-digit code (ABC-DEFG or ABCDEFG) that stands as a field of
// its own (a boundary or the line's start before it, a boundary, a space or the end after it).
std::optional<WrittenCode> FindWrittenCode(std::u16string_view line, const BoundarySet& boundaries,
                                           std::u16string_view header, std::u16string_view footer,
                                           std::size_t from = 0);

// The text of a cell read as a postal code (spaces around it and a leading 〒 allowed): its
// narrow digits, or nothing when the cell holds anything else.
std::optional<WrittenCode> ReadCodeCell(std::u16string_view cell);

// Whether written digits are the entry's code: 7 digits its Code7, 5 its Code5, 3 the
// 3-digit form of a Code5 that has one.
bool CodeAgrees(std::u16string_view digits, const AddressEntry& entry);

// The written digits as shown to a user: ABC-DEFG, ABC-DE or ABC.
std::u16string ShowCode(std::u16string_view digits);

// The code alone, as a cell gets it: the form the settings choose (7-digit or old, hyphen,
// width), without header, footer or padding.
std::u16string CellCode(const AddressEntry& entry, const Settings& settings);

// The entry's code in the same form as `like` was written (digits, hyphen, width), so that a
// corrected code looks like the one it replaces.
std::u16string CodeLike(const AddressEntry& entry, const WrittenCode& like);

}  // namespace kirimo
