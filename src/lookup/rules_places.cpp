// The rules that read the municipality and the town level by level, under any of the
// municipality's names and in the reader's folding.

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

// The address read level by level: the municipality under any of its names (county or ward
// left out, the ward written first), then the longest town of it that the text writes in the
// reader's folding. The text is rewritten into the dictionary's spelling of both and looked up;
// where the written parts fit several places, each is looked up and all are offered.
// `townOnly`: only a reading that finds a town is taken.
bool ReadLevels(const Context& c, Reading& rd, bool townOnly) { return ReadLevelsInto(c, rd, nullptr, townOnly); }

bool ReadLevelsInto(const Context& c, Reading& rd, Reading* into, bool townOnly) {
  if (rd.levelsRead) return false;
  const reading::Places& places = c.index.Places();
  if (!reading::MayBeginPlace(places, rd.r.text)) return false;
  // As much of the text as a municipality's name and a town's can take, folded into this
  // thread's room (nothing of it is kept once the reading is made).
  thread_local reading::Folded folded;
  reading::FoldForReadingTo(std::u16string_view(rd.r.text).substr(0, places.LongestName() + places.LongestTown() + 8),
                            folded);
  std::vector<reading::PlaceReading> readings = reading::ReadPlaces(places, folded.text, rd.pref);
  if (readings.empty()) return false;
  const bool anyTown = readings.front().townEnd > readings.front().nameEnd;
  if (townOnly && !anyTown) return false;

  struct Proposal {
    Found found;
    Rewritten r;
    int pref;
    bool oaza;
  };
  std::vector<Proposal> proposals;
  std::vector<std::uint32_t> seen;
  for (const reading::PlaceReading& reading : readings) {
    if (std::find(seen.begin(), seen.end(), reading.area) != seen.end()) continue;
    seen.push_back(reading.area);
    const reading::Area& area = places.Areas()[reading.area];
    // A name with a part left out and no town after it stands for a municipality only where the
    // prefecture is written ("葉山町" alone may be anything), or where it is a ward of one city
    // followed by more of the address (上京区烏丸通今出川上る…: a street, then the town).
    // A city without its ward and with no town names none of its wards.
    if (!anyTown && reading.omitted == reading::kWard) return false;
    if (!anyTown && reading.omitted != reading::kNothing && rd.pref == 0 &&
        (reading.omitted != reading::kCity || readings.size() > 1 || reading.nameEnd < 3 ||
         reading.nameEnd >= folded.text.size()))
      return false;
    const std::u16string spelled = std::u16string(area.key) + reading.town + reading.chome;
    const Rewritten r = rd.r.Replace(0, folded.origin[reading.townEnd], spelled);
    Found f = PlainIn(c.index, area.pref, r.text);
    if (!f.Any()) continue;
    if (anyTown && (f.CityOnly() || f.Key().size() < area.key.size() + reading.town.size())) continue;
    proposals.push_back({std::move(f), r, area.pref, reading.oaza});
  }
  if (proposals.empty()) return false;
  if (!anyTown && proposals.size() > 1) return false;  // a name of several municipalities, no town
  // Where several places fit, the text after each one's town rules out those whose entries it
  // contradicts (五橋３丁目: 仙台市青葉区's 五橋 is chome 1 and 2 only).
  if (proposals.size() > 1) {
    std::vector<Proposal> fitting;
    for (Proposal& p : proposals) {
      const std::u16string_view tail =
          WithinField(std::u16string_view(p.r.text).substr(std::min(p.found.Key().size(), p.r.text.size())));
      const std::vector<Fit> fits = FitNotes(c.index, p.found.list, tail, p.oaza);
      if (std::any_of(fits.begin(), fits.end(), [](Fit f) { return f != Fit::Excluded; })) fitting.push_back(std::move(p));
    }
    if (!fitting.empty()) proposals = std::move(fitting);
  }
  Proposal& first = proposals.front();
  for (std::size_t k = 1; k < proposals.size(); ++k) {
    // Each entry once, as the entries compare.
    for (const AddressEntry* e : proposals[k].found.list) {
      if (std::none_of(first.found.list.begin(), first.found.list.end(), [&](const AddressEntry* f) { return *f == *e; }))
        first.found.list.push_back(e);
    }
    first.found.cut = first.found.cut || proposals[k].found.cut;
  }
  // The new reading, in place of this one or beside it.
  if (into) *into = rd;
  Reading& to = into ? *into : rd;
  to.levelsAreas = proposals.size();
  if (proposals.size() > 1) {
    first.found.visited = 0;
  } else {
    to.pref = first.pref;
  }
  to.oazaWritten |= first.oaza;
  to.found = std::move(first.found);
  to.r = std::move(first.r);
  to.rule = anyTown ? (first.oaza ? u"levels+oaza" : u"levels") : u"levels-city";
  to.rewritten = true;
  return true;
}

// "紀尾井町１－３": a line that begins with the town, its house number right after it. Taken
// only where no municipality begins the line, the town's name (three characters or more) is
// one town of one municipality in the whole country, and a number follows it.
bool TownFirst(const Context& c, Reading& rd) {
  if (rd.found.Any() || rd.pref != 0) return false;
  std::size_t digit = 0;
  const std::u16string_view s = rd.r.text;
  while (digit < s.size() && digit < 24 && !IsWideDigit(s[digit])) {
    if (IsSpace(s[digit]) || s[digit] == u'，' || s[digit] == u',') return false;
    ++digit;
  }
  if (digit < 3 || digit >= s.size() || !IsWideDigit(s[digit]) || s[digit] == u'０') return false;
  const reading::Places& places = c.index.Places();
  thread_local std::u16string folded;  // this thread's room, nothing kept
  reading::FoldNameTo(s.substr(0, digit), folded);
  const reading::TownPlaces named = places.TownsNamed(folded);
  if (named.size() != 1) return false;
  const reading::TownPlace place = named[0];
  const reading::Area area = places.Areas()[place.area];
  const std::u16string_view town = place.raw;
  const Rewritten r = rd.r.Replace(0, digit, std::u16string(area.key) += town);
  Found f = PlainIn(c.index, area.pref, r.text);
  if (!f.Any() || f.CityOnly() || f.Key().size() < area.key.size() + town.size()) return false;
  rd.found = std::move(f);
  rd.r = r;
  rd.pref = area.pref;
  rd.rule = u"town-first";
  rd.rewritten = true;
  rd.levelsRead = true;
  return true;
}

// Nothing found by the plain lookup: the address may be written otherwise than the keys.
bool LevelsFromNothing(const Context& c, Reading& rd) { return !rd.found.Any() && ReadLevels(c, rd, false); }

// Only the municipality found: a town of it in the reader's folding, or the same name as a
// part of another municipality (北区 of Tokyo, 北区 of Osaka).
bool LevelsAfterCity(const Context& c, Reading& rd) {
  if (!ReadLevels(c, rd, true)) return false;
  Oaza(c, rd);
  return true;
}

// "中央区日本橋": where no prefecture is written and the line begins with a ward's name alone,
// the town the plain lookup found in one city may be in another city's ward of that name too:
// then every such city's entries are offered.
bool OtherWards(const Context& c, Reading& rd) {
  if (rd.pref != 0 || !rd.found.Any() || rd.found.CityOnly() || rd.levelsRead) return false;
  const reading::Places& places = c.index.Places();
  const std::u16string_view s = rd.r.text;
  const std::size_t ward = s.find(u'区');
  if (ward == std::u16string_view::npos || ward < 1 || ward > 4) return false;
  const auto& named = places.Named(reading::FoldName(s.substr(0, ward + 1)));
  if (std::none_of(named.begin(), named.end(), [](const reading::AreaName& a) { return a.omitted == reading::kCity; }))
    return false;
  Reading other;
  if (!ReadLevelsInto(c, rd, &other, true) || other.levelsAreas < 2) return false;
  rd = std::move(other);
  return true;
}

// A town found by the plain lookup where the text writes a longer one in other kana or kanji
// (町田市金井ｹ丘: 金井 found, 金井ヶ丘 meant).
bool OtherSpellings(const Context& c, Reading& rd) {
  if (!rd.found.Any() || rd.found.CityOnly() || rd.levelsRead) return false;
  // Only where the folding changes the text up to a little past the key (most addresses are
  // written as the dictionary writes them, and their lookup never needs the reader's tables).
  const std::size_t reach = std::min(rd.r.text.size(), rd.found.Key().size() + 8);
  const std::u16string_view head = std::u16string_view(rd.r.text).substr(0, reach);
  if (!reading::FoldChanges(head)) return false;
  const std::size_t plainEnd = rd.found.Key().size();
  Reading other;
  if (!ReadLevelsInto(c, rd, &other, true) || other.levelsAreas != 1) return false;
  // Only a reading that takes more of the text than the plain lookup's key.
  const std::size_t otherEnd = other.r.Origin(std::min(other.found.Key().size(), other.r.text.size()));
  if (otherEnd <= plainEnd) return false;
  rd = std::move(other);
  return true;
}

}  // namespace refine
}  // namespace kirimo
