#include "lookup/refine.h"

#include <algorithm>
#include <array>
#include <optional>

#include "lookup/normalize.h"
#include "lookup/places.h"
#include "lookup/reading_state.h"
#include "lookup/words.h"
#include "text/text.h"

namespace kirimo {

namespace refine {

std::u16string_view WithinField(std::u16string_view text) {
  // One pass with one comparison for most characters: the field's ends are few and known.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      if (c == u',' || c == u'\t' || c == u'"' || c == u'\'' || c == u'\r' || c == u'\n') return text.substr(0, i);
    } else if (c == u'，' || c == u'＂' || c == u'＇' || c == u'、') {
      return text.substr(0, i);
    }
  }
  return text;
}

bool StartsWith(std::u16string_view text, std::u16string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}
bool EndsWith(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
// Spaces as they reach the rules: folding makes the narrow space wide.
bool IsSpace(char16_t c) { return c == u'　' || c == u' ' || c == u'\t'; }
bool IsWideDigit(char16_t c) { return c >= u'０' && c <= u'９'; }

bool Found::CityOnly() const {
  return std::any_of(list.begin(), list.end(), [&](const AddressEntry* e) { return e->IsAreaLevel() && e->matchKey == Key(); });
}
bool Found::SameCode() const {
  return std::all_of(list.begin(), list.end(), [&](const AddressEntry* e) { return e->code7 == list[0]->code7; });
}

Found Plain(const AddressIndex& index, std::u16string_view text) {
  Found found;
  const LookupAnswer answer = LookupAddressEntries(index, text, found.list);
  found.visited = answer.visited;
  found.cut = answer.cut;
  return found;
}

Found PlainIn(const AddressIndex& index, int pref, std::u16string_view text) {
  Found found;
  const LookupAnswer answer = LookupAddressEntriesIn(index, pref, text, found.list);
  found.visited = answer.visited;
  found.cut = answer.cut;
  return found;
}

Rewritten Rewritten::Of(std::u16string s) {
  Rewritten r;
  r.text = std::move(s);
  return r;
}

Rewritten Rewritten::Replace(std::size_t from, std::size_t to, std::u16string_view with) const {
  Rewritten r;
  r.text = text.substr(0, from);
  r.text += with;
  r.text += std::u16string_view(text).substr(to);
  r.origin.reserve(r.text.size() + 1);
  for (std::size_t k = 0; k < from; ++k) r.origin.push_back(Origin(k));
  for (std::size_t k = 0; k < with.size(); ++k) r.origin.push_back(k == 0 ? Origin(from) : Origin(to));
  for (std::size_t k = to; k <= text.size(); ++k) r.origin.push_back(Origin(k));
  return r;
}

Found Reading::Lookup(const Context& c, const Rewritten& text) const { return PlainIn(c.index, pref, text.text); }

bool Reading::Take(Found answer, Rewritten text, std::size_t than, std::u16string_view name) {
  if (!answer.Any() || answer.CityOnly() || answer.Key().size() <= than) return false;
  found = std::move(answer);
  r = std::move(text);
  rule = name;
  rewritten = true;
  return true;
}

std::u16string_view Reading::Tail() const {
  return WithinField(std::u16string_view(r.text).substr(std::min(found.Key().size(), r.text.size())));
}

namespace {

// ---- the rules, as data --------------------------------------------------------------------

// What the rules' conditions read of the reading as it stands after the rules before it. A rule
// that proposes nothing leaves the reading as it was, so these are worked out again only after
// one that did (a list's municipality test reads every entry of it).
struct Facts {
  bool any = false;
  bool cityOnly = false;
  bool asked = false;
};
Facts FactsOf(const Reading& rd) { return {rd.found.Any(), rd.found.Any() && rd.found.CityOnly(), rd.asked}; }

// When a rule is tried.
bool NothingFound(const Facts& f) { return !f.any; }
bool SomethingFound(const Facts& f) { return f.any; }
bool CityOnly(const Facts& f) { return f.any && f.cityOnly && !f.asked; }
bool TownFound(const Facts& f) { return f.any && !f.cityOnly; }

struct Rule {
  std::u16string_view name;  // as --verbose shows it (the rule itself may add to it)
  bool (*when)(const Facts&);
  RuleFunction apply;
};

// The readings of the municipality and the town: each rule that applies may change the reading.
constexpr Rule kPlaceRules[] = {
    {u"levels", NothingFound, LevelsFromNothing},
    {u"town-first", NothingFound, TownFirst},
    {u"levels", SomethingFound, OtherWards},
    {u"levels", SomethingFound, OtherSpellings},
};

// The town as people write it: the first rule that proposes a reading settles this step.
constexpr Rule kTownRules[] = {
    {u"kyoto-street", SomethingFound, Kyoto},
    {u"spaces", CityOnly, Spaces},
    {u"oaza", CityOnly, OazaThenNumerals},
    {u"oaza", TownFound, Oaza},
    {u"numerals", SomethingFound, NumeralsAfterKey},
    {u"chome-first", CityOnly, ChomeFirst},
    {u"levels", CityOnly, LevelsAfterCity},
    {u"shortened-town", CityOnly, ShortenedTown},
    {u"city-number", CityOnly, CityNumber},
};

// The choice among the town's entries: each rule that applies.
constexpr Rule kEntryRules[] = {
    {u"building-floor", SomethingFound, Floors},
    {u"notes", SomethingFound, Notes},
};

// Runs a rule where it applies. A rule changes the reading only when it proposes a new one;
// then `facts` are those of the new reading.
bool Apply(const Rule& rule, const Context& c, Reading& rd, Facts& facts) {
  if (!rule.when(facts) || !rule.apply(c, rd)) return false;
  facts = FactsOf(rd);
  return true;
}

// `entries`: the answer's entries given there as the index's own, the answer's left empty.
LookupAnswer ReadText(const AddressIndex& index, std::u16string_view text, bool alwaysCount,
                      std::vector<const AddressEntry*>* entries = nullptr);

// A town's name of three characters or more followed by a digit, before any space or comma.
bool MayBeginTown(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size() && i < 25; ++i) {
    const char16_t ch = text[i];
    if ((ch >= u'0' && ch <= u'9') || IsWideDigit(ch)) return i >= 3;
    if (IsSpace(ch) || ch == u',' || ch == u'，') return false;
  }
  return false;
}

// "北海道 札幌市 中央区 北1条西": a municipality's name followed by a space, read again without it.
LookupAnswer SpacedMunicipality(const AddressIndex& index, std::u16string_view text,
                                std::vector<const AddressEntry*>* entries) {
  constexpr std::u16string_view kEndings = u"市区町村郡";
  // Most texts that find nothing have no municipality name followed by a space at all (and
  // most no space at all: one comparison tells most characters from both spaces).
  bool candidate = false;
  const std::size_t reach = std::min<std::size_t>(text.size(), 24);
  for (std::size_t i = 1; i < reach; ++i) {
    const char16_t ch = text[i];
    if (ch != u' ' && ch != u'　') continue;
    if (kEndings.find(text[i - 1]) != std::u16string_view::npos) {
      candidate = true;
      break;
    }
  }
  if (!candidate) return {};
  LookupAnswer none;
  // After the prefecture name, if there is one.
  std::u16string rest;
  const int pref = StripPrefecture(text, rest);
  const std::u16string_view name = PrefectureName(pref);
  std::size_t restStart = name.size();
  while (pref != 0 && restStart < text.size() && IsTrimSpace(text[restStart])) ++restStart;
  if (pref == 0) restStart = 0;
  const std::u16string_view after = text.substr(restStart);

  // A space, not a tab: a tab separates fields.
  auto isSpace = [](char16_t c) { return c == u' ' || c == u'　'; };
  std::size_t space = std::u16string_view::npos;
  for (std::size_t i = 1; i < after.size() && i < 16; ++i) {
    if (isSpace(after[i])) {
      space = i;
      break;
    }
  }
  if (space == std::u16string_view::npos) return none;
  if (kEndings.find(after[space - 1]) == std::u16string_view::npos) return none;
  std::size_t next = space;
  while (next < after.size() && isSpace(after[next])) ++next;
  std::u16string joined(name);
  joined += after.substr(0, space);
  joined += after.substr(next);

  LookupAnswer inner = ReadText(index, joined, true, entries);
  if (entries ? entries->empty() : !inner.Found()) return none;
  inner.rule = inner.rule.empty() ? u"spaces" : u"spaces+" + inner.rule;
  // Back from the joined text to this one: the spaces after the prefecture name and the spaces
  // taken out.
  std::size_t j = inner.matchedChars;
  if (j > name.size()) j += restStart - name.size();
  if (j > restStart + space) j += next - space;
  inner.matchedChars = j;
  return inner;
}

// The characters of the text as written that `normalized` characters of its normalised form
// (after the prefecture) stand for: folding is one character for one, except that a
// half-width kana takes the voiced mark after it.
std::size_t OriginalChars(const Context& c, std::size_t normalized) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < normalized && i < c.rest.size(); ++k) {
    ++i;
    if (i < c.rest.size() && (c.rest[i] == u'ﾞ' || c.rest[i] == u'ﾟ') && c.rest[i - 1] >= u'ｦ' && c.rest[i - 1] <= u'ﾝ' &&
        FoldKana(c.rest.substr(i - 1, 2)).size() == 1)
      ++i;
  }
  return c.prefixChars + i;
}

// The driver: the plain lookup, then the rule tables in turn, then the answer.
LookupAnswer ReadText(const AddressIndex& index, std::u16string_view text, bool alwaysCount,
                      std::vector<const AddressEntry*>* entries) {
  if (entries) entries->clear();
  Found plain = Plain(index, text);
  // Most texts that find nothing are no address in any spelling: no municipality's ending and
  // no house number near their start.
  if (!plain.Any() && !MayBeginTown(text) && !reading::MayBeginPlace(index.Places(), text))
    return SpacedMunicipality(index, text, entries);
  Context c{index, text, {}, 0, 0, alwaysCount};
  Reading rd;
  rd.found = std::move(plain);
  c.writtenPref = rd.pref = StripPrefectureView(text, c.rest);
  if (c.writtenPref != 0) {
    c.prefixChars = PrefectureName(c.writtenPref).size();
    while (c.prefixChars < text.size() && IsTrimSpace(text[c.prefixChars])) ++c.prefixChars;
  }
  const std::size_t plainKey = rd.found.Any() ? rd.found.Key().size() : 0;
  // Most texts that find nothing begin no municipality's name under any of its spellings, and
  // no town followed by its house number.
  if (!rd.found.Any() && !MayBeginTown(c.rest) &&
      (c.rest.substr(0, 24).find_first_of(words::kMunicipalityEndings) == std::u16string::npos ||
       !reading::MayBeginPlace(index.Places(), c.rest)))
    return SpacedMunicipality(index, text, entries);
  // As much of the text as an address with its house number and building can take.
  rd.r = Rewritten::Of(NormalizeForLookup(c.rest, plainKey + 64));

  Facts facts = FactsOf(rd);
  for (const Rule& rule : kPlaceRules) Apply(rule, c, rd, facts);
  // Nothing at all: no address begins here, or only a municipality followed by a space.
  if (!rd.found.Any()) return SpacedMunicipality(index, text, entries);
  for (const Rule& rule : kTownRules) {
    if (Apply(rule, c, rd, facts)) break;
    // Past a Kyoto street description, the rules read the town right after the municipality.
    if (rule.apply == Kyoto && CityOnly(facts)) DropSpacesAfterCity(rd);
  }
  for (const Rule& rule : kEntryRules) Apply(rule, c, rd, facts);

  LookupAnswer answer;
  answer.rule = std::move(rd.rule);
  answer.visited = rd.found.visited;
  answer.cut = rd.found.cut && rd.found.list.size() > 1;
  if (rd.rewritten || c.alwaysCount) {
    const std::size_t end = rd.matchEnd > 0 ? rd.matchEnd : std::min(rd.found.Key().size(), rd.r.text.size());
    const std::size_t origin = rd.matchOrigin > 0 ? rd.matchOrigin : rd.r.Origin(std::min(end, rd.r.text.size()));
    answer.matchedChars = OriginalChars(c, origin);
  }
  answer.normalized = std::move(rd.r.text);
  if (rd.found.list.size() > 1) {
    // The list selects the best-fitting candidate, else the item at the plain lookup's visited
    // count (the last when that is beyond the list).
    int select = rd.preselect >= 0 ? rd.preselect : rd.found.visited;
    CatchAllLast(rd, select);
    answer.preselected = std::min(select, static_cast<int>(rd.found.list.size()) - 1);
  }
  if (entries) {
    *entries = std::move(rd.found.list);
  } else {
    answer.entries.reserve(rd.found.list.size());
    for (const AddressEntry* e : rd.found.list) answer.entries.push_back(*e);
  }
  return answer;
}

}  // namespace

}  // namespace refine

LookupAnswer LookupAddressRefined(const AddressIndex& index, std::u16string_view text) {
  return refine::ReadText(index, text, false);
}

LookupAnswer LookupAddressRefinedEntries(const AddressIndex& index, std::u16string_view text,
                                         std::vector<const AddressEntry*>& entries) {
  return refine::ReadText(index, text, false, &entries);
}

}  // namespace kirimo
