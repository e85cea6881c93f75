// How well addresses from real lists are recognised, on Japan Post's business-address file
// (jigyosyo.zip): for each address the expected area code is worked out from utf_ken_all.zip
// alone (prefecture, municipality, town and the leading numbers of the rest, against the town
// rows and their remarks), never through the lookup. Then the lookup runs over the address as
// written and as people type it in lists, plain and refined, and the shares of addresses
// settled right, settled wrong, left to a choice and not found are printed, overall and per
// cause, with the lookups per second on the realistic list of the lookup benchmark.
// Run: build-<dir>/bench/recognition/recognition_bench [--list N [--variant NAME]]
// (prints N misses per cause of the refined lookup on the variant NAME, "as written" by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/ken_all.h"
#include "full_dictionary.h"
#include "list_fields.h"
#include "lookup/normalize.h"
#include "lookup/refine.h"

namespace kirimo {
namespace {

// Returns an empty vector when SplitCsv rejects the line, so each caller's minimum field count (9
// for ken_all, 8 for jigyosyo) drops such lines without further checks.
std::vector<std::u16string> SplitCsvLine(std::u16string_view line) {
  std::vector<std::u16string> fields;
  if (!SplitCsv(line, fields)) fields.clear();
  return fields;
}

// The returned views point into `text`, so the string passed in must outlive the lines. A trailing
// CR is cut so that CR LF files split like LF ones, and empty lines are left out.
std::vector<std::u16string_view> TextLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool Begins(std::u16string_view s, std::u16string_view head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}
bool Ends(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// Accepts both full-width and ASCII digits, since the Japan Post files write full-width digits and
// typed variants use ASCII ones.
int Digit(char16_t c) {
  if (c >= u'０' && c <= u'９') return c - u'０';
  if (c >= u'0' && c <= u'9') return c - u'0';
  return -1;
}
// The leading decimal number of s, with the characters it took; -1 when none.
int LeadingNumber(std::u16string_view s, std::size_t& used) {
  // `used` is reset first so that callers can advance by it even when no number is found. At most
  // six digits are read, which keeps `v` below 1,000,000. For example, "１２３丁目" gives 123 with used
  // = 3.
  used = 0;
  int v = 0;
  while (used < s.size() && Digit(s[used]) >= 0 && used < 6) v = v * 10 + Digit(s[used++]);
  return used ? v : -1;
}

// The position of each numeral in this string is its value, 〇 at 0, so `find` doubles as the
// conversion.
constexpr std::u16string_view kKanji = u"〇一二三四五六七八九";

// A town name as it compares: no spaces, no 大字 / leading 字, numerals before a unit in digits.
std::u16string Canon(std::u16string_view town) {
  // Both half-width and full-width spaces are removed, so "大字 中野" and "大字中野" canonicalise alike.
  std::u16string t;
  for (char16_t c : town)
    if (c != u' ' && c != u'　') t += c;
  // Every 大字 is removed, not only a leading one.
  for (std::size_t p; (p = t.find(u"大字")) != std::u16string::npos;) t.erase(p, 2);
  if (Begins(t, u"字")) t.erase(0, 1);
  // A 字 right after 町 or 村 is dropped too, so "中町字東" compares equal to "中町東".
  for (std::size_t p = 1; p < t.size(); ++p)
    if (t[p] == u'字' && (t[p - 1] == u'町' || t[p - 1] == u'村')) t.erase(p, 1);
  std::u16string out;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t j = i;
    // `value` collects the tens and `cur` holds the digit waiting for a unit. In 二十三条, 二 sets cur
    // = 2, 十 adds 20 and clears cur, and 三 sets cur = 3, so 条 turns the run into "２３". A lone 十
    // counts as 10.
    int value = 0, cur = 0;
    bool any = false;
    while (j < t.size() && (kKanji.find(t[j]) != std::u16string_view::npos || t[j] == u'十')) {
      if (t[j] == u'十') {
        value += (cur ? cur : 1) * 10;
        cur = 0;
      } else {
        cur = static_cast<int>(kKanji.find(t[j]));
      }
      any = true;
      ++j;
    }
    const std::u16string_view after = std::u16string_view(t).substr(j);
    // Numerals are rewritten only before 条, 線, 地割, 番町, or a 丁 that does not start 丁目. So 三条
    // becomes "３条", while 三丁目 keeps its kanji.
    const bool unit = any && (Begins(after, u"条") || Begins(after, u"線") || Begins(after, u"地割") ||
                              Begins(after, u"番町") || (Begins(after, u"丁") && !Begins(after, u"丁目")));
    if (unit) {
      for (char c : std::to_string(value + cur)) out += static_cast<char16_t>(u'０' + (c - '0'));
      i = j;
    } else if (any) {
      out.append(t, i, j - i);
      i = j;
    } else {
      // Any ASCII digit outside a kanji run becomes full-width, so "1" and "１" canonicalise alike.
      out += Digit(t[i]) >= 0 ? static_cast<char16_t>(u'０' + Digit(t[i])) : t[i];
      ++i;
    }
  }
  return out;
}

// One ken_all row: its town with the parenthesised remark split off into `note`, and its
// seven-digit code.
struct KenRow {
  std::u16string town;  // without its remark
  std::u16string note;
  std::int32_t code = 0;
  bool numberNext = false;  // "…の次に番地がくる場合": the municipality followed by a house number
};
using KenTable = std::map<std::pair<std::u16string, std::u16string>, std::vector<KenRow>>;

// Rows are grouped by (prefecture, municipality) text: column 2 holds the code, 6 the prefecture,
// 7 the municipality and 8 the town. A municipality's rows stay in file order.
KenTable ReadKen(const std::u16string& text) {
  KenTable table;
  for (std::u16string_view line : TextLines(text)) {
    std::vector<std::u16string> f = SplitCsvLine(line);
    if (f.size() < 9) continue;
    KenRow row;
    // std::stoi throws when the code column does not begin with a number.
    row.code = std::stoi(ToUtf8(f[2]));
    std::u16string town = f[8];
    // The wave dash is unified to the full-width tilde, so RemarkRanges can split "１〜３丁目" on "～".
    for (char16_t& c : town)
      if (c == u'〜') c = u'～';
    row.numberNext = Ends(town, u"の次に番地がくる場合");
    // These catch-all names stand for the whole municipality, so their town is emptied. Rows with
    // an empty town are never matched by name later.
    if (town == u"以下に掲載がない場合" || row.numberNext || Ends(town, u"一円")) town.clear();
    // The remark keeps its full-width parentheses, which RemarkRanges and the exact-remark checks
    // in ChooseRow expect.
    if (const std::size_t open = town.find(u'（'); open != std::u16string::npos) {
      row.note = town.substr(open);
      town.resize(open);
    }
    row.town = town;
    table[{f[6], f[7]}].push_back(std::move(row));
  }
  return table;
}

// The numbers of "１丁目２－３" / "２３－２" / "４５６番地".
struct Numbers {
  // `first` and `second` are -1 when absent. `count` also counts a third number that is detected
  // but not stored.
  int first = -1;
  bool chome = false;  // first is followed by 丁目
  int second = -1;
  int count = 0;
};
// "１丁目２－３" gives first 1 with chome set, second 2 and count 3. "４５６番地" gives first 456 and count
// 1. "２３－２" gives first 23, second 2 and count 2.
Numbers ReadNumbers(std::u16string_view rest) {
  Numbers n;
  std::size_t used;
  n.first = LeadingNumber(rest, used);
  if (n.first < 0) return n;
  n.count = 1;
  rest.remove_prefix(used);
  if (Begins(rest, u"丁目")) {
    n.chome = true;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest[0] == u'－' || rest[0] == u'-' || rest[0] == u'番')) {
    // Both 番地 and a lone 番 or hyphen end the first number, and the two-character marker is skipped
    // whole.
    rest.remove_prefix(Begins(rest, u"番地") ? 2 : 1);
  } else {
    // Any other character after the first number ends the reading, so count stays 1.
    return n;
  }
  n.second = LeadingNumber(rest, used);
  if (n.second >= 0) ++n.count;
  rest.remove_prefix(used);
  if (!rest.empty() && (rest[0] == u'－' || rest[0] == u'-' || rest[0] == u'番') && LeadingNumber(rest.substr(1), used) >= 0)
    ++n.count;
  return n;
}

// "（１～３丁目）", "（４、５丁目）", "（２２２～５９１番地）": the covered numbers; the unit tells
// which; false for any other remark.
bool RemarkRanges(std::u16string_view note, std::u16string_view unit, std::vector<std::pair<int, int>>& out) {
  // Both full-width parentheses are required, and the remark must end in `unit`. For example,
  // "（１～３丁目）" becomes "１～３", which yields (1,3). "（４、５丁目）" yields (4,4) and (5,5).
  if (!Begins(note, u"（") || !Ends(note, u"）")) return false;
  note = note.substr(1, note.size() - 2);
  if (!Ends(note, unit)) return false;
  note.remove_suffix(unit.size());
  while (!note.empty()) {
    std::size_t used;
    const int a = LeadingNumber(note, used);
    // Any item not starting with a number rejects the whole remark, so mixed remarks count as
    // "other".
    if (a < 0) return false;
    note.remove_prefix(used);
    int b = a;
    if (Begins(note, u"～")) {
      note.remove_prefix(1);
      b = LeadingNumber(note, used);
      if (b < 0) return false;
      note.remove_prefix(used);
    }
    // Allows the unit after each item, as in "１丁目、３丁目", besides the one already cut from the end.
    if (Begins(note, unit)) note.remove_prefix(unit.size());
    out.emplace_back(a, b);
    if (note.empty()) break;
    // Items may only be separated by 、. Any other character rejects the remark, even though `out`
    // already holds the earlier ranges.
    if (note[0] != u'、') return false;
    note.remove_prefix(1);
  }
  return !out.empty();
}

struct Expected {
  // `floorListed` marks an answer from a building listed floor by floor. `chomeFirst` marks an
  // answer that read a hyphenated first number as a 丁目.
  std::int32_t code = 0;  // 0: not exactly one right code
  bool floorListed = false;
  bool chomeFirst = false;
};

// The code of one town's rows for the rest of the address, or 0.
Expected ChooseRow(const std::vector<const KenRow*>& rows, std::u16string_view rest) {
  Expected ex;
  const Numbers n = ReadNumbers(rest);
  std::set<std::int32_t> all;
  for (const KenRow* r : rows) all.insert(r->code);
  // When every row of the town shares one code, the numbers in the rest do not matter.
  if (all.size() == 1) {
    ex.code = *all.begin();
    return ex;
  }
  bool chomeLists = false, others = false;
  // `others` records whether any row has a remark that is neither a 丁目 list nor （その他）. Such
  // remarks forbid reading a bare first number as a 丁目.
  for (const KenRow* r : rows) {
    std::vector<std::pair<int, int>> ranges;
    if (RemarkRanges(r->note, u"丁目", ranges)) chomeLists = true;
    else if (r->note != u"（その他）" && !r->note.empty()) others = true;
  }
  std::set<std::int32_t> fit;
  const KenRow* other = nullptr;
  bool unknown = false;
  for (const KenRow* r : rows) {
    std::vector<std::pair<int, int>> ranges;
    auto covers = [&](int v) {
      return std::any_of(ranges.begin(), ranges.end(), [&](auto p) { return v >= p.first && v <= p.second; });
    };
    if (r->note == u"（その他）") {
      other = r;
    } else if (RemarkRanges(r->note, u"丁目", ranges)) {
      // "２－３" with no 丁目 is read as 2丁目 only when at least two numbers follow and no other kind of
      // remark competes. For example, with rows （１～３丁目） and （その他）, "２－３" fits the first row.
      const bool chomeFirst = !n.chome && n.count >= 2 && !others;
      if ((n.chome || chomeFirst) && covers(n.first)) {
        fit.insert(r->code);
        ex.chomeFirst = chomeFirst;
      } else if (!(n.chome || chomeFirst)) {
        // Without a 丁目 reading, a 丁目-list row can be neither confirmed nor ruled out.
        unknown = true;
      }
    } else if (RemarkRanges(r->note, u"番地", ranges) || RemarkRanges(r->note, u"番", ranges)) {
      if (n.first < 0 || n.chome) unknown = true;
      else if (covers(n.first)) fit.insert(r->code);
    } else if (r->note == u"（丁目）") {
      if (n.chome) fit.insert(r->code);
    } else if (r->note == u"（大字）" || r->note == u"（番地）") {
      // For （大字）/（番地） rows, a first number above 30 with at most two numbers is taken as a house
      // number rather than a 丁目.
      if (n.first >= 0 && !n.chome && n.count <= 2 && n.first > 30) fit.insert(r->code);
      else if (!n.chome) unknown = true;
    } else if (r->note.empty() || r->note == u"（次のビルを除く）") {
      unknown = true;
    } else {
      unknown = true;
    }
  }
  (void)chomeLists;
  // The answer is settled only if exactly one code fits. The （その他） row wins only when nothing fits
  // and no row was left undecided. Otherwise the code stays 0 and the case is left out.
  if (fit.size() == 1) ex.code = *fit.begin();
  else if (fit.empty() && !unknown && other) ex.code = other->code;
  return ex;
}

// The expected code of one jigyosyo address.
Expected ExpectedCode(const KenTable& ken, const std::u16string& pref, const std::u16string& city,
                      const std::u16string& town, std::u16string rest) {
  Expected none;
  // The municipality must match the ken_all text exactly. Any difference in how it is written
  // leaves the case without a code.
  const auto it = ken.find({pref, city});
  if (it == ken.end()) return none;
  const std::vector<KenRow>& rows = it->second;

  // `after` is the part of the address still to be read by ChooseRow or by the floor check, and it
  // shrinks whenever more of the rest is taken into the town.
  std::u16string wantTown = Canon(town);
  std::u16string after = rest;
  auto rowsOf = [&](const std::u16string& canon) {
    std::vector<const KenRow*> out;
    for (const KenRow& r : rows)
      if (!r.town.empty() && Canon(r.town) == canon && r.note.find(u'階') == std::u16string::npos) out.push_back(&r);
    return out;
  };
  std::vector<const KenRow*> found = wantTown.empty() ? std::vector<const KenRow*>{} : rowsOf(wantTown);
  if (!found.empty()) {
    // A longer town name that the rest completes ("福島新田" + "丁６８１番地": 福島新田丁) is the
    // more exact area.
    const std::u16string whole = Canon(town + rest);
    std::u16string longer;
    for (const KenRow& r : rows) {
      if (r.town.empty() || r.note.find(u'階') != std::u16string::npos) continue;
      const std::u16string c = Canon(r.town);
      if (c.size() > wantTown.size() && c.size() > longer.size() && Begins(c, wantTown) && Begins(whole, c)) longer = c;
    }
    if (!longer.empty()) {
      // Canon can change lengths, for example 大字 vanishes and 二十 becomes "２０". So the shortest raw
      // prefix of the rest whose canonical form completes `longer` is searched character by
      // character.
      for (std::size_t k = 1; k <= rest.size(); ++k) {
        if (Canon(town + rest.substr(0, k)) == longer) {
          wantTown = longer;
          after = rest.substr(k);
          found = rowsOf(wantTown);
          break;
        }
      }
    }
  }
  if (found.empty()) {
    // The town written in the rest (Kyoto's street description in the town field, or no town
    // field): the longest town name that begins the rest, or what follows a Kyoto street
    // description ("…通竹屋町下ル鉾田町２８７").
    const std::u16string written = town + rest;
    // `cut` is the end of the furthest Kyoto direction marker with no digit before it, so a marker
    // inside house numbers is ignored.
    std::size_t cut = 0;
    for (std::u16string_view w : {u"上る", u"下る", u"上ル", u"下ル", u"東入る", u"西入る", u"東入ル", u"西入ル",
                                  u"東入", u"西入", u"南入", u"北入", u"上がる", u"下がる"}) {
      const std::size_t at = written.find(w);
      if (at != std::u16string::npos && std::none_of(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(at),
                                                      [](char16_t c) { return Digit(c) >= 0; }))
        cut = std::max(cut, at + w.size());
    }
    // The rest is replaced only when the marker ends at or past the end of the town field, so that
    // the town written after the street description is read from there.
    if (cut > town.size()) rest = written.substr(cut);
    else if (cut > 0 && cut == town.size()) rest = written.substr(cut);
    const std::u16string canonRest = Canon(rest);
    std::size_t best = 0;
    for (const KenRow& r : rows) {
      if (r.town.empty()) continue;
      const std::u16string c = Canon(r.town);
      // The longest canonical town name that begins the rest wins, so 中野新町 is chosen over 中野.
      if (c.size() > best && Begins(canonRest, c)) best = c.size();
    }
    if (best > 0) {
      for (std::size_t k = 1; k <= rest.size(); ++k) {
        // This maps the canonical length back to the shortest raw prefix of that length, to find
        // where `after` starts.
        if (Canon(rest.substr(0, k)).size() == best) {
          wantTown = Canon(rest.substr(0, k));
          after = rest.substr(k);
          break;
        }
      }
      found = rowsOf(wantTown);
    } else if (town.empty()) {
      // No town: Japan Post's row for the municipality followed by a house number, else the
      // municipality's own.
      for (const KenRow& r : rows)
        if (r.numberNext) found.push_back(&r);
      if (found.empty())
        for (const KenRow& r : rows)
          if (r.town.empty() && r.code % 100 == 0) found.push_back(&r);
      // The case is settled only if one such row exists.
      if (found.size() == 1) return {found[0]->code, false, false};
      return none;
    }
  }
  if (found.empty()) return none;

  // A building listed floor by floor, named in the rest.
  std::u16string building;
  std::vector<const KenRow*> floors;
  // Floor rows qualify only if their canonical town extends the wanted town and the remaining
  // building name appears in `after` under the same folding. Only rows with the longest such name
  // are kept.
  for (const KenRow& r : rows) {
    if (r.note.find(u'階') == std::u16string::npos) continue;
    const std::u16string c = Canon(r.town);
    if (!Begins(c, wantTown) || c.size() <= wantTown.size()) continue;
    const std::u16string name = FoldKana(NormalizeGa(c.substr(wantTown.size())));
    if (FoldKana(NormalizeGa(after)).find(name) == std::u16string::npos || name.size() < building.size()) continue;
    // A longer building name replaces the shorter ones gathered so far, while an equal length adds
    // to them.
    if (name.size() > building.size()) floors.clear();
    building = name;
    floors.push_back(&r);
  }
  if (!floors.empty()) {
    const std::u16string folded = FoldKana(NormalizeGa(after));
    // The floor is read just after the first occurrence of the building name, with spaces skipped.
    std::u16string_view tail = std::u16string_view(folded).substr(folded.find(building) + building.size());
    while (!tail.empty() && (tail[0] == u'　' || tail[0] == u' ')) tail.remove_prefix(1);
    std::size_t used;
    const int floor = LeadingNumber(tail, used);
    // A missing floor, or one without 階/Ｆ/F after it, falls back to the row for an unknown floor.
    std::u16string note = u"（地階・階層不明）";
    // For example, "ビル５Ｆ" gives floor 5, which becomes the note "（５階）" in full-width digits.
    if (floor > 0 && used < tail.size() && (tail[used] == u'階' || tail[used] == u'Ｆ' || tail[used] == u'F')) {
      note = u"（";
      for (char c : std::to_string(floor)) note += static_cast<char16_t>(u'０' + (c - '0'));
      note += u"階）";
    }
    std::set<std::int32_t> codes;
    for (const KenRow* r : floors)
      if (r->note == note || Ends(r->note, note)) codes.insert(r->code);
    Expected ex;
    if (codes.size() == 1) ex.code = *codes.begin();
    // Set even when no single code was found. The code of 0 still makes main leave the case out.
    ex.floorListed = true;
    return ex;
  }
  return ChooseRow(found, after);
}

// ---- scoring ---------------------------------------------------------------------------------

struct Score {
  // `choiceHasRight` counts choices that include the expected code. It is summed but not printed
  // by Print.
  long total = 0, right = 0, wrong = 0, choice = 0, choiceHasRight = 0, none = 0;
  void Add(const Score& o) {
    total += o.total;
    right += o.right;
    wrong += o.wrong;
    choice += o.choice;
    choiceHasRight += o.choiceHasRight;
    none += o.none;
  }
};

enum class Outcome { Right, Wrong, Choice, None };

// Each call adds to `total` and to exactly one of right, wrong, choice or none. So for any Score,
// those four sum to `total`.
Outcome Judge(const AddressIndex& index, const std::u16string& text, std::int32_t expected, bool refined,
              Score& score) {
  const LookupAnswer answer = refined ? LookupAddressRefined(index, text) : LookupAddress(index, text);
  ++score.total;
  if (answer.Single()) {
    if (answer.entries[0].code7 == expected) {
      ++score.right;
      return Outcome::Right;
    }
    ++score.wrong;
    return Outcome::Wrong;
  }
  if (!answer.Found()) {
    ++score.none;
    return Outcome::None;
  }
  ++score.choice;
  if (std::any_of(answer.entries.begin(), answer.entries.end(), [&](const AddressEntry& e) { return e.code7 == expected; }))
    ++score.choiceHasRight;
  return Outcome::Choice;
}

// A zero total prints 0.00% instead of dividing by zero.
std::string Pct(long n, long total) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.2f%%", total ? 100.0 * static_cast<double>(n) / static_cast<double>(total) : 0.0);
  return buf;
}

void Print(const std::string& label, const Score& s) {
  std::cout << "  " << label;
  // Labels are padded to 22 columns. Longer labels simply push the figures right.
  for (std::size_t i = label.size(); i < 22; ++i) std::cout << ' ';
  std::cout << "n=" << s.total << "\tright " << Pct(s.right, s.total) << "\twrong " << Pct(s.wrong, s.total)
            << "\tchoice " << Pct(s.choice, s.total) << "\tnone " << Pct(s.none, s.total) << "\n";
}

// Only full-width digits and the full-width minus are narrowed. Kanji and kana stay as they are.
std::u16string Narrow(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= u'０' && c <= u'９') c = static_cast<char16_t>(u'0' + (c - u'０'));
    if (c == u'－') c = u'-';
  }
  return out;
}

// "３丁目２３番地２号" as lists write it: "3-23-2".
std::u16string Hyphenated(std::u16string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool afterDigit = !out.empty() && Digit(out.back()) >= 0;
    auto digitAt = [&](std::size_t k) { return k < s.size() && Digit(s[k]) >= 0; };
    // A marker turns into a hyphen only between digits, so "丁目" at the end of the text stays as
    // written.
    if (afterDigit && Begins(s.substr(i), u"丁目") && digitAt(i + 2)) {
      out += u'-';
      // Skips the second character of a two-character marker.
      ++i;
    } else if (afterDigit && Begins(s.substr(i), u"番地") && digitAt(i + 2)) {
      out += u'-';
      ++i;
    } else if (afterDigit && (s[i] == u'番' || s[i] == u'の') && digitAt(i + 1)) {
      out += u'-';
    } else if (afterDigit && s[i] == u'号') {
      // dropped
    } else {
      out += s[i];
    }
  }
  return Narrow(out);
}

struct Case {
  std::u16string pref, city, town, rest;
  Expected expected;
  std::vector<std::string> buckets;
};

// A designated city's ward: "札幌市中央区" as city "札幌市" and ward "中央区"; false elsewhere.
bool SplitWard(std::u16string_view city, std::u16string& cityPart, std::u16string& ward) {
  if (!Ends(city, u"区")) return false;
  // For "札幌市中央区", 市 is searched from before the final 区 and found at 2, giving "札幌市" and "中央区". At
  // least one character must precede 市, and the ward must have two characters or more.
  const std::size_t shi = city.rfind(u'市', city.size() - 2);
  if (shi == std::u16string_view::npos || shi < 1 || shi + 2 >= city.size()) return false;
  cityPart.assign(city.substr(0, shi + 1));
  ward.assign(city.substr(shi + 1));
  return true;
}

// A town or village of a county: "北佐久郡軽井沢町" as "軽井沢町"; "" elsewhere.
std::u16string WithoutCounty(std::u16string_view city) {
  // For "北佐久郡軽井沢町", 郡 is at 3, which gives "軽井沢町". Only names ending in 町 or 村 with at least two
  // characters after 郡 qualify.
  const std::size_t gun = city.find(u'郡');
  if (gun == std::u16string_view::npos || gun < 1 || gun + 2 >= city.size()) return {};
  if (!Ends(city, u"町") && !Ends(city, u"村")) return {};
  return std::u16string(city.substr(gun + 1));
}

// The other form of kanji that place names are written with, as writers use it: the form the
// dictionary does not have.
std::u16string OtherKanji(std::u16string_view s) {
  // Each character is swapped by the first pair that matches it, so it changes at most once. A
  // character with no pair stays.
  static const std::pair<char16_t, char16_t> kPairs[] = {
      {u'淵', u'渕'}, {u'渕', u'淵'}, {u'檜', u'桧'}, {u'桧', u'檜'}, {u'藪', u'薮'}, {u'薮', u'藪'},
      {u'龍', u'竜'}, {u'竜', u'龍'}, {u'澤', u'沢'}, {u'邊', u'辺'}, {u'邉', u'辺'}, {u'辺', u'邊'},
      {u'嶋', u'島'}, {u'舘', u'館'}, {u'館', u'舘'}, {u'峯', u'峰'}, {u'峰', u'峯'}, {u'冨', u'富'},
      {u'槇', u'槙'}, {u'槙', u'槇'}, {u'曾', u'曽'}, {u'籠', u'篭'}, {u'篭', u'籠'}, {u'濱', u'浜'}};
  std::u16string out(s);
  for (char16_t& c : out) {
    for (const auto& [from, to] : kPairs) {
      if (c == from) {
        c = to;
        break;
      }
    }
  }
  return out;
}

// Katakana written half-width, as old systems export it (ｹ for ケ and ヶ).
std::u16string HalfWidthKana(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    // ヶ is turned into ケ before narrowing, so both become the same half-width character.
    if (c == u'ヶ') c = u'ケ';
    // Each katakana in ァ..ヺ is narrowed alone through ToNarrow. Everything else is copied
    // unchanged.
    if (c >= u'ァ' && c <= u'ヺ') out += ToNarrow(std::u16string_view(&c, 1));
    else out += c;
  }
  return out;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) {
  using namespace kirimo;
  int listMisses = 0;
  std::string listVariant = "as written";
  // Options take the next argument as their value. A flag given last without a value is ignored,
  // and --list must be a number or std::stoi throws.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--list") listMisses = std::stoi(argv[i + 1]);
    if (std::string(argv[i]) == "--variant") listVariant = argv[i + 1];
  }

  // A missing dictionary or source file prints "no figures" and still exits 0.
  test::FullDictionary& d = test::FullDictionary::Get();
  if (!d.error.empty()) {
    std::cout << "no figures: " << d.error << "\n";
    return 0;
  }
  const std::filesystem::path data(KIRIMO_SHARED_DATA);
  const SourceBytes jig = ReadSourceFile((data / "jigyosyo.zip").string());
  const SourceBytes utf = ReadSourceFile((data / "utf_ken_all.zip").string());
  if (!jig.error.empty() || !utf.error.empty()) {
    std::cout << "no figures: " << jig.error << utf.error << "\n";
    return 0;
  }
  // ken_all is read as UTF-8, while the jigyosyo file (938) is decoded from CP932.
  const KenTable ken = ReadKen(FromUtf8(utf.bytes));

  std::vector<Case> cases;
  long unclassified = 0, lines = 0;
  const std::u16string jigText = FromCp932(jig.bytes);
  for (std::u16string_view line : TextLines(jigText)) {
    std::vector<std::u16string> f = SplitCsvLine(line);
    ++lines;
    if (f.size() < 8) continue;
    // Jigyosyo columns 3 to 6 give prefecture, municipality, town and the rest of the address.
    Case c{f[3], f[4], f[5], f[6], {}, {}};
    // A post-office box remark is no part of the address.
    if (const std::size_t box = c.rest.find(u"（"); box != std::u16string::npos && c.rest.find(u"私書箱") != std::u16string::npos)
      c.rest.resize(box);
    c.expected = ExpectedCode(ken, c.pref, c.city, c.town, c.rest);
    // Only addresses with exactly one expected code are scored. The others are just counted.
    if (c.expected.code == 0) {
      ++unclassified;
      continue;
    }
    // A case can fall into several causes, and "plain" is used only when none applies.
    if (Begins(c.town, u"大字") || Begins(c.town, u"字") || c.town.find(u"大字") != std::u16string::npos)
      c.buckets.push_back("oaza/aza");
    // "numerals" marks towns that Canon changes without any 字 involved, that is, numerals before a
    // unit or spaces and digits.
    if (Canon(c.town) != c.town && c.town.find(u"字") == std::u16string::npos) c.buckets.push_back("numerals");
    if (c.expected.chomeFirst) c.buckets.push_back("chome-first");
    for (std::u16string_view w : {u"上る", u"下る", u"東入", u"西入", u"上ル", u"下ル"})
      if (c.town.find(w) != std::u16string::npos || c.rest.find(w) != std::u16string::npos) {
        c.buckets.push_back("kyoto-street");
        break;
      }
    if (c.expected.floorListed) c.buckets.push_back("building-floor");
    if (c.buckets.empty()) c.buckets.push_back("plain");
    cases.push_back(std::move(c));
  }
  std::cout << "jigyosyo lines: " << lines << ", addresses: " << cases.size() + static_cast<std::size_t>(unclassified) << "; with exactly one right code: " << cases.size()
            << "; left out (no single right code found from ken_all): " << unclassified << "\n";

  // Captureless lambdas convert to this plain function pointer.
  struct Variant {
    const char* name;
    std::u16string (*make)(const Case&);
  };
  // Every case is scored under each of these variants.
  const Variant variants[] = {
      {"as written", [](const Case& c) { return c.pref + c.city + c.town + c.rest; }},
      {"no prefecture", [](const Case& c) { return c.city + c.town + c.rest; }},
      {"narrow digits", [](const Case& c) { return Narrow(c.pref + c.city + c.town + c.rest); }},
      {"spaces", [](const Case& c) { return c.pref + u"　" + c.city + u" " + c.town + c.rest; }},
      {"csv field", [](const Case& c) {
         return Narrow(c.city + c.town + c.rest) + u",03-1234-5678,2024/05/01,山田 太郎";
       }},
      {"typed: hyphens, csv", [](const Case& c) {
         return Hyphenated(c.city + c.town + c.rest) + u",090-1234-5678,山田 太郎";
       }},
      {"typed: space, phone", [](const Case& c) {
         return Hyphenated(c.pref + c.city) + u" " + Hyphenated(c.town + c.rest) + u" TEL 03-1234-5678";
       }},
  };
  // Lists of other shapes: each made only from the addresses it changes ("" leaves one out).
  const Variant shapes[] = {
      {"ward first", [](const Case& c) {
         std::u16string city, ward;
         return SplitWard(c.city, city, ward) ? ward + c.town + c.rest : std::u16string();
       }},
      {"ward first, typed in a line", [](const Case& c) {
         std::u16string city, ward;
         return SplitWard(c.city, city, ward) ? Hyphenated(ward + c.town + c.rest) + u"\t03-1234-5678\t山田 太郎"
                                              : std::u16string();
       }},
      {"city without its ward", [](const Case& c) {
         std::u16string city, ward;
         return SplitWard(c.city, city, ward) ? c.pref + city + c.town + c.rest : std::u16string();
       }},
      {"no county", [](const Case& c) {
         const std::u16string town = WithoutCounty(c.city);
         return town.empty() ? town : c.pref + town + c.town + c.rest;
       }},
      {"town first (no municipality)", [](const Case& c) {
         return c.town.empty() ? std::u16string() : c.town + c.rest;
       }},
      {"variant kanji", [](const Case& c) {
         const std::u16string other = OtherKanji(c.city + c.town);
         return other == c.city + c.town ? std::u16string() : c.pref + other + c.rest;
       }},
      {"half-width katakana", [](const Case& c) {
         const std::u16string written = c.pref + c.city + c.town + c.rest;
         const std::u16string half = HalfWidthKana(written);
         return half == written ? std::u16string() : half;
       }},
  };
  // The shapes are scored first, each over only the cases its function does not turn into an empty
  // string, so their `n` differs per shape.
  for (bool refined : {false, true}) {
    std::cout << "\n" << (refined ? "refined lookup" : "plain lookup") << "\n";
    for (const Variant& v : shapes) {
      Score all;
      std::map<std::string, int> shown;
      for (const Case& c : cases) {
        const std::u16string text = v.make(c);
        if (text.empty()) continue;
        Score one;
        const Outcome o = Judge(d.index, text, c.expected.code, refined, one);
        all.Add(one);
        // Shapes list their misses under one shared counter, so at most listMisses lines are
        // printed per shape.
        if (refined && o != Outcome::Right && shown["x"] < listMisses && v.name == listVariant) {
          ++shown["x"];
          std::cout << "    miss " << (o == Outcome::Wrong ? "wrong " : o == Outcome::Choice ? "choice " : "none ")
                    << ToUtf8(text) << " expected " << c.expected.code << "\n";
        }
      }
      std::cout << " " << v.name << "\n";
      Print("all", all);
    }
  }
  for (bool refined : {false, true}) {
    std::cout << "\n" << (refined ? "refined lookup" : "plain lookup") << "\n";
    for (const Variant& v : variants) {
      Score all;
      std::map<std::string, Score> perBucket;
      std::map<std::string, int> shown;
      for (const Case& c : cases) {
        Score one;
        const std::u16string text = v.make(c);
        const Outcome o = Judge(d.index, text, c.expected.code, refined, one);
        all.Add(one);
        // A case counts once in each of its buckets. A miss may therefore be printed once per
        // bucket.
        for (const std::string& b : c.buckets) {
          perBucket[b].Add(one);
          if (refined && o != Outcome::Right && shown[b] < listMisses && v.name == listVariant) {
            ++shown[b];
            std::cout << "    miss [" << b << "] " << (o == Outcome::Wrong ? "wrong " : o == Outcome::Choice ? "choice " : "none ")
                      << ToUtf8(text) << " expected " << c.expected.code << "\n";
          }
        }
      }
      std::cout << " " << v.name << "\n";
      Print("all", all);
      // Per-cause figures are printed only for the first variant, "as written".
      if (&v == &variants[0])
        for (const auto& [bucket, score] : perBucket) Print(bucket, score);
    }
  }

  // Lookups per second on the realistic list.
  static const std::vector<std::u16string> fields = ListFields(d.index, 20000);
  std::cout << "\nrealistic list: " << fields.size() << " looked-up texts\n";
  {
    // Where the plain lookup settles a text of the list by itself, the refinement should rarely
    // give another code: each such change is a rule reading more into the text.
    long plainSingles = 0, changed = 0, newlySettled = 0;
    // Each text is looked up both ways. A change means the refined answer is not single or names
    // another code.
    for (const std::u16string& f : fields) {
      const LookupAnswer plain = LookupAddress(d.index, f);
      const LookupAnswer refined = LookupAddressRefined(d.index, f);
      if (plain.Single()) {
        ++plainSingles;
        if (!refined.Single() || refined.entries[0].code7 != plain.entries[0].code7) ++changed;
      } else if (refined.Single()) {
        ++newlySettled;
      }
    }
    std::cout << "  settled by the plain lookup: " << plainSingles << ", of which the refinement changes "
              << changed << "; settled only when refined: " << newlySettled << "\n";
  }
  // Rounds of each in turn, the best of each kept: a shared machine slows some rounds down.
  double best[2] = {0, 0};
  // Three rounds alternate plain and refined lookups, each running whole passes over the list for
  // at least a second. The best rate per way is kept.
  for (int round = 0; round < 3; ++round) {
    for (bool refined : {false, true}) {
      std::size_t done = 0;
      const auto start = std::chrono::steady_clock::now();
      double seconds = 0;
      while (seconds < 1.0) {
        for (const std::u16string& f : fields) {
          const LookupAnswer answer = refined ? LookupAddressRefined(d.index, f) : LookupAddress(d.index, f);
          // Writing the count to a volatile keeps the lookup's result from being optimised away.
          static volatile std::size_t sink;
          sink = answer.entries.size();
        }
        done += fields.size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      // `refined` indexes `best` as 0 for plain and 1 for refined.
      best[refined] = std::max(best[refined], static_cast<double>(done) / seconds);
    }
  }
  std::cout << "  plain    " << static_cast<long>(best[0]) << " lookups/s\n"
            << "  refined  " << static_cast<long>(best[1]) << " lookups/s\n";
  return 0;
}
