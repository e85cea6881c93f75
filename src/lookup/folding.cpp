#include "lookup/folding.h"

#include <array>
#include <bitset>

#include "lookup/refine.h"
#include "lookup/words.h"

namespace kirimo::reading {

namespace {

struct VariantPair {
  char16_t from;
  char16_t to;
};
constexpr VariantPair kVariants[] = {
#include "lookup/place_variants.inc"
};

// The characters that stand for one another between two kanji: the first of each row is the
// one kept.
struct BetweenKanji {
  std::u16string_view forms;
};
constexpr BetweenKanji kBetweenKanji[] = {
    {u"かけゕヵヶ"},  // 鎌ケ谷, 鎌ヶ谷, 鎌ｹ谷 (FoldKana makes ケ け and ガ/が か)
    {u"之の"},        // 松ノ木, 松の木, 松之木
};

bool IsWideDigit(char16_t c) { return c >= u'０' && c <= u'９'; }
using refine::IsKanjiNumeral;

// The signs between two numbers that mean "and then": folded into "－".
bool IsNumberJoiner(char16_t c) {
  return c == u'－' || c == u'‐' || c == u'−' || c == u'―' || c == u'─' || c == u'ー' || c == u'〜' ||
         c == u'～' || c == u'の' || c == u'-' || c == u'~';
}

// The characters that may fold to something else by their neighbours (their variant aside).
inline bool MayFoldByNeighbours(char16_t c) {
  return IsKanjiNumeral(c) || c == u'丁' || c == u'け' || c == u'ゕ' || c == u'ヵ' || c == u'ヶ' || c == u'の' ||
         (IsNumberJoiner(c) && c != u'－');
}

// The variants as a table over the whole of the basic plane: one look-up per character.
struct VariantMap {
  std::array<char16_t, 65536> to{};
  // Which characters have a variant, in a sixteenth of the table's room: a text that has none
  // is told from its bits alone.
  std::bitset<65536> changed;
  // The same with the characters that may fold by their neighbours: every other character folds
  // to itself, whatever is around it.
  std::bitset<65536> special;
  VariantMap() {
    for (std::size_t c = 0; c < to.size(); ++c) to[c] = static_cast<char16_t>(c);
    for (const VariantPair& p : kVariants) to[p.from] = p.to;
    for (std::size_t c = 0; c < to.size(); ++c) {
      changed[c] = to[c] != c;
      special[c] = changed[c] || MayFoldByNeighbours(static_cast<char16_t>(c));
    }
  }
  char16_t operator()(char16_t c) const { return to[c]; }
  bool Changes(char16_t c) const { return changed[c]; }
  bool MayChange(char16_t c) const { return special[c]; }
};

const VariantMap& Variants() {
  static const VariantMap map;
  return map;
}

bool StartsWithUnit(std::u16string_view text) {
  for (std::u16string_view unit : words::kNumberUnits) {
    if (text.substr(0, unit.size()) == unit) return true;
  }
  return false;
}

void AppendWide(int n, std::u16string& out) {
  const std::u16string digits = [&] {
    std::u16string d;
    do {
      d.insert(d.begin(), static_cast<char16_t>(u'０' + n % 10));
      n /= 10;
    } while (n > 0);
    return d;
  }();
  out += digits;
}

}  // namespace

bool IsKanjiChar(char16_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         c == u'々' || c == u'〇';
}

namespace {

// What the reader's folding makes of s[i]: a kanji numeral before a unit becomes its number in
// digits (`number` > 0, taking `used` characters), any other character one character (`out`).
struct FoldStep {
  char16_t out = 0;
  int number = 0;
  std::size_t used = 1;
};

inline FoldStep FoldStepAt(std::u16string_view s, std::size_t i, const VariantMap& variants) {
  const char16_t c = s[i];
  // A kanji numeral before a unit is written in digits: 七条 as ７条, 十二丁目 as １２丁目.
  if (IsKanjiNumeral(c) && (i == 0 || !IsKanjiNumeral(s[i - 1]))) {
    std::size_t used = 0;
    const int n = refine::ReadNumeral(s.substr(i), used);
    if (n > 0 && StartsWithUnit(s.substr(i + used))) return {0, n, used};
  }
  auto kanjiAt = [&](std::size_t k) { return k < s.size() && IsKanjiChar(variants(s[k])); };
  char16_t out = variants(c);
  // Between two kanji, the kana that stand for the same sound or particle (the neighbours
  // looked at only for those few kana).
  for (const BetweenKanji& row : kBetweenKanji) {
    if (row.forms.find(c) != std::u16string_view::npos && i > 0 && kanjiAt(i - 1) && kanjiAt(i + 1))
      out = row.forms.front();
  }
  // 七番丁 and 七番町 are one name written two ways.
  if (c == u'丁' && i >= 2 && s[i - 1] == u'番' && (IsWideDigit(s[i - 2]) || IsKanjiNumeral(s[i - 2])) &&
      (i + 1 >= s.size() || s[i + 1] != u'目'))
    out = u'町';
  // Between two numbers: the joining sign.
  if (i > 0 && i + 1 < s.size() && IsWideDigit(s[i - 1]) && IsWideDigit(s[i + 1]) && IsNumberJoiner(c))
    out = u'－';
  return {out, 0, 1};
}


template <bool kOrigins>
void FoldInto(std::u16string_view s, std::u16string& text, std::vector<std::size_t>* origin) {
  text.clear();
  text.reserve(s.size());
  if constexpr (kOrigins) {
    origin->clear();
    origin->reserve(s.size() + 1);
  }
  const VariantMap& variants = Variants();
  for (std::size_t i = 0; i < s.size();) {
    const char16_t c = s[i];
    // Most characters are no numeral and have no variant and no neighbour that changes them.
    if (!variants.MayChange(c)) {
      text.push_back(c);
      if constexpr (kOrigins) origin->push_back(i);
      ++i;
      continue;
    }
    const FoldStep step = FoldStepAt(s, i, variants);
    if (step.number > 0) {
      const std::size_t before = text.size();
      AppendWide(step.number, text);
      if constexpr (kOrigins) origin->insert(origin->end(), text.size() - before, i);
    } else {
      text.push_back(step.out);
      if constexpr (kOrigins) origin->push_back(i);
    }
    i += step.used;
  }
  if constexpr (kOrigins) origin->push_back(s.size());
}

}  // namespace

void FoldForReadingTo(std::u16string_view s, Folded& out) { FoldInto<true>(s, out.text, &out.origin); }

Folded FoldForReading(std::u16string_view s) {
  Folded f;
  FoldForReadingTo(s, f);
  return f;
}

void FoldNameTo(std::u16string_view keyForm, std::u16string& out) { FoldInto<false>(keyForm, out, nullptr); }

std::u16string FoldName(std::u16string_view keyForm) {
  std::u16string out;
  FoldNameTo(keyForm, out);
  return out;
}

// Alone, a character has no neighbours and no unit after it: only its variant can change it.
char16_t FoldCharForReading(char16_t c) {
  const VariantMap& variants = Variants();
  return variants.Changes(c) ? variants(c) : c;
}

bool FoldChanges(std::u16string_view s) {
  const VariantMap& variants = Variants();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (!variants.MayChange(c)) continue;
    if (variants.Changes(c)) return true;
    // The folding of every other character is itself: the text changes where this one does.
    const FoldStep step = FoldStepAt(s, i, variants);
    if (step.number > 0 || step.out != c) return true;
  }
  return false;
}

}  // namespace kirimo::reading
