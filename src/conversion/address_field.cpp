#include "conversion/address_field.h"

#include <algorithm>

#include "lookup/normalize.h"

namespace kirimo {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'　'; }

bool IsDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }

bool IsZero(char16_t c) { return c == u'0' || c == u'０'; }

bool IsKanjiNumeral(char16_t c) { return std::u16string_view(u"一二三四五六七八九十〇").find(c) != std::u16string_view::npos; }

// What a house number, a chome or a floor is written with.
bool IsHouseNumberChar(char16_t c) {
  return IsDigit(c) || IsKanjiNumeral(c) ||
         std::u16string_view(u"-－‐―ー−の丁目番地号条線階FｆＦf").find(c) != std::u16string_view::npos;
}

// A house number begins at `at`: a number that is no telephone number (those begin with 0), or
// a part named with 字 / 大字.
bool HouseNumberAt(std::u16string_view line, std::size_t at) {
  if (at >= line.size()) return false;
  const char16_t c = line[at];
  if (c == u'字' || line.substr(at).starts_with(u"大字")) return true;
  return (IsDigit(c) && !IsZero(c)) || IsKanjiNumeral(c);
}

// The run from `at` up to the next boundary is a house number alone (２－１４－１５, 3F, 十番地),
// not a telephone number, a date or a word.
bool HouseNumberRun(std::u16string_view line, std::size_t at, std::size_t end) {
  if (at >= end || !HouseNumberAt(line, at) || line[at] == u'字' || line[at] == u'大') return false;
  for (std::size_t k = at; k < end; ++k) {
    if (!IsHouseNumberChar(line[k])) return false;
  }
  return true;
}

bool EndsWithNumberOrUnit(std::u16string_view matched) {
  if (matched.empty()) return false;
  const char16_t c = matched.back();
  return IsDigit(c) || IsKanjiNumeral(c) || std::u16string_view(u"目番号階地条").find(c) != std::u16string_view::npos;
}

}  // namespace

std::u16string RunBoundaryChars(std::u16string_view setting, bool refine) {
  std::u16string chars(setting);
  if (!refine) return chars;
  for (const char16_t c : kAddressEnds) {
    if (chars.find(c) == std::u16string::npos) chars += c;
  }
  return chars;
}

AddressReading ReadingAt(std::u16string_view line, std::size_t position, std::size_t length,
                         const LookupAnswer& answer, std::u16string_view fieldEnds) {
  if (!answer.Found() || length == 0 || position >= line.size()) return AddressReading::None;
  // A municipality's own entry among them: the lookup reached no town (the municipality alone,
  // or its list of towns).
  const bool town = std::none_of(answer.entries.begin(), answer.entries.end(),
                                 [](const AddressEntry& e) { return e.IsAreaLevel(); });
  if (!town) return AddressReading::PlaceName;
  const std::size_t end = std::min(line.size(), position + length);
  // The reading took the chome, the block or the floor with the town.
  if (EndsWithNumberOrUnit(line.substr(position, end - position))) return AddressReading::Address;
  std::size_t k = end;
  while (k < line.size() && IsSpace(line[k])) ++k;
  if (k >= line.size()) return AddressReading::Address;
  if (fieldEnds.find(line[k]) != std::u16string_view::npos) return AddressReading::Address;
  if (HouseNumberAt(line, k)) return AddressReading::Address;
  return AddressReading::PlaceName;
}

std::size_t WholeAddressStart(std::u16string_view line, std::size_t first, std::size_t position,
                              const AddressEntry& entry, const BoundarySet& boundaries) {
  position = std::min(position, line.size());
  // The address as the dictionary has it, with and without its prefecture: the parts in front
  // must be where it begins.
  const std::u16string withPrefecture = NormalizeForLookup(std::u16string(PrefectureName(entry.PrefCode)) + entry.Address);
  const std::u16string alone = NormalizeForLookup(entry.Address);
  std::size_t start = position;
  std::u16string taken;  // the parts in front taken so far, without the spaces between them
  while (start > first) {
    std::size_t j = start;
    while (j > first && IsSpace(line[j - 1])) --j;
    if (j == start || j == first) break;  // no space in front: the address begins here
    std::size_t k = j;
    while (k > first && !boundaries.Contains(line[k - 1])) --k;
    std::u16string part(line.substr(k, j - k));
    part += taken;
    const std::u16string folded = NormalizeForLookup(part);
    if (folded.empty() || !(withPrefecture.starts_with(folded) || alone.starts_with(folded))) break;
    taken = std::move(part);
    start = k;
  }
  return start;
}

std::size_t WholeAddressEnd(std::u16string_view line, std::size_t end, const BoundarySet& boundaries) {
  std::size_t e = std::min(end, line.size());
  while (e < line.size() && !boundaries.Contains(line[e])) ++e;
  // Spaces, then a house number alone: one more part of the address.
  while (e < line.size() && IsSpace(line[e])) {
    std::size_t k = e;
    while (k < line.size() && IsSpace(line[k])) ++k;
    std::size_t m = k;
    while (m < line.size() && !boundaries.Contains(line[m])) ++m;
    if (!HouseNumberRun(line, k, m)) break;
    e = m;
  }
  return e;
}

}  // namespace kirimo
