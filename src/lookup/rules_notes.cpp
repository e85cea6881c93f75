// The rules that choose among a town's entries: a building's floor, the entries' remarks
// against the text after the town, the street a Kyoto town is listed under, named parts and
// sides; and the order a list is offered in.

#include <algorithm>
#include <set>

#include "lookup/folding.h"
#include "lookup/lookup.h"
#include "lookup/notes.h"
#include "lookup/reading_state.h"
#include "lookup/refine.h"
#include "lookup/words.h"
#include "text/text.h"

namespace kirimo {
namespace refine {

namespace {

// How many different codes a list's entries fit with: none, one, or more (all that a choice
// needs to know, without a set).
class CodesSeen {
 public:
  void Add(std::int32_t code) {
    if (count_ == 0) {
      code_ = code;
      count_ = 1;
    } else if (code != code_) {
      count_ = 2;
    }
  }
  bool Empty() const { return count_ == 0; }
  bool One() const { return count_ == 1; }

 private:
  std::int32_t code_ = 0;
  int count_ = 0;
};

// The entries of a town listed once for each of its streets: the one whose note names the
// street written before the town.
bool KyotoStreetDecides(const AddressIndex& index, Reading& rd) {
  std::vector<int> scores;
  int best = 0;
  for (const AddressEntry* e : rd.found.list) {
    scores.push_back(StreetFit(NoteShapeOf(index, e->note), rd.kyotoStreet));
    best = std::max(best, scores.back());
  }
  if (best == 0) return false;
  CodesSeen codes;
  int first = -1;
  for (std::size_t k = 0; k < scores.size(); ++k) {
    if (scores[k] != best) continue;
    codes.Add(rd.found.list[k]->code7);
    if (first < 0) first = static_cast<int>(k);
  }
  if (!codes.One()) return false;
  const AddressEntry* chosen = rd.found.list[static_cast<std::size_t>(first)];
  rd.found.list.assign(1, chosen);
  rd.rule += u"+street";
  return true;
}

// Japan Post lists some towns with their named parts apart (鶴市町（台山）beside
// 鶴市町（その他）) and some streets by their sides (本通（北）, 本通（南）). A line that names no
// part after the town (a house number, or nothing) is in the rest of the town; one that
// writes the side after its chome (本通１丁目北) is on that side.
void NamedPartsAndSides(const Reading& rd, const std::vector<const NoteShape*>& shapes, std::vector<Fit>& fits) {
  const std::u16string_view tail = rd.Tail();
  std::size_t start = 0;
  while (start < tail.size() && IsSpace(tail[start])) ++start;
  const bool namesNoPart = start >= tail.size() || IsWideDigit(tail[start]);
  // The side written after the chome or the first number.
  char16_t side = 0;
  {
    std::size_t i = start;
    while (i < tail.size() && i < start + 6 && (IsWideDigit(tail[i]) || tail[i] == u'丁' || tail[i] == u'目')) ++i;
    if (i > start && i < tail.size() && words::kSides.find(tail[i]) != std::u16string_view::npos) side = tail[i];
  }
  bool anyRest = false;
  for (std::size_t k = 0; k < rd.found.list.size(); ++k) {
    const std::u16string& note = rd.found.list[k]->note;
    anyRest |= note == u"その他" || (note.empty() && !rd.found.list[k]->IsAreaLevel());
  }
  for (std::size_t k = 0; k < rd.found.list.size(); ++k) {
    const NoteShape& shape = *shapes[k];
    if (shape.kind == NoteShape::Side) {
      if (side != 0) fits[k] = shape.name.front() == side ? Fit::Strong : Fit::Excluded;
      continue;
    }
    if (!namesNoPart || !anyRest || fits[k] == Fit::Excluded) continue;
    if (shape.kind == NoteShape::Name || shape.kind == NoteShape::Names) fits[k] = Fit::Excluded;
  }
}

}  // namespace

// A building Japan Post lists floor by floor: its name after the house number, then its floor.
bool Floors(const Context& c, Reading& rd) {
  if (rd.found.CityOnly() || rd.asked) return false;
  // Japan Post lists a town's floor-listed buildings apart from an entry noted 次のビルを除く
  // (a few towns: （その他）, or entries by chome); without one the town has no such building
  // to look for.
  const bool buildingsApart = std::any_of(rd.found.list.begin(), rd.found.list.end(), [](const AddressEntry* e) {
    return e->note == u"その他" || e->note.find(u"次のビルを除く") != std::u16string::npos ||
           (EndsWith(e->note, u"丁目") && e->note.size() > 2);
  });
  // A town split by chome ("港区海岸１丁目" made from 海岸（１、２丁目）) lists its buildings under
  // the town's name without the chome.
  std::u16string_view town = rd.found.list.front()->matchKey;
  bool chomeTown = false;
  if (!buildingsApart && EndsWith(town, u"丁目") && rd.found.list.size() == 1 && rd.found.list.front()->note.empty()) {
    std::size_t digits = town.size() - 2;
    while (digits > 0 && IsWideDigit(town[digits - 1])) --digits;
    if (digits < town.size() - 2) {
      town = town.substr(0, digits);
      chomeTown = true;
    }
  }
  if (!buildingsApart && !chomeTown) return false;
  const AddressEntry* const except = rd.found.list.front();
  const std::size_t tailStart = std::min(rd.found.Key().size(), rd.r.text.size());
  const std::u16string_view tail = WithinField(std::u16string_view(rd.r.text).substr(tailStart));
  // A building's name takes a few characters after the house number; most addresses have none.
  if (tail.size() < 4) return false;

  // The buildings of the town: keys that begin with the town's and carry a floor note.
  const auto n = static_cast<std::ptrdiff_t>(c.index.size());
  std::ptrdiff_t i = c.index.SeekLastNotGreater(town, 0, n);
  if (i < 0) return false;
  std::u16string_view building;
  std::size_t buildingEnd = 0;  // in the tail
  std::vector<const AddressEntry*> floors;
  // The building's name as the text writes it may be in other kana or kanji (霞ｹ関ﾋﾞﾙ): the
  // names are compared in the reader's folding.
  const reading::Folded foldedTail = reading::FoldForReading(tail);
  std::u16string foldedName;
  // A building's floors follow one another in the index under one key: its name is folded and
  // looked for in the tail once, and where the text does not write it, the records of that key
  // are stepped over together (the keys are in order where they are trimmed).
  const bool keysInOrder = c.index.KeysAreTrimmed();
  for (++i; i < n;) {
    // The key and the prefecture are read in place; only an entry whose name is in the text is
    // decoded to see whether it is a floor.
    const std::u16string_view key = c.index.MatchKeyAt(static_cast<std::size_t>(i));
    if (key.size() < town.size() || key.compare(0, town.size(), town) != 0) break;
    const std::u16string_view name = key.substr(town.size());
    std::size_t where = std::u16string::npos;
    if (name.size() >= 2) {
      reading::FoldNameTo(name, foldedName);
      where = foldedTail.text.find(foldedName);
    }
    // The records of this key: [runStart, runEnd), measured by doubling steps, then halving.
    const std::ptrdiff_t runStart = i;
    std::ptrdiff_t runEnd = i + 1;
    if (keysInOrder) {
      std::ptrdiff_t known = i;  // the last record known to carry the key
      std::ptrdiff_t beyond = n;  // a record known not to, or the end
      for (std::ptrdiff_t step = 1;; step *= 2) {
        const std::ptrdiff_t probe = known + step;
        if (probe >= n || c.index.MatchKeyAt(static_cast<std::size_t>(probe)) != key) {
          beyond = std::min(probe, n);
          break;
        }
        known = probe;
      }
      std::ptrdiff_t lo = known + 1;
      while (lo < beyond) {
        const std::ptrdiff_t mid = lo + (beyond - lo) / 2;
        if (c.index.MatchKeyAt(static_cast<std::size_t>(mid)) == key) lo = mid + 1;
        else beyond = mid;
      }
      runEnd = lo;
    }
    i = runEnd;
    if (where == std::u16string::npos) continue;
    for (std::ptrdiff_t k = runStart; k < runEnd; ++k) {
      const int pref = c.index.PrefCodeAt(static_cast<std::size_t>(k));
      if ((rd.pref != 0 && pref != rd.pref) || pref != except->prefCode) continue;
      const AddressEntry& e = c.index[static_cast<std::size_t>(k)].entry;
      if (!IsFloorNote(e.note)) continue;
      if (name != building) {
        if (name.size() < building.size()) continue;
        if (name.size() > building.size()) floors.clear();
        building = name;
        buildingEnd = foldedTail.origin[where + foldedName.size()];
      }
      floors.push_back(&e);
    }
  }
  if (floors.empty()) return false;

  // The floor: "１６階", "１６Ｆ"; none, or a basement, is 地階・階層不明.
  std::size_t p = buildingEnd;
  while (p < tail.size() && IsSpace(tail[p])) ++p;
  int floor = -1;
  std::size_t used = 0;
  const std::u16string_view rest = tail.substr(p);
  if (!rest.empty() && rest[0] != u'０') {
    const int number = ReadNumeral(rest, used);
    if (number > 0 && used < rest.size() &&
        (rest[used] == u'階' || rest[used] == u'Ｆ' || rest[used] == u'ｆ')) {
      floor = number;
      used += 1;
    }
  }
  const std::u16string wanted = floor > 0 ? WideNumber(floor) + u"階" : std::u16string(u"地階・階層不明");
  std::vector<const AddressEntry*> fitting;
  for (const AddressEntry* e : floors) {
    if (e->note == wanted || EndsWith(e->note, u"（" + wanted + u"）")) fitting.push_back(e);
  }
  if (fitting.empty()) return false;
  rd.found.list = std::move(fitting);
  rd.found.visited = 0;
  rd.found.cut = false;
  rd.rule = u"building-floor";
  rd.rewritten = true;
  rd.matchEnd = tailStart + p + (floor > 0 ? used : 0);
  if (floor <= 0) rd.matchEnd = tailStart + buildingEnd;
  return true;
}

bool Notes(const Context& c, Reading& rd) {
  if (rd.found.list.size() < 2) return false;
  if (rd.asked) {
    rd.preselect = 0;
    return true;
  }
  if (rd.found.SameCode()) {
    rd.found.list.resize(1);
    if (rd.rule.empty()) rd.rule = u"same-code";
    return true;
  }
  if (rd.found.CityOnly()) {
    // The municipality's own entry: where no town of it is written, the best there is.
    const auto own = std::find_if(rd.found.list.begin(), rd.found.list.end(),
                                  [&](const AddressEntry* e) { return e->IsAreaLevel() && e->matchKey == rd.found.Key(); });
    rd.preselect = static_cast<int>(own - rd.found.list.begin());
    return true;
  }
  if (!rd.kyotoStreet.empty() && KyotoStreetDecides(c.index, rd)) return true;
  std::vector<const NoteShape*> shapes;
  std::vector<Fit> fits = FitNotes(c.index, rd.found.list, rd.Tail(), rd.oazaWritten, &shapes);
  NamedPartsAndSides(rd, shapes, fits);
  CodesSeen strong, remaining;
  int firstStrong = -1, firstOther = -1, firstRemaining = -1;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    const AddressEntry& e = *rd.found.list[k];
    if (fits[k] == Fit::Excluded) continue;
    remaining.Add(e.code7);
    if (firstRemaining < 0) firstRemaining = static_cast<int>(k);
    if (fits[k] == Fit::Strong) {
      strong.Add(e.code7);
      if (firstStrong < 0) firstStrong = static_cast<int>(k);
    }
    if (e.note == u"その他" && firstOther < 0) firstOther = static_cast<int>(k);
  }
  int settle = -1;
  if (strong.One()) settle = firstStrong;
  else if (strong.Empty() && remaining.One()) settle = firstRemaining;
  if (settle >= 0) {
    const AddressEntry* chosen = rd.found.list[static_cast<std::size_t>(settle)];
    rd.found.list.assign(1, chosen);
    if (rd.rule.empty()) rd.rule = u"notes";
    else rd.rule += u"+notes";
    return true;
  }
  rd.preselect = firstStrong >= 0 ? firstStrong : firstOther >= 0 ? firstOther : std::max(firstRemaining, 0);
  return true;
}

// A municipality's own entry (…以下に掲載がない場合) is the answer only where no town fits: in a
// list it comes last, and the selection follows the entry it was on.
void CatchAllLast(Reading& rd, int& select) {
  std::vector<const AddressEntry*>& list = rd.found.list;
  const bool inList = select >= 0 && select < static_cast<int>(list.size());
  const AddressEntry selected = inList ? *list[static_cast<std::size_t>(select)] : AddressEntry{};
  std::stable_partition(list.begin(), list.end(), [](const AddressEntry* e) { return !e->IsAreaLevel(); });
  // The first entry equal to the one selected, as the entries compare.
  if (inList)
    select = static_cast<int>(std::find_if(list.begin(), list.end(), [&](const AddressEntry* e) { return *e == selected; }) -
                              list.begin());
}

}  // namespace refine
}  // namespace kirimo
