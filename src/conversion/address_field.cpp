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
  if (c == u'字' || line.substr(at).starts_with(u"大字") || line.substr(at).starts_with(u"無番地")) return true;
  // 第１９地割
  if (c == u'第' && at + 1 < line.size() && ((IsDigit(line[at + 1]) && !IsZero(line[at + 1])) || IsKanjiNumeral(line[at + 1])))
    return true;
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

// A house number stands somewhere in [from, to): a group of numbers that begins with no 0 (a
// telephone number does) and is no date or time.
bool HouseNumberWithin(std::u16string_view line, std::size_t from, std::size_t to) {
  auto joins = [](char16_t c) {
    return std::u16string_view(u"-－‐―ー−/／:：").find(c) != std::u16string_view::npos;
  };
  for (std::size_t k = from; k < to; ++k) {
    if (!IsDigit(line[k])) continue;
    // The whole group: numbers and what joins them.
    std::size_t e = k;
    bool dateOrTime = false;
    while (e < to && (IsDigit(line[e]) || (joins(line[e]) && e + 1 < to && IsDigit(line[e + 1])))) {
      dateOrTime = dateOrTime || std::u16string_view(u"/／:：").find(line[e]) != std::u16string_view::npos;
      ++e;
    }
    if (e < to && line[e] == u'年') dateOrTime = true;
    if (!IsZero(line[k]) && !dateOrTime) return true;
    k = e;
  }
  return false;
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
  return ReadingAt(line, position, length, answer, BoundarySet(fieldEnds, false));
}

AddressReading ReadingAt(std::u16string_view line, std::size_t position, std::size_t length,
                         const LookupAnswer& answer, const BoundarySet& fieldEnds) {
  if (!answer.Found() || length == 0 || position >= line.size()) return AddressReading::None;
  // A municipality's own entry among them: the lookup reached no town (the municipality alone,
  // or its list of towns).
  const bool town = std::none_of(answer.entries.begin(), answer.entries.end(),
                                 [](const AddressEntry& e) { return e.IsAreaLevel(); });
  const std::size_t end = std::min(line.size(), position + length);
  // The rest of the field, as far as an address's house number and building can reach.
  constexpr std::size_t kRestOfAddress = 64;
  const std::size_t limit = std::min(line.size(), end + kRestOfAddress);
  std::size_t fieldEnd = end;
  while (fieldEnd < limit && !fieldEnds.Contains(line[fieldEnd])) ++fieldEnd;
  const AddressReading place =
      HouseNumberWithin(line, end, fieldEnd) ? AddressReading::PlaceAndNumber : AddressReading::PlaceName;
  if (!town) return place;
  // The reading took the chome, the block or the floor with the town.
  if (EndsWithNumberOrUnit(line.substr(position, end - position))) return AddressReading::Address;
  std::size_t k = end;
  while (k < line.size() && IsSpace(line[k])) ++k;
  if (k >= line.size()) return AddressReading::Address;
  if (fieldEnds.Contains(line[k])) return AddressReading::Address;
  if (HouseNumberAt(line, k)) return AddressReading::Address;
  return place;
}

std::size_t WholeAddressStart(std::u16string_view line, std::size_t first, std::size_t position,
                              const AddressEntry& entry, const BoundarySet& boundaries) {
  position = std::min(position, line.size());
  // Nothing but spaces after a part in front can make it one of the address's: where no space
  // stands right before the reading (the common case), the address begins there.
  if (position <= first || !IsSpace(line[position - 1])) return position;
  // The address as the dictionary has it, with and without its prefecture: the parts in front
  // must be where it begins.
  const std::u16string withPrefecture = NormalizeForLookup(std::u16string(PrefectureName(entry.prefCode)) + entry.address);
  const std::u16string alone = NormalizeForLookup(entry.address);
  // The first character the reading at `position` begins with: the parts in front must lead
  // up to it (寝屋川市 in front of 大阪府寝屋川市本町 is another field's name, not a part).
  const std::u16string next = NormalizeForLookup(line.substr(position, 2));
  if (next.empty()) return position;
  auto leadsUp = [&](const std::u16string& address, const std::u16string& parts) {
    return address.size() > parts.size() && address.starts_with(parts) && address[parts.size()] == next.front();
  };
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
    if (folded.empty() || !(leadsUp(withPrefecture, folded) || leadsUp(alone, folded))) break;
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
