#include "lookup/notes.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "lookup/folding.h"
#include "lookup/lookup.h"
#include "lookup/reading_state.h"
#include "lookup/refine.h"
#include "lookup/words.h"
#include "text/text.h"

namespace kirimo {
namespace refine {

using refine::HouseNumber;

namespace {

// A character that can begin a place name: kana or a kanji, not a number or a house-number word.


}  // namespace

bool IsFloorNote(std::u16string_view note) {
  return EndsWith(note, u"階") || EndsWith(note, u"階）") || note.find(u"階層不明") != std::u16string_view::npos;
}

namespace {

// "１～１９", "３", "５～" (open) into ranges; false when the list holds anything else.
bool ReadRanges(std::u16string_view list, std::vector<std::pair<int, int>>& out) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(u'、', start);
    std::u16string_view item = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
    for (std::u16string_view unit : {u"丁目", u"番地", u"番"}) {
      if (EndsWith(item, unit)) {
        item.remove_suffix(std::u16string_view(unit).size());
        break;
      }
    }
    std::size_t used = 0;
    if (item.empty() || !IsWideDigit(item[0])) return false;
    const int from = ReadNumeral(item, used);
    if (from < 0) return false;
    item.remove_prefix(used);
    int to = from;
    if (!item.empty() && item[0] == u'～') {
      item.remove_prefix(1);
      if (item.empty()) {
        to = INT_MAX;
      } else {
        if (!IsWideDigit(item[0])) return false;
        to = ReadNumeral(item, used);
        item.remove_prefix(used);
      }
    } else if (!item.empty() && item[0] == u'－') {
      item.remove_prefix(1);  // "２７９４－１２": the 番地 is the first number
      if (item.empty() || ReadNumeral(item, used) < 0) return false;
      item.remove_prefix(used);
    }
    if (!item.empty() || to < from) return false;
    out.emplace_back(from, to);
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return !out.empty();
}

// "釜沢、善舞森、土浮山２～５番地" or "土手畑・藤場": places by name, each perhaps with its house
// numbers. False for anything else, and for notes that say more than which places
// (…を除く, …を含む, その他, 全域).
bool ReadNotePlaces(std::u16string_view note, std::vector<NoteShape::Place>& out) {
  for (std::u16string_view word : {u"除く", u"含む", u"その他", u"全域", u"一円", u"以外", u"以上", u"地割"}) {
    if (note.find(word) != std::u16string_view::npos) return false;
  }
  std::size_t start = 0;
  while (start <= note.size()) {
    std::size_t end = start;
    while (end < note.size() && note[end] != u'、' && note[end] != u'・') ++end;
    const std::u16string_view item = note.substr(start, end - start);
    std::size_t digit = 0;
    while (digit < item.size() && !IsWideDigit(item[digit])) ++digit;
    const std::u16string_view name = item.substr(0, digit);
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char16_t c) {
          return c == u'（' || c == u'）' || c == u'「' || c == u'」' || c == u'～' || c == u'－';
        })) {
      return false;
    }
    NoteShape::Place place{FoldKana(name), {}};
    if (digit < item.size() && !ReadRanges(item.substr(digit), place.ranges)) return false;
    out.push_back(std::move(place));
    if (end >= note.size()) break;
    start = end + 1;
  }
  return !out.empty();
}

// A character that can begin a place name: kana or a kanji, not a number or a house-number word.
bool BeginsName(char16_t c) {
  if (c == u'番' || c == u'丁' || c == u'号') return false;
  return (c >= u'ぁ' && c <= u'ヺ' && c != u'・') || (c >= 0x4E00 && c <= 0x9FFF) || c == u'々';
}

}  // namespace

NoteShape ParseNote(std::u16string_view note) {
  NoteShape shape;
  if (note.empty()) return shape;
  // Kyoto's street descriptions ("河原町通御池下る、御池通河原町東入"), kept in the reader's folding.
  {
    const std::u16string folded = reading::FoldName(FoldKana(note));
    std::size_t start = 0;
    while (start < folded.size()) {
      std::size_t end = folded.find(u'、', start);
      if (end == std::u16string::npos) end = folded.size();
      const std::u16string_view item = std::u16string_view(folded).substr(start, end - start);
      const bool described = item.find(u'通') != std::u16string_view::npos &&
                             std::any_of(words::kKyotoDirections.begin(), words::kKyotoDirections.end(),
                                         [&](std::u16string_view w) { return EndsWith(item, w); });
      if (described) shape.streets.emplace_back(item);
      start = end + 1;
    }
  }
  if (note.size() == 1 && words::kSides.find(note[0]) != std::u16string_view::npos) {
    shape.kind = NoteShape::Side;
    shape.name.assign(note);
    return shape;
  }
  if (note == u"その他") {
    shape.kind = NoteShape::Other;
  } else if (note == u"丁目") {
    shape.kind = NoteShape::ChomeMark;
  } else if (note == u"大字") {
    shape.kind = NoteShape::OazaMark;
  } else if (note == u"番地") {
    shape.kind = NoteShape::BanchiMark;
  } else if (note.find(u"次のビルを除く") != std::u16string_view::npos) {
    shape.kind = NoteShape::ExceptBuildings;
  } else if (IsFloorNote(note)) {
    shape.kind = NoteShape::Floor;
  } else if (EndsWith(note, u"丁目") && ReadRanges(note, shape.ranges)) {
    shape.kind = NoteShape::ChomeList;
  } else if ((EndsWith(note, u"番地") || EndsWith(note, u"番")) && ReadRanges(note, shape.ranges)) {
    shape.kind = NoteShape::BanchiList;
  } else if (ReadNotePlaces(note, shape.places)) {
    shape.kind = NoteShape::Names;
  } else if (std::none_of(note.begin(), note.end(), [](char16_t c) {
               return IsWideDigit(c) || c == u'（' || c == u'「' || c == u'、' || c == u'～';
             })) {
    shape.kind = NoteShape::Name;
    shape.name = FoldKana(note);
  } else {
    shape.kind = NoteShape::Mixed;
    shape.ranges.clear();
    // The chome it speaks of: "２丁目１番１～２３号、２番" names chome 2 only.
    for (std::size_t i = 0; i < note.size(); ++i) {
      if (!IsWideDigit(note[i]) || (i > 0 && IsWideDigit(note[i - 1]))) continue;
      std::size_t used = 0;
      const int n = ReadNumeral(note.substr(i), used);
      if (StartsWith(note.substr(i + used), u"丁目")) shape.chomes.push_back(n);
    }
  }
  return shape;
}


std::vector<Fit> FitNotes(const AddressIndex& index, const std::vector<const AddressEntry*>& list, std::u16string_view tail,
                          bool oazaWritten, std::vector<const NoteShape*>* shapesOut) {
  HouseNumber h = ReadHouseNumber(tail);
  h.oaza |= oazaWritten;
  std::vector<const NoteShape*> ownShapes;
  std::vector<const NoteShape*>& shapes = shapesOut ? *shapesOut : ownShapes;
  shapes.clear();
  shapes.reserve(list.size());
  bool anyChomeList = false, anyBanchiShape = false;
  for (const AddressEntry* e : list) {
    shapes.push_back(&NoteShapeOf(index, e->note));
    anyChomeList |= shapes.back()->kind == NoteShape::ChomeList;
    anyBanchiShape |= shapes.back()->kind == NoteShape::BanchiList || shapes.back()->kind == NoteShape::BanchiMark ||
                      shapes.back()->kind == NoteShape::OazaMark;
  }
  // "芝２－１０－２": where the town is split by chome only, the first of several numbers is
  // the chome.
  int chome = h.chome;
  if (chome < 0 && h.first > 0 && h.parts >= 2 && anyChomeList && !anyBanchiShape && !h.oaza) chome = h.first;
  const bool banchiLike = h.chome < 0 && h.first > kLargestChome;
  const bool chomeLike = h.chome >= 0 || (h.first > 0 && h.parts >= 3 && h.first <= kLargestChome && !h.oaza);

  const std::size_t start = [&] {
    std::size_t i = 0;
    while (i < tail.size() && IsSpace(tail[i])) ++i;
    return i;
  }();
  std::vector<Fit> fits;
  for (const NoteShape* shape : shapes) {
    const NoteShape& s = *shape;
    Fit fit = Fit::Weak;
    switch (s.kind) {
      case NoteShape::ChomeList:
        if (chome >= 0) fit = s.Covers(chome) ? Fit::Strong : Fit::Excluded;
        break;
      case NoteShape::BanchiList: {
        const int n = h.chome >= 0 ? h.afterChome : h.first;
        if (h.chome < 0 && n > 0) fit = s.Covers(n) ? Fit::Strong : Fit::Excluded;
        break;
      }
      case NoteShape::ChomeMark:
        if (chomeLike) fit = Fit::Strong;
        else if (banchiLike || h.oaza) fit = Fit::Excluded;
        break;
      case NoteShape::OazaMark:
      case NoteShape::BanchiMark:
        if (h.chome >= 0) fit = Fit::Excluded;
        else if (banchiLike || h.oaza) fit = Fit::Strong;
        break;
      case NoteShape::Mixed:
        if (chome >= 0 && !s.chomes.empty() &&
            std::find(s.chomes.begin(), s.chomes.end(), chome) == s.chomes.end())
          fit = Fit::Excluded;
        break;
      case NoteShape::Name:
        if (StartsWith(tail.substr(start), s.name)) fit = Fit::Strong;
        break;
      case NoteShape::Names: {
        // "円田字釜沢１０": the place after the town, 字 or 大字 before it or not. Another place
        // written with 字 rules the entry out (the town's （その他） entry is then the one).
        std::u16string_view place = tail.substr(start);
        bool marked = true;
        if (StartsWith(place, u"大字")) place.remove_prefix(2);
        else if (StartsWith(place, u"字")) place.remove_prefix(1);
        else marked = false;
        if (place.empty() || !BeginsName(place[0])) break;
        // Only a place marked as one (字) rules the entry out: "岩出山総合支所" is a name.
        fit = marked ? Fit::Excluded : Fit::Weak;
        for (const NoteShape::Place& p : s.places) {
          if (!StartsWith(place, p.name)) continue;
          const std::u16string_view after = place.substr(p.name.size());
          std::size_t used = 0;
          const int number = !after.empty() && IsWideDigit(after[0]) ? ReadNumeral(after, used) : -1;
          if (p.ranges.empty() || number < 0) {
            fit = p.ranges.empty() ? Fit::Strong : Fit::Weak;
            break;
          }
          if (std::any_of(p.ranges.begin(), p.ranges.end(),
                          [&](auto r) { return number >= r.first && number <= r.second; })) {
            fit = Fit::Strong;
            break;
          }
          fit = Fit::Excluded;  // the place it lists, but not this house number of it
        }
        break;
      }
      case NoteShape::Floor:
        fit = Fit::Excluded;  // a building's floor is taken by the floor rule only
        break;
      default:
        break;
    }
    fits.push_back(fit);
  }
  return fits;
}


int StreetFit(const NoteShape& shape, std::u16string_view description) {
  if (shape.streets.empty()) return 0;
  const std::u16string d = reading::FoldName(FoldKana(description));
  const std::size_t tori = d.find(u'通');
  const std::u16string_view street =
      tori == std::u16string::npos ? std::u16string_view() : std::u16string_view(d).substr(0, tori + 1);
  std::u16string_view cross = tori == std::u16string::npos ? std::u16string_view() : std::u16string_view(d).substr(tori + 1);
  for (std::u16string_view word : words::kKyotoDirections) {
    if (EndsWith(cross, word)) {
      cross.remove_suffix(word.size());
      break;
    }
  }
  int best = 0;
  for (const std::u16string& item : shape.streets) {
    if (item == d) {
      best = 3;
    } else if (!street.empty() && StartsWith(item, street)) {
      const bool sameCross = !cross.empty() && std::u16string_view(item).find(cross, street.size()) != std::u16string_view::npos;
      best = std::max(best, sameCross ? 2 : 1);
    }
  }
  return best;
}

bool NoteShape::Covers(int n) const {
  return std::any_of(ranges.begin(), ranges.end(), [&](auto r) { return n >= r.first && n <= r.second; });
}

// The shapes of the remarks met so far in one index: parsed once each, kept for the index's life.
// Looked up by a view of the note: no string is made to find a shape met before.
struct NoteHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
struct NoteShapes {
  std::shared_mutex mutex;
  std::unordered_map<std::u16string, std::unique_ptr<NoteShape>, NoteHash, std::equal_to<>> shapes;
};

}  // namespace refine

std::shared_ptr<refine::NoteShapes> AddressIndex::NewNoteShapes() { return std::make_shared<refine::NoteShapes>(); }

namespace refine {

const NoteShape& NoteShapeOf(const AddressIndex& index, std::u16string_view note) {
  // Most entries have no note: its shape is the same for every index.
  static const NoteShape kNoNote = ParseNote(u"");
  if (note.empty()) return kNoNote;
  NoteShapes& cache = *index.NoteShapeCache();
  {
    std::shared_lock lock(cache.mutex);
    const auto it = cache.shapes.find(note);
    if (it != cache.shapes.end()) return *it->second;
  }
  auto shape = std::make_unique<NoteShape>(ParseNote(note));
  std::unique_lock lock(cache.mutex);
  const auto [it, inserted] = cache.shapes.emplace(std::u16string(note), std::move(shape));
  return *it->second;
}

}  // namespace refine
}  // namespace kirimo
