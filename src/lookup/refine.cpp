#include "lookup/refine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <set>

#include "lookup/normalize.h"
#include "text/text.h"

namespace kirimo {

namespace refine {

namespace {

constexpr std::u16string_view kKanjiDigits = u"〇一二三四五六七八九";
constexpr std::u16string_view kChome = u"丁目";

bool IsWideDigit(char16_t c) { return c >= u'０' && c <= u'９'; }
bool IsKanjiNumeral(char16_t c) { return c == u'十' || kKanjiDigits.find(c) != std::u16string_view::npos; }

bool StartsWith(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// Spaces as they reach the refinement: folding makes the narrow space wide.
bool IsSpace(char16_t c) { return c == u'　' || c == u' ' || c == u'\t'; }

std::size_t SkipSpaces(std::u16string_view text, std::size_t i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// Signs people put between the numbers of a house number.
bool IsJoiner(char16_t c) {
  return c == u'－' || c == u'‐' || c == u'−' || c == u'―' || c == u'─' || c == u'ー' || c == u'の' ||
         c == u'-';
}

}  // namespace

int ReadNumeral(std::u16string_view text, std::size_t& used) {
  used = 0;
  if (text.empty()) return -1;
  if (IsWideDigit(text[0])) {
    long value = 0;
    std::size_t i = 0;
    while (i < text.size() && IsWideDigit(text[i]) && i < 6) value = value * 10 + (text[i++] - u'０');
    if (i < text.size() && IsWideDigit(text[i])) return -1;  // too long for a house number
    used = i;
    return static_cast<int>(value);
  }
  // Kanji: 三, 十二, 二十, 二十三; 〇 only as a digit of a written-out number (一〇五).
  std::size_t i = 0;
  int value = 0;
  int pending = -1;
  bool sawTen = false;
  bool positional = false;
  while (i < text.size() && IsKanjiNumeral(text[i])) {
    const char16_t c = text[i];
    if (c == u'十') {
      if (sawTen || positional) break;
      value += (pending < 0 ? 1 : pending) * 10;
      pending = -1;
      sawTen = true;
    } else {
      const int d = static_cast<int>(kKanjiDigits.find(c));
      if (pending >= 0) {
        if (sawTen) break;
        positional = true;
        pending = pending * 10 + d;
      } else {
        pending = d;
      }
    }
    ++i;
  }
  if (i == 0) return -1;
  if (pending >= 0) value += pending;
  used = i;
  return value;
}

std::u16string_view WithinField(std::u16string_view text) {
  const std::size_t end = text.find_first_of(u",，\t\"＂'＇、\r\n");
  return end == std::u16string_view::npos ? text : text.substr(0, end);
}

HouseNumber ReadHouseNumber(std::u16string_view tail) {
  HouseNumber h;
  std::size_t i = SkipSpaces(tail, 0);
  for (std::u16string_view oaza : {std::u16string_view(u"大字"), std::u16string_view(u"字")}) {
    if (StartsWith(tail.substr(i), oaza)) {
      h.oaza = true;
      i += oaza.size();
      break;
    }
  }
  i = SkipSpaces(tail, i);
  // A number that begins with 0 is a telephone number; one followed by a date's or a time's
  // sign is no house number either.
  auto number = [&](std::size_t at, std::size_t& used) -> int {
    if (at >= tail.size() || tail[at] == u'０') return -1;
    const int n = ReadNumeral(tail.substr(at), used);
    if (n < 0) return -1;
    const std::size_t after = at + used;
    if (after < tail.size()) {
      const char16_t c = tail[after];
      if (c == u'／' || c == u'/' || c == u'年' || c == u'月' || c == u'：' || c == u'．' || c == u'.') return -1;
    }
    return n;
  };
  std::size_t used = 0;
  h.first = number(i, used);
  if (h.first < 0) return h;
  i += used;
  h.parts = 1;
  if (StartsWith(tail.substr(i), kChome)) {
    h.chome = h.first;
    i = SkipSpaces(tail, i + kChome.size());
    h.afterChome = number(i, used);
    return h;
  }
  // The joined numbers: "２３－２", "２３番地２", "３２の５", "１番２号".
  while (i < tail.size()) {
    std::size_t j = i;
    if (StartsWith(tail.substr(j), u"番地")) {
      j += 2;
    } else if (tail[j] == u'番' || tail[j] == u'号' || IsJoiner(tail[j])) {
      ++j;
    } else {
      break;
    }
    if (j < tail.size() && IsJoiner(tail[j])) ++j;
    if (number(j, used) < 0) break;
    ++h.parts;
    i = j + used;
  }
  return h;
}

}  // namespace refine

namespace {

using refine::HouseNumber;
using refine::ReadHouseNumber;
using refine::ReadNumeral;
using refine::WithinField;

bool StartsWith(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
bool EndsWith(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
bool IsSpace(char16_t c) { return c == u'　' || c == u' ' || c == u'\t'; }
bool IsWideDigit(char16_t c) { return c >= u'０' && c <= u'９'; }
constexpr std::u16string_view kKanjiDigitChars = u"一二三四五六七八九";

// The words that end a Kyoto street description ("烏丸通塩小路下る", "堀川通七条上ル",
// "四条通烏丸東入"), as folding leaves them: the town follows them.
constexpr std::array<std::u16string_view, 12> kKyotoDirections = {
    u"東入る", u"西入る", u"南入る", u"北入る", u"東入", u"西入", u"南入", u"北入",
    u"上かる", u"下かる", u"上る", u"下る"};

// Units after which a town name carries a numeral that people write either way (新琴似七条,
// 神居４条, 西５線, 一番町, 第二地割).
constexpr std::array<std::u16string_view, 7> kNumberedUnits = {u"条", u"線", u"番町", u"地割", u"区",
                                                                 u"号", u"丁"};

// A candidate list that was shown because a chome or 番地 is the deciding part has no
// chome above this; a first number above it is a 番地.
constexpr int kLargestChome = 30;

// One lookup's answer before anyone was asked.
struct Found {
  std::vector<AddressEntry> list;  // one entry: taken as it is; several: to choose from
  int visited = 0;
  bool cut = false;  // the lookup's list was cut at its limit

  bool Any() const { return !list.empty(); }
  const std::u16string& Key() const { return list.front().MatchKey; }
  // The lookup found only a municipality: its area entry, followed by its whole area.
  bool CityOnly() const {
    return std::any_of(list.begin(), list.end(),
                       [&](const AddressEntry& e) { return e.IsAreaLevel() && e.MatchKey == Key(); });
  }
  bool SameCode() const {
    return std::all_of(list.begin(), list.end(), [&](const AddressEntry& e) { return e.Code7 == list[0].Code7; });
  }
};

Found Plain(const AddressIndex& index, std::u16string_view text) {
  LookupAnswer answer = LookupAddress(index, text);
  Found found;
  found.list = std::move(answer.entries);
  found.visited = answer.visited;
  found.cut = answer.cut;
  return found;
}

// The normalised text after its rewrites, with, for each of its characters, where it came from
// in the text before them: a key that matched the rewritten text tells how much of the
// original it took.
struct Rewritten {
  std::u16string text;
  std::vector<std::size_t> origin;  // text.size() + 1 entries

  static Rewritten Of(std::u16string s) {
    Rewritten r;
    r.origin.resize(s.size() + 1);
    for (std::size_t i = 0; i <= s.size(); ++i) r.origin[i] = i;
    r.text = std::move(s);
    return r;
  }
  // [from, to) replaced by `with`.
  Rewritten Replace(std::size_t from, std::size_t to, std::u16string_view with) const {
    Rewritten r;
    r.text = text.substr(0, from);
    r.text += with;
    r.text += std::u16string_view(text).substr(to);
    r.origin.assign(origin.begin(), origin.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t k = 0; k < with.size(); ++k) r.origin.push_back(k == 0 ? origin[from] : origin[to]);
    r.origin.insert(r.origin.end(), origin.begin() + static_cast<std::ptrdiff_t>(to), origin.end());
    return r;
  }
};

// ---- notes ---------------------------------------------------------------------------------

struct NoteShape {
  enum Kind { Plain, ChomeList, BanchiList, Other, ChomeMark, OazaMark, BanchiMark, ExceptBuildings, Floor,
              Name, Names, Mixed };
  // One place of a list such as "釜沢、善舞森、土浮山２～５番地": its folded name and, when
  // given, the house numbers of it that the entry covers.
  struct Place {
    std::u16string name;
    std::vector<std::pair<int, int>> ranges;
  };
  Kind kind = Plain;
  std::vector<std::pair<int, int>> ranges;  // ChomeList, BanchiList: the numbers it covers
  std::vector<int> chomes;                  // Mixed: the chome it names
  std::u16string name;                      // Name: the folded place name
  std::vector<Place> places;                // Names: the places it lists

  bool Covers(int n) const {
    return std::any_of(ranges.begin(), ranges.end(), [&](auto r) { return n >= r.first && n <= r.second; });
  }
};

bool IsFloorNote(std::u16string_view note) {
  return EndsWith(note, u"階") || EndsWith(note, u"階）") || note.find(u"階層不明") != std::u16string_view::npos;
}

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
bool ReadPlaces(std::u16string_view note, std::vector<NoteShape::Place>& out) {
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

NoteShape ShapeOf(std::u16string_view note) {
  NoteShape shape;
  if (note.empty()) return shape;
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
  } else if (ReadPlaces(note, shape.places)) {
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

enum class Fit { Excluded, Weak, Strong };

// How well each candidate's note fits the text after the key. `tail` is within its field.
std::vector<Fit> FitNotes(const std::vector<AddressEntry>& list, std::u16string_view tail, bool oazaWritten) {
  HouseNumber h = ReadHouseNumber(tail);
  h.oaza |= oazaWritten;
  std::vector<NoteShape> shapes;
  shapes.reserve(list.size());
  bool anyChomeList = false, anyBanchiShape = false;
  for (const AddressEntry& e : list) {
    shapes.push_back(ShapeOf(e.Note));
    anyChomeList |= shapes.back().kind == NoteShape::ChomeList;
    anyBanchiShape |= shapes.back().kind == NoteShape::BanchiList || shapes.back().kind == NoteShape::BanchiMark ||
                      shapes.back().kind == NoteShape::OazaMark;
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
  for (const NoteShape& s : shapes) {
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

// ---- the refined lookup --------------------------------------------------------------------

class Refiner {
 public:
  Refiner(const AddressIndex& index, std::u16string_view text) : index_(index), text_(text) {}

  LookupAnswer Run();

 private:
  Found Lookup(const Rewritten& r) const {
    std::u16string text(PrefectureName(pref_));
    text += r.text;
    return Plain(index_, text);
  }
  // Takes a rewritten lookup's answer when it found more than `than` characters of a town.
  bool Take(Found found, Rewritten r, std::size_t than, std::u16string_view rule) {
    if (!found.Any() || found.CityOnly() || found.Key().size() <= than) return false;
    found_ = std::move(found);
    r_ = std::move(r);
    rule_ = rule;
    rewritten_ = true;
    return true;
  }
  std::u16string_view Tail() const {
    return WithinField(std::u16string_view(r_.text).substr(std::min(found_.Key().size(), r_.text.size())));
  }

  bool Kyoto();
  bool Oaza();
  bool CityRewrites();
  bool CityNumber();
  bool ChomeFirst(std::size_t from);
  bool OnePrefecture(std::u16string_view key) const;
  LookupAnswer SpacedMunicipality();
  bool Numerals(std::size_t from);
  bool ShortenedTown();
  bool Floors();
  void Notes();
  std::size_t OriginalChars(std::size_t normalized) const;

  const AddressIndex& index_;
  std::u16string_view text_;
  std::int16_t pref_ = 0;
  std::size_t prefixChars_ = 0;  // the prefecture name and the spaces after it
  std::u16string rest_;
  Rewritten r_;
  Found found_;
  std::u16string rule_;
  bool rewritten_ = false;
  std::size_t matchEnd_ = 0;  // in r_: where the address ends when a rule read past the key
  int preselect_ = -1;
  bool asked_ = false;        // a rule found the text doubtful: the list is offered, never settled
  bool oazaWritten_ = false;  // the text wrote 大字 before the town the lookup found
  bool alwaysCount_ = false;  // tell the characters the address took even in the dictionary's spelling
};

LookupAnswer Refiner::SpacedMunicipality() {
  constexpr std::u16string_view kEndings = u"市区町村郡";
  // Most texts that find nothing have no municipality name followed by a space at all.
  bool candidate = false;
  for (std::size_t i = 1; i < text_.size() && i < 24 && !candidate; ++i)
    candidate = (text_[i] == u' ' || text_[i] == u'　') && kEndings.find(text_[i - 1]) != std::u16string_view::npos;
  if (!candidate) return {};
  // After the prefecture name, if there is one: "北海道 札幌市 中央区 北1条西".
  std::u16string rest;
  const std::int16_t pref = StripPrefecture(text_, rest);
  const std::u16string_view name = PrefectureName(pref);
  std::size_t restStart = name.size();
  while (pref != 0 && restStart < text_.size() && IsTrimSpace(text_[restStart])) ++restStart;
  if (pref == 0) restStart = 0;
  const std::u16string_view after = text_.substr(restStart);

  // A space, not a tab: a tab separates fields.
  auto isSpace = [](char16_t c) { return c == u' ' || c == u'　'; };
  std::size_t space = std::u16string_view::npos;
  for (std::size_t i = 1; i < after.size() && i < 16; ++i) {
    if (isSpace(after[i])) {
      space = i;
      break;
    }
  }
  if (space == std::u16string_view::npos) return {};
  if (kEndings.find(after[space - 1]) == std::u16string_view::npos) return {};
  std::size_t next = space;
  while (next < after.size() && isSpace(after[next])) ++next;
  std::u16string joined(name);
  joined += after.substr(0, space);
  joined += after.substr(next);

  Refiner again(index_, joined);
  again.alwaysCount_ = true;
  LookupAnswer answer = again.Run();
  if (!answer.Found()) return {};
  answer.rule = answer.rule.empty() ? u"spaces" : u"spaces+" + answer.rule;
  // Back from the joined text to this one: the spaces after the prefecture name and the
  // spaces taken out.
  std::size_t j = answer.matchedChars;
  if (j > name.size()) j += restStart - name.size();
  if (j > restStart + space) j += next - space;
  answer.matchedChars = j;
  return answer;
}

std::size_t Refiner::OriginalChars(std::size_t normalized) const {
  // Folding is one character for one, except that a half-width kana takes the voiced mark
  // after it.
  std::size_t i = 0;
  for (std::size_t k = 0; k < normalized && i < rest_.size(); ++k) {
    ++i;
    if (i < rest_.size() && (rest_[i] == u'ﾞ' || rest_[i] == u'ﾟ') && rest_[i - 1] >= u'ｦ' && rest_[i - 1] <= u'ﾝ' &&
        FoldKana(std::u16string_view(rest_).substr(i - 1, 2)).size() == 1)
      ++i;
  }
  return prefixChars_ + i;
}

// Kyoto: "京都市下京区烏丸通塩小路下る東塩小路町" names its town after the street description.
bool Refiner::Kyoto() {
  if (pref_ != 0 && pref_ != 26) return false;
  const std::u16string_view s = r_.text;
  if (!StartsWith(s, u"京都市")) return false;
  const std::size_t ward = s.find(u'区', 4);
  if (ward == std::u16string_view::npos || ward > 5) return false;
  const std::size_t wardEnd = ward + 1;
  // The description runs up to the town: find its last direction word before the house number
  // (a "４丁目" right after the direction word belongs to the description).
  const std::u16string_view field = WithinField(s.substr(wardEnd));
  std::size_t end = 0;
  for (std::u16string_view word : kKyotoDirections) {
    for (std::size_t at = field.find(word); at != std::u16string_view::npos; at = field.find(word, at + 1)) {
      const bool numberBefore = std::any_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(at),
                                            [](char16_t c) { return IsWideDigit(c); });
      if (!numberBefore) end = std::max(end, at + word.size());
    }
  }
  if (end == 0) return false;
  // The plain lookup read past the description: its town is the one written after it.
  if (found_.Any() && found_.Key().size() > wardEnd + end) return false;
  std::size_t townStart = wardEnd + end;
  while (townStart < s.size() && IsSpace(s[townStart])) ++townStart;
  std::size_t used = 0;
  if (townStart < s.size() && ReadNumeral(s.substr(townStart), used) > 0 &&
      StartsWith(s.substr(townStart + used), u"丁目")) {
    townStart += used + 2;
    while (townStart < s.size() && IsSpace(s[townStart])) ++townStart;
  }
  if (townStart < s.size()) {
    const Rewritten r = r_.Replace(wardEnd, townStart, u"");
    if (Take(Lookup(r), r, wardEnd, u"kyoto-street")) return true;
  }
  // The town after the description is not in the dictionary: the street's own name that the
  // plain lookup took is no answer. The ward's list is offered instead.
  const Rewritten r = r_.Replace(wardEnd, s.size(), u"");
  Found wardList = Lookup(r);
  if (!wardList.Any()) return false;
  found_ = std::move(wardList);
  r_ = r;
  rule_ = u"kyoto-street";
  rewritten_ = true;
  asked_ = true;
  return true;
}

// 大字 / 字 that the dictionary's town names leave out: before the town ("大字大瀬"), or between
// a town and its part ("一箕町大字八幡"). Tried while each removal finds a longer key.
bool Refiner::Oaza() {
  bool any = false;
  // A town named 大 (白河市大) makes "白河市大字…" find it: 大字 read across the key's end.
  {
    const std::size_t key = found_.Key().size();
    if (key >= 2 && key < r_.text.size() && r_.text[key - 1] == u'大' && r_.text[key] == u'字' && !found_.CityOnly()) {
      const Rewritten r = r_.Replace(key - 1, key + 1, u"");
      Found f = Lookup(r);
      if (f.Any() && !f.CityOnly() && f.Key().size() > key - 1) {
        found_ = std::move(f);
        r_ = r;
        rule_ = u"oaza";
        rewritten_ = true;
        oazaWritten_ = true;
        any = true;
      } else {
        // The town 大 followed by a part named 字…: unlikely; the municipality's list is offered.
        const Rewritten city = r_.Replace(key - 1, r_.text.size(), u"");
        Found whole = Lookup(city);
        if (!whole.Any() || !whole.CityOnly()) return false;
        found_ = std::move(whole);
        r_ = city;
        rule_ = u"oaza";
        rewritten_ = true;
        asked_ = true;
        return true;
      }
    }
  }
  for (int round = 0; round < 3; ++round) {
    const std::size_t key = found_.Key().size();
    const std::u16string_view field = WithinField(std::u16string_view(r_.text).substr(key));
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
      wholePart = !found_.CityOnly();
    } else if (found_.CityOnly()) {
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
          std::any_of(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(at), [](char16_t c) { return IsWideDigit(c); });
      if (at != std::u16string_view::npos && at > 0 && !numberBefore) from = at, to = at + length;
    }
    if (from == std::u16string_view::npos) break;
    while (key + to < r_.text.size() && IsSpace(r_.text[key + to])) ++to;
    const Rewritten r = r_.Replace(key + from, key + to, u"");
    Found f = Lookup(r);
    if (wholePart && f.Any()) {
      const std::size_t end = f.Key().size();
      const bool whole = end >= r.text.size() || IsWideDigit(r.text[end]) || IsSpace(r.text[end]) ||
                         WithinField(std::u16string_view(r.text).substr(end)).empty();
      if (!whole) break;
    }
    if (!Take(std::move(f), r, key, u"oaza")) break;
    oazaWritten_ = oaza;
    any = true;
  }
  return any;
}

// The writer's forms of a town after its municipality: spaces, 大字/字, numerals, a shortened
// name; or no town at all, the house number right after the municipality.
bool Refiner::CityRewrites() {
  const std::size_t city = found_.Key().size();
  std::size_t i = city;
  while (i < r_.text.size() && IsSpace(r_.text[i])) ++i;
  if (i > city) {
    const Rewritten r = r_.Replace(city, i, u"");
    if (Take(Lookup(r), r, city, u"spaces")) {
      Oaza();
      Numerals(found_.Key().size());
      return true;
    }
    r_ = r;  // the rules below read the town right after the municipality
  }
  if (Oaza()) {
    Numerals(found_.Key().size());
    return true;
  }
  if (Numerals(city)) return true;
  if (ChomeFirst(city)) return true;
  if (ShortenedTown()) return true;
  return CityNumber();
}

// Whether the text's prefecture, or else the key itself, names one municipality: without a
// prefecture "府中市" is in 東京都 and in 広島県, and the lookup's list may show only one of them.
bool Refiner::OnePrefecture(std::u16string_view key) const {
  if (pref_ != 0) return true;
  const auto n = static_cast<std::ptrdiff_t>(index_.size());
  std::int16_t seen = 0;
  for (std::ptrdiff_t i = index_.SeekLastNotGreater(key, 0, n); i >= 0; --i) {
    const AddressEntry& e = index_[static_cast<std::size_t>(i)].entry;
    if (e.MatchKey != key) break;
    if (e.PrefCode >= 48) continue;
    if (seen != 0 && e.PrefCode != seen) return false;
    seen = e.PrefCode;
  }
  return true;
}

// "保原町３－１" where the dictionary lists 保原町３丁目 as a town of its own: the first of several
// numbers after the town read as its chome. `from` is where the town begins.
bool Refiner::ChomeFirst(std::size_t from) {
  const std::u16string_view field = WithinField(std::u16string_view(r_.text).substr(from));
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
  const Rewritten r = r_.Replace(at, from + joinerEnd, u"丁目");
  Found f = Lookup(r);
  if (!f.Any() || f.Key().size() < at + 2) return false;
  return Take(std::move(f), r, at, u"chome-first");
}

// "月形町１０１１番地": a municipality followed by its house number. Japan Post gives such an
// address the code of its entry "…の次に番地がくる場合" where there is one, otherwise that of
// the municipality; a municipality with nothing after it gets the municipality's own.
bool Refiner::CityNumber() {
  const std::u16string_view field = WithinField(std::u16string_view(r_.text).substr(found_.Key().size()));
  const HouseNumber h = ReadHouseNumber(field);
  std::size_t i = 0;
  while (i < field.size() && IsSpace(field[i])) ++i;
  // The municipality alone in its field ("千葉県成田市,"): its own code.
  const bool alone = i >= field.size();
  if (!alone && (h.first <= 0 || h.oaza || !IsWideDigit(field[i]))) return false;
  const AddressEntry* area = nullptr;
  const AddressEntry* numbered = nullptr;
  for (const AddressEntry& e : found_.list) {
    if (e.MatchKey != found_.Key()) continue;
    if (e.IsAreaLevel()) {
      if (area) return false;  // the same name in two prefectures
      area = &e;
    } else if (e.Note.empty()) {
      if (numbered) return false;
      numbered = &e;
    }
  }
  if (!area || !OnePrefecture(found_.Key())) return false;
  AddressEntry chosen = numbered && !alone ? *numbered : *area;
  found_.list.assign(1, std::move(chosen));
  rule_ = alone ? u"city-alone" : u"city-number";
  return true;
}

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

// "新琴似７条" where the dictionary writes 新琴似七条, and the other way round: the first numeral
// of the town (after `from`) that a unit follows, written the other way.
bool Refiner::Numerals(std::size_t from) {
  const std::u16string_view s = r_.text;
  const std::u16string_view field = WithinField(s.substr(from));
  for (std::size_t i = 0; i < field.size() && i < 12; ++i) {
    if (!IsWideDigit(field[i]) && field[i] != u'十' && kKanjiDigitChars.find(field[i]) == std::u16string_view::npos)
      continue;
    std::size_t used = 0;
    const int n = ReadNumeral(field.substr(i), used);
    if (n <= 0 || n > 99) return false;
    const std::u16string_view after = field.substr(i + used);
    if (StartsWith(after, u"丁目")) return false;  // a chome: the dictionary writes it in digits
    const bool unit = std::any_of(kNumberedUnits.begin(), kNumberedUnits.end(),
                                  [&](std::u16string_view u) { return StartsWith(after, u); });
    if (!unit) return false;
    const std::u16string other = IsWideDigit(field[i]) ? KanjiNumber(n) : WideNumber(n);
    const Rewritten r = r_.Replace(from + i, from + i + used, other);
    Found f = Lookup(r);
    if (f.Any() && f.Key().size() > from + i + other.size()) return Take(std::move(f), r, from, u"numerals");
    return false;
  }
  return false;
}

// "新宿区三栄町" for 四谷三栄町: a town of the municipality whose name ends with what the text
// writes, when exactly one does.
bool Refiner::ShortenedTown() {
  const std::u16string city = found_.Key();
  const std::u16string_view tail = WithinField(std::u16string_view(r_.text).substr(city.size()));
  if (tail.size() < 2) return false;
  const auto n = static_cast<std::ptrdiff_t>(index_.size());
  std::ptrdiff_t i = index_.SeekLastNotGreater(city, 0, n);
  if (i < 0) return false;
  std::size_t best = 0;
  std::u16string bestTown;
  bool tie = false;
  for (++i; i < n; ++i) {
    const AddressEntry& e = index_[static_cast<std::size_t>(i)].entry;
    if (!StartsWith(e.MatchKey, city)) break;
    if (e.PrefCode >= 48 || (pref_ != 0 && e.PrefCode != pref_)) continue;
    const std::u16string_view town = std::u16string_view(e.MatchKey).substr(city.size());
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
  const Rewritten r = r_.Replace(city.size(), city.size() + best, bestTown);
  return Take(Lookup(r), r, city.size(), u"shortened-town");
}

// A building Japan Post lists floor by floor: its name after the house number, then its floor.
bool Refiner::Floors() {
  if (found_.CityOnly() || asked_) return false;
  // Japan Post lists a town's floor-listed buildings apart from an entry noted 次のビルを除く
  // (a few towns: （その他）, or entries by chome); without one the town has no such building
  // to look for.
  const bool buildingsApart = std::any_of(found_.list.begin(), found_.list.end(), [](const AddressEntry& e) {
    return e.Note == u"その他" || e.Note.find(u"次のビルを除く") != std::u16string::npos ||
           (EndsWith(e.Note, u"丁目") && e.Note.size() > 2);
  });
  // A town split by chome ("港区海岸１丁目" made from 海岸（１、２丁目）) lists its buildings under
  // the town's name without the chome.
  std::u16string town = found_.list.front().MatchKey;
  bool chomeTown = false;
  if (!buildingsApart && EndsWith(town, u"丁目") && found_.list.size() == 1 && found_.list.front().Note.empty()) {
    std::size_t digits = town.size() - 2;
    while (digits > 0 && IsWideDigit(town[digits - 1])) --digits;
    if (digits < town.size() - 2) {
      town.resize(digits);
      chomeTown = true;
    }
  }
  if (!buildingsApart && !chomeTown) return false;
  const AddressEntry* const except = &found_.list.front();
  const std::size_t tailStart = std::min(found_.Key().size(), r_.text.size());
  const std::u16string_view tail = WithinField(std::u16string_view(r_.text).substr(tailStart));
  // A building's name takes a few characters after the house number; most addresses have none.
  if (tail.size() < 4) return false;

  // The buildings of the town: keys that begin with the town's and carry a floor note.
  const auto n = static_cast<std::ptrdiff_t>(index_.size());
  std::ptrdiff_t i = index_.SeekLastNotGreater(town, 0, n);
  if (i < 0) return false;
  std::u16string_view building;
  std::size_t at = std::u16string_view::npos;
  std::vector<const AddressEntry*> floors;
  for (++i; i < n; ++i) {
    const AddressEntry& e = index_[static_cast<std::size_t>(i)].entry;
    if (!StartsWith(e.MatchKey, town)) break;
    if (!IsFloorNote(e.Note) || (pref_ != 0 && e.PrefCode != pref_) ||
        e.PrefCode != except->PrefCode)
      continue;
    const std::u16string_view name = std::u16string_view(e.MatchKey).substr(town.size());
    if (name.size() < 2) continue;
    if (name != building) {
      const std::size_t where = tail.find(name);
      if (where == std::u16string_view::npos || name.size() < building.size()) continue;
      if (name.size() > building.size()) floors.clear();
      building = name;
      at = where;
    }
    floors.push_back(&e);
  }
  if (floors.empty()) return false;

  // The floor: "１６階", "１６Ｆ"; none, or a basement, is 地階・階層不明.
  std::size_t p = at + building.size();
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
  std::vector<AddressEntry> fitting;
  for (const AddressEntry* e : floors) {
    if (e->Note == wanted || EndsWith(e->Note, u"（" + wanted + u"）")) fitting.push_back(*e);
  }
  if (fitting.empty()) return false;
  found_.list = std::move(fitting);
  found_.visited = 0;
  found_.cut = false;
  rule_ = u"building-floor";
  rewritten_ = true;
  matchEnd_ = tailStart + p + (floor > 0 ? used : 0);
  if (floor <= 0) matchEnd_ = tailStart + at + building.size();
  return true;
}

void Refiner::Notes() {
  if (found_.list.size() < 2) return;
  if (asked_) {
    preselect_ = 0;
    return;
  }
  if (found_.SameCode()) {
    found_.list.resize(1);
    if (rule_.empty()) rule_ = u"same-code";
    return;
  }
  if (found_.CityOnly()) {
    preselect_ = 0;  // the municipality's own entry
    return;
  }
  const std::vector<Fit> fits = FitNotes(found_.list, Tail(), oazaWritten_);
  std::set<std::int32_t> strong, remaining;
  int firstStrong = -1, firstOther = -1, firstRemaining = -1;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    const AddressEntry& e = found_.list[k];
    if (fits[k] == Fit::Excluded) continue;
    remaining.insert(e.Code7);
    if (firstRemaining < 0) firstRemaining = static_cast<int>(k);
    if (fits[k] == Fit::Strong) {
      strong.insert(e.Code7);
      if (firstStrong < 0) firstStrong = static_cast<int>(k);
    }
    if (e.Note == u"その他" && firstOther < 0) firstOther = static_cast<int>(k);
  }
  int settle = -1;
  if (strong.size() == 1) settle = firstStrong;
  else if (strong.empty() && remaining.size() == 1) settle = firstRemaining;
  if (settle >= 0) {
    AddressEntry chosen = found_.list[static_cast<std::size_t>(settle)];
    found_.list.assign(1, std::move(chosen));
    if (rule_.empty()) rule_ = u"notes";
    else rule_ += u"+notes";
    return;
  }
  preselect_ = firstStrong >= 0 ? firstStrong : firstOther >= 0 ? firstOther : std::max(firstRemaining, 0);
}

LookupAnswer Refiner::Run() {
  found_ = Plain(index_, text_);
  if (!found_.Any()) {
    // Nothing at all: no address begins here (most positions of a line). Only a municipality
    // name followed by a space ("札幌市 中央区 北1条西") starts one.
    return SpacedMunicipality();
  }
  pref_ = StripPrefecture(text_, rest_);
  const std::size_t plainKey = found_.Key().size();

  if (pref_ != 0) {
    prefixChars_ = PrefectureName(pref_).size();
    while (prefixChars_ < text_.size() && IsTrimSpace(text_[prefixChars_])) ++prefixChars_;
  }
  // As much of the text as an address with its house number and building can take.
  r_ = Rewritten::Of(NormalizeForLookup(rest_, plainKey + 64));

  if (!Kyoto()) {
    if (found_.CityOnly()) {
      CityRewrites();
    } else if (!Oaza()) {
      Numerals(plainKey);
    }
  }
  Floors();
  Notes();

  LookupAnswer answer;
  answer.rule = rule_;
  answer.visited = found_.visited;
  answer.cut = found_.cut && found_.list.size() > 1;
  answer.normalized = r_.text;
  if (rewritten_ || alwaysCount_) {
    const std::size_t end = matchEnd_ > 0 ? matchEnd_ : std::min(found_.Key().size(), r_.text.size());
    answer.matchedChars = OriginalChars(r_.origin[std::min(end, r_.text.size())]);
  }
  // A choice: the list with the best-fitting candidate selected.
  if (found_.list.size() > 1) {
    const int select = preselect_ >= 0 ? preselect_ : found_.visited;
    answer.preselected = std::min(select, static_cast<int>(found_.list.size()) - 1);
  }
  answer.entries = std::move(found_.list);
  return answer;
}

}  // namespace

LookupAnswer LookupAddressRefined(const AddressIndex& index, std::u16string_view text) {
  Refiner refiner(index, text);
  return refiner.Run();
}

}  // namespace kirimo
