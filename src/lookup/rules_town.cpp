// The rules that read the town after a municipality, as people write it otherwise than the
// dictionary: a Kyoto street description, spaces, 大字/字, numerals, the chome first, a
// shortened name, or a house number right after the municipality.

#include <algorithm>
#include <set>

#include "lookup/folding.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "lookup/notes.h"
#include "lookup/places.h"
#include "lookup/reading_state.h"
#include "lookup/refine.h"
#include "lookup/words.h"
#include "text/text.h"

namespace kirimo {
namespace refine {

namespace {

constexpr std::u16string_view kKanjiDigitChars = u"一二三四五六七八九";

bool KyotoStreetAlone(const Context& c, Reading& rd);
bool OnePrefecture(const Context& c, const Reading& rd, std::u16string_view key);

}  // namespace

std::u16string KanjiNumber(int n) {
  std::u16string out;
  if (n >= 10) {
    if (n / 10 > 1) out += u"〇一二三四五六七八九"[n / 10];
    out += u'十';
  }
  if (n % 10 != 0 || n == 0) out += u"〇一二三四五六七八九"[n % 10];
  return out;
}

std::u16string WideNumber(int n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += static_cast<char16_t>(u'０' + (c - '0'));
  return out;
}

// Kyoto: "京都市下京区烏丸通塩小路下る東塩小路町" names its town after the street description.
bool Kyoto(const Context& c, Reading& rd) {
  if (rd.pref != 0 && rd.pref != 26) return false;
  const std::u16string_view s = rd.r.text;
  if (!StartsWith(s, u"京都市")) return false;
  const std::size_t ward = s.find(u'区', 4);
  if (ward == std::u16string_view::npos || ward > 5) return false;
  const std::size_t wardEnd = ward + 1;
  // The description runs up to the town: find its last direction word before the house number
  // (a "４丁目" right after the direction word belongs to the description).
  const std::u16string_view field = WithinField(s.substr(wardEnd));
  std::size_t end = 0;
  for (std::u16string_view word : words::kKyotoDirections) {
    for (std::size_t at = field.find(word); at != std::u16string_view::npos; at = field.find(word, at + 1)) {
      const bool numberBefore = std::any_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(at),
                                            [](char16_t ch) { return IsWideDigit(ch); });
      if (!numberBefore) end = std::max(end, at + word.size());
    }
  }
  // A street and a landmark instead of a direction ("堀川通二条城前"): the description ends at
  // 前, where a town of the ward follows it.
  bool landmark = false;
  if (end == 0) {
    const std::size_t street = field.find(u'通');
    const std::size_t front = street == std::u16string_view::npos ? street : field.find(u'前', street + 2);
    if (front == std::u16string_view::npos ||
        std::any_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(front), [](char16_t ch) { return IsWideDigit(ch); }))
      return false;
    end = front + 1;
    landmark = true;
  }
  // The plain lookup read past the description: its town is the one written after it.
  if (rd.found.Any() && rd.found.Key().size() > wardEnd + end) return false;
  std::size_t townStart = wardEnd + end;
  while (townStart < s.size() && IsSpace(s[townStart])) ++townStart;
  std::size_t used = 0;
  if (townStart < s.size() && ReadNumeral(s.substr(townStart), used) > 0 &&
      StartsWith(s.substr(townStart + used), u"丁目")) {
    townStart += used + 2;
    while (townStart < s.size() && IsSpace(s[townStart])) ++townStart;
  }
  const std::u16string description(field.substr(0, end));
  const std::size_t descriptionEnd = rd.r.Origin(wardEnd + end);
  // A description written without 通 that begins with a town of the ward (丸太町柳馬場東入菊屋町,
  // the town 丸太町): the town after it is meant only where one of its entries lists that street.
  const bool plainTown = rd.found.Any() && !rd.found.CityOnly() && rd.found.Key().size() > wardEnd &&
                         field.substr(rd.found.Key().size() - wardEnd, 1) != u"通";
  if (townStart < s.size()) {
    const Rewritten r = rd.r.Replace(wardEnd, townStart, u"");
    Found after = rd.Lookup(c, r);
    if (plainTown && after.Any()) {
      std::u16string street = std::u16string(field.substr(0, rd.found.Key().size() - wardEnd)) + u"通";
      street += field.substr(rd.found.Key().size() - wardEnd, end - (rd.found.Key().size() - wardEnd));
      const bool named = std::any_of(after.list.begin(), after.list.end(), [&](const AddressEntry* e) {
        return StreetFit(NoteShapeOf(c.index, e->note), street) > 0;
      });
      if (!named) return false;
    }
    if (rd.Take(std::move(after), r, wardEnd, u"kyoto-street")) {
      rd.kyotoStreet = description;
      return true;
    }
  }
  if (landmark) return false;
  // The town after the description is not in the dictionary: the street's own name that the
  // plain lookup took is no answer. The ward's list is offered instead.
  const Rewritten r = rd.r.Replace(wardEnd, s.size(), u"");
  Found wardList = rd.Lookup(c, r);
  if (!wardList.Any()) return false;
  rd.found = std::move(wardList);
  rd.r = r;
  rd.kyotoStreet = description;
  rd.rule = u"kyoto-street";
  rd.rewritten = true;
  rd.asked = true;
  if (KyotoStreetAlone(c, rd)) rd.matchOrigin = descriptionEnd;
  return true;
}

// Spaces between the municipality and the town ("千代田区　永田町"): the town read without them.
bool Spaces(const Context& c, Reading& rd) {
  if (!rd.spacesDropped) return false;
  const std::size_t city = rd.found.Key().size();
  if (!rd.Take(rd.Lookup(c, rd.r), rd.r, city, u"spaces")) return false;
  Oaza(c, rd);
  Numerals(c, rd, rd.found.Key().size());
  return true;
}

void DropSpacesAfterCity(Reading& rd) {
  const std::size_t city = rd.found.Key().size();
  std::size_t i = city;
  while (i < rd.r.text.size() && IsSpace(rd.r.text[i])) ++i;
  if (i == city) return;
  rd.r = rd.r.Replace(city, i, u"");
  rd.spacesDropped = true;
}

// 大字 / 字 that the dictionary's town names leave out: before the town ("大字大瀬"), or between
// a town and its part ("一箕町大字八幡"). Tried while each removal finds a longer key.
bool Oaza(const Context& c, Reading& rd) {
  bool any = false;
  // A town named 大 (白河市大) makes "白河市大字…" find it: 大字 read across the key's end.
  {
    const std::size_t key = rd.found.Key().size();
    if (key >= 2 && key < rd.r.text.size() && rd.r.text[key - 1] == u'大' && rd.r.text[key] == u'字' && !rd.found.CityOnly()) {
      const Rewritten r = rd.r.Replace(key - 1, key + 1, u"");
      Found f = rd.Lookup(c, r);
      if (f.Any() && !f.CityOnly() && f.Key().size() > key - 1) {
        rd.found = std::move(f);
        rd.r = r;
        rd.rule = u"oaza";
        rd.rewritten = true;
        rd.oazaWritten = true;
        any = true;
      } else {
        // The town 大 followed by a part named 字…: unlikely; the municipality's list is offered.
        const Rewritten city = rd.r.Replace(key - 1, rd.r.text.size(), u"");
        Found whole = rd.Lookup(c, city);
        if (!whole.Any() || !whole.CityOnly()) return false;
        rd.found = std::move(whole);
        rd.r = city;
        rd.rule = u"oaza";
        rd.rewritten = true;
        rd.asked = true;
        return true;
      }
    }
  }
  for (int round = 0; round < 3; ++round) {
    const std::size_t key = rd.found.Key().size();
    const std::u16string_view field = WithinField(std::u16string_view(rd.r.text).substr(key));
    std::size_t from = std::u16string_view::npos, to = 0;
    std::size_t i = 0;
    while (i < field.size() && IsSpace(field[i])) ++i;
    bool wholePart = false;
    bool oaza = false;
    if (StartsWith(field.substr(i), u"大字")) {
      from = 0, to = i + 2;
      oaza = true;
    } else if (StartsWith(field.substr(i), u"字")) {
      from = 0, to = i + 1;
      // After a town a 字 begins the name of its part, which the dictionary may list joined to
      // the town (羽根町字陣場: 羽根町陣場); only the whole part names such an entry
      // (吉岡字東柴崎 is in 吉岡, not in 吉岡東).
      wholePart = !rd.found.CityOnly();
    } else if (rd.found.CityOnly()) {
      // Inside the town: 一箕町大字八幡, 常呂町字常呂 (only the whole part after a 字).
      std::size_t at = field.find(u"大字");
      std::size_t length = 2;
      if (at == std::u16string_view::npos) {
        at = field.find(u'字');
        length = 1;
        wholePart = true;
      }
      const bool numberBefore =
          at != std::u16string_view::npos &&
          std::any_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(at), [](char16_t ch) { return IsWideDigit(ch); });
      if (at != std::u16string_view::npos && at > 0 && !numberBefore) from = at, to = at + length;
    }
    if (from == std::u16string_view::npos) break;
    while (key + to < rd.r.text.size() && IsSpace(rd.r.text[key + to])) ++to;
    const Rewritten r = rd.r.Replace(key + from, key + to, u"");
    Found f = rd.Lookup(c, r);
    if (wholePart && f.Any()) {
      const std::size_t end = f.Key().size();
      const bool whole = end >= r.text.size() || IsWideDigit(r.text[end]) || IsSpace(r.text[end]) ||
                         WithinField(std::u16string_view(r.text).substr(end)).empty();
      if (!whole) break;
    }
    if (!rd.Take(std::move(f), r, key, u"oaza")) break;
    rd.oazaWritten = oaza;
    any = true;
  }
  return any;
}

// After a municipality, 大字 before the town, and then the town's numerals written the other way.
bool OazaThenNumerals(const Context& c, Reading& rd) {
  if (!Oaza(c, rd)) return false;
  if (!rd.asked) Numerals(c, rd, rd.found.Key().size());
  return true;
}

// "新琴似７条" where the dictionary writes 新琴似七条, and the other way round: the first numeral
// of the town (after `from`) that a unit follows, written the other way.
bool Numerals(const Context& c, Reading& rd, std::size_t from) {
  const std::u16string_view s = rd.r.text;
  const std::u16string_view field = WithinField(s.substr(from));
  for (std::size_t i = 0; i < field.size() && i < 12; ++i) {
    if (!IsWideDigit(field[i]) && field[i] != u'十' && kKanjiDigitChars.find(field[i]) == std::u16string_view::npos)
      continue;
    std::size_t used = 0;
    const int n = ReadNumeral(field.substr(i), used);
    if (n <= 0 || n > 99) return false;
    const std::u16string_view after = field.substr(i + used);
    if (StartsWith(after, u"丁目")) return false;  // a chome: the dictionary writes it in digits
    const bool unit = std::any_of(words::kNumberedUnits.begin(), words::kNumberedUnits.end(),
                                  [&](std::u16string_view u) { return StartsWith(after, u); });
    if (!unit) return false;
    const std::u16string other = IsWideDigit(field[i]) ? KanjiNumber(n) : WideNumber(n);
    const Rewritten r = rd.r.Replace(from + i, from + i + used, other);
    Found f = rd.Lookup(c, r);
    if (f.Any() && f.Key().size() > from + i + other.size()) return rd.Take(std::move(f), r, from, u"numerals");
    return false;
  }
  return false;
}

bool NumeralsAfterKey(const Context& c, Reading& rd) { return Numerals(c, rd, rd.found.Key().size()); }

// "保原町３－１" where the dictionary lists 保原町３丁目 as a town of its own: the first of several
// numbers after the town read as its chome. `from` is where the town begins.
bool ChomeFirst(const Context& c, Reading& rd) {
  const std::size_t from = rd.found.Key().size();
  const std::u16string_view field = WithinField(std::u16string_view(rd.r.text).substr(from));
  std::size_t i = 0;
  while (i < field.size() && !IsWideDigit(field[i])) {
    if (IsSpace(field[i])) return false;
    ++i;
  }
  if (i >= field.size() || i > 12 || field[i] == u'０') return false;
  const HouseNumber h = ReadHouseNumber(field.substr(i));
  if (h.chome >= 0 || h.parts < 2 || h.first > kLargestChome) return false;
  std::size_t used = 0;
  ReadNumeral(field.substr(i), used);
  std::size_t joinerEnd = i + used;
  if (joinerEnd < field.size() && !IsWideDigit(field[joinerEnd])) ++joinerEnd;
  const std::size_t at = from + i + used;
  const Rewritten r = rd.r.Replace(at, from + joinerEnd, u"丁目");
  Found f = rd.Lookup(c, r);
  if (!f.Any() || f.Key().size() < at + 2) return false;
  return rd.Take(std::move(f), r, at, u"chome-first");
}

// "月形町１０１１番地": a municipality followed by its house number. Japan Post gives such an
// address the code of its entry "…の次に番地がくる場合" where there is one, otherwise that of
// the municipality; a municipality with nothing after it gets the municipality's own.
bool CityNumber(const Context& c, Reading& rd) {
  const std::u16string_view field = WithinField(std::u16string_view(rd.r.text).substr(rd.found.Key().size()));
  const HouseNumber h = ReadHouseNumber(field);
  std::size_t i = 0;
  while (i < field.size() && IsSpace(field[i])) ++i;
  // The municipality alone in its field ("千葉県成田市,"): its own code.
  const bool alone = i >= field.size();
  if (!alone && (h.first <= 0 || h.oaza || !IsWideDigit(field[i]))) return false;
  const AddressEntry* area = nullptr;
  const AddressEntry* numbered = nullptr;
  for (const AddressEntry* e : rd.found.list) {
    if (e->matchKey != rd.found.Key()) continue;
    if (e->IsAreaLevel()) {
      if (area) return false;  // the same name in two prefectures
      area = e;
    } else if (e->note.empty()) {
      if (numbered) return false;
      numbered = e;
    }
  }
  if (!area || !OnePrefecture(c, rd, rd.found.Key())) return false;
  // A line that ends at the municipality (the rest of the address perhaps on the next line)
  // names no place in it: the municipality's list is offered, its own entry selected.
  if (alone) {
    rd.rule = u"city-alone";
    rd.asked = true;
    return true;
  }
  const AddressEntry* chosen = numbered && !alone ? numbered : area;
  rd.found.list.assign(1, chosen);
  rd.rule = alone ? u"city-alone" : u"city-number";
  return true;
}

// "新宿区三栄町" for 四谷三栄町: a town of the municipality whose name ends with what the text
// writes, when exactly one does.
bool ShortenedTown(const Context& c, Reading& rd) {
  const std::u16string city = rd.found.Key();
  const std::u16string_view tail = WithinField(std::u16string_view(rd.r.text).substr(city.size()));
  if (tail.size() < 2) return false;
  const auto n = static_cast<std::ptrdiff_t>(c.index.size());
  std::ptrdiff_t i = c.index.SeekLastNotGreater(city, 0, n);
  if (i < 0) return false;
  std::size_t best = 0;
  std::u16string bestTown;
  bool tie = false;
  for (++i; i < n; ++i) {
    const AddressEntry& e = c.index[static_cast<std::size_t>(i)].entry;
    if (!StartsWith(e.matchKey, city)) break;
    if (e.prefCode >= 48 || (rd.pref != 0 && e.prefCode != rd.pref)) continue;
    const std::u16string_view town = std::u16string_view(e.matchKey).substr(city.size());
    for (std::size_t j = 1; j + 2 <= town.size(); ++j) {
      const std::u16string_view end = town.substr(j);
      if (end.size() < 3) break;
      if (end.size() < best || !StartsWith(tail, end)) continue;
      if (IsWideDigit(end[0]) || StartsWith(end, u"丁目")) continue;
      if (end.size() > best) {
        best = end.size();
        bestTown.assign(town);
        tie = false;
      } else if (bestTown != town) {
        tie = true;
      }
      break;
    }
  }
  if (best < 3 || tie) return false;
  const Rewritten r = rd.r.Replace(city.size(), city.size() + best, bestTown);
  return rd.Take(rd.Lookup(c, r), r, city.size(), u"shortened-town");
}

namespace {

// Whether the text's prefecture, or else the key itself, names one municipality: without a
// prefecture "府中市" is in 東京都 and in 広島県, and the lookup's list may show only one of them.
bool OnePrefecture(const Context& c, const Reading& rd, std::u16string_view key) {
  if (rd.pref != 0) return true;
  const auto n = static_cast<std::ptrdiff_t>(c.index.size());
  int seen = 0;
  for (std::ptrdiff_t i = c.index.SeekLastNotGreater(key, 0, n); i >= 0; --i) {
    const AddressEntry& e = c.index[static_cast<std::size_t>(i)].entry;
    if (e.matchKey != key) break;
    if (e.prefCode >= 48) continue;
    if (seen != 0 && e.prefCode != seen) return false;
    seen = e.prefCode;
  }
  return true;
}

// "…通四条上ル" with no town after it: the entry of the ward whose note lists the description
// as written, when exactly one does.
bool KyotoStreetAlone(const Context& c, Reading& rd) {
  if (rd.kyotoStreet.empty() || rd.found.list.empty()) return false;
  const std::u16string ward = rd.found.Key();
  const auto n = static_cast<std::ptrdiff_t>(c.index.size());
  std::ptrdiff_t i = c.index.SeekLastNotGreater(ward, 0, n);
  if (i < 0) return false;
  const AddressEntry* match = nullptr;
  for (; i < n; ++i) {
    if (!StartsWith(c.index.MatchKeyAt(static_cast<std::size_t>(i)), ward)) {
      if (c.index.MatchKeyAt(static_cast<std::size_t>(i)) > std::u16string_view(ward)) break;
      continue;
    }
    const AddressEntry& e = c.index[static_cast<std::size_t>(i)].entry;
    if (e.prefCode != 26 || StreetFit(NoteShapeOf(c.index, e.note), rd.kyotoStreet) != 3) continue;
    if (match && match->code7 != e.code7) return false;
    match = &e;
  }
  if (!match) return false;
  rd.found.list.assign(1, match);
  rd.rule = u"kyoto-street+street";
  rd.asked = false;
  return true;
}

}  // namespace

}  // namespace refine
}  // namespace kirimo
