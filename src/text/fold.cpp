// The folding that makes an address comparable with dictionary keys. Both the index build
// (which folds every stored key once) and the lookup (which folds the text) use it.
// FoldKana runs on every scanned position of a document: one pass, one allocation.

#include <array>

#include "text/kana_tables.h"
#include "text/text.h"

namespace kirimo {

namespace {

// The katakana whose presence beside a "ケ" makes it part of a katakana word.
constexpr std::u16string_view kPlainKatakana =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン";

// Small kana become full-size, voiced and semi-voiced kana lose their marks.
constexpr std::u16string_view kFoldFrom = u"ぁぃぅぇぉゃゅょっがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
constexpr std::u16string_view kFoldTo = u"あいうえおやゆよつかきくけこさしすせそたちつてとはひふへほはひふへほ";
static_assert(kFoldFrom.size() == 34 && kFoldTo.size() == 34);

// Katakana to hiragana, then the folding above, then "ヶ" to "か", fused into one table
// over U+3000..U+30FF.
constexpr std::array<char16_t, 256> MakeFoldTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    char16_t c = static_cast<char16_t>(kana::kCjkFirst + i);
    if (c >= kana::kKatakanaFirst) c = kana::kKatakanaToHiragana[c - kana::kKatakanaFirst];
    const std::size_t at = kFoldFrom.find(c);
    if (at != std::u16string_view::npos) c = kFoldTo[at];
    if (c == u'ヶ') c = u'か';
    table[i] = c;
  }
  return table;
}
constexpr std::array<char16_t, 256> kFold = MakeFoldTable();

char16_t FoldOne(char16_t c) {
  if (c >= kana::kCjkFirst && c < kana::kCjkFirst + kFold.size()) return kFold[c - kana::kCjkFirst];
  return c;
}

}  // namespace

std::u16string NormalizeGa(std::u16string_view text) {
  std::u16string out(text);
  const std::size_t p = text.find(u'ケ');
  if (p == std::u16string_view::npos || p == 0 || p + 1 == text.size()) return out;
  const bool before = kPlainKatakana.find(text[p - 1]) != std::u16string_view::npos;
  const bool after = kPlainKatakana.find(text[p + 1]) != std::u16string_view::npos;
  if (!before && !after) out[p] = u'ヶ';
  return out;
}

namespace {

// One folded character from text[i], the voiced mark after a half-width kana taken with it:
// `i` moves past what was read.
inline char16_t FoldAt(std::u16string_view text, std::size_t& i) {
  const char16_t c = text[i++];
  if (c < 0x80) {
    if (c >= kana::kAsciiFirst && c <= kana::kAsciiLast)
      return static_cast<char16_t>(c - kana::kAsciiFirst + kana::kWideAsciiFirst);
    return c == u' ' ? kana::kWideSpace : c;
  }
  if (c >= kana::kHalfFirst && c <= kana::kHalfLast) {
    // Same composition as ToWide: a following voiced mark joins its kana.
    const kana::HalfKana& k = kana::kHalfToWide[c - kana::kHalfFirst];
    const char16_t next = i < text.size() ? text[i] : 0;
    char16_t wide = k.wide;
    if (next == kana::kHalfVoicedMark && k.voiced != 0) {
      wide = k.voiced;
      ++i;
    } else if (next == kana::kHalfSemiVoicedMark && k.semiVoiced != 0) {
      wide = k.semiVoiced;
      ++i;
    }
    return FoldOne(wide);
  }
  return FoldOne(c);
}

// From here up to the half-width kana every character folds to itself (past the kana's table).
constexpr char16_t kOwnFoldingFirst = static_cast<char16_t>(kana::kCjkFirst + kFold.size());

// Written through a pointer into room made once: this runs on every looked-up text.
void AppendFolded(std::u16string_view text, std::u16string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char16_t* const first = out.data() + start;
  char16_t* to = first;
  for (std::size_t i = 0; i < text.size();) {
    // Kanji and the wide forms, most of an address, are their own folding.
    if (const char16_t c = text[i]; c >= kOwnFoldingFirst && c < kana::kHalfFirst) {
      *to++ = c;
      ++i;
      continue;
    }
    *to++ = FoldAt(text, i);
  }
  out.resize(start + static_cast<std::size_t>(to - first));
}

// NormalizeGa's one change: the first "ケ" of the text, where neither neighbour is plain katakana.
bool GaAt(std::u16string_view text, std::size_t p) {
  return p != 0 && p + 1 != text.size() && kPlainKatakana.find(text[p - 1]) == std::u16string_view::npos &&
         kPlainKatakana.find(text[p + 1]) == std::u16string_view::npos;
}

}  // namespace

void FoldKanaTo(std::u16string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  AppendFolded(text, out);
}

void FoldKeyFormTo(std::u16string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  // NormalizeGa's one change, made on the way: the kana before it never looks past it (a
  // full-width ケ is no voiced mark).
  const std::size_t p = text.find(u'ケ');
  if (p != std::u16string_view::npos && GaAt(text, p)) {
    AppendFolded(text.substr(0, p), out);
    out.push_back(FoldOne(u'ヶ'));
    AppendFolded(text.substr(p + 1), out);
    return;
  }
  AppendFolded(text, out);
}

char16_t FoldKanaChar(char16_t c) {
  // As AppendFolded with nothing after the character: a half-width kana takes no mark.
  if (c < 0x80) {
    if (c >= kana::kAsciiFirst && c <= kana::kAsciiLast)
      return static_cast<char16_t>(c - kana::kAsciiFirst + kana::kWideAsciiFirst);
    return c == u' ' ? kana::kWideSpace : c;
  }
  if (c >= kana::kHalfFirst && c <= kana::kHalfLast) return FoldOne(kana::kHalfToWide[c - kana::kHalfFirst].wide);
  return FoldOne(c);
}

void FoldKeyFormPrefixTo(std::u16string_view text, std::size_t count, std::u16string& out) {
  out.resize(count);
  std::size_t made = 0;
  bool gaSeen = false;  // only the first ケ of the whole text may change
  for (std::size_t i = 0; i < text.size() && made < count;) {
    if (const char16_t c = text[i]; c >= kOwnFoldingFirst && c < kana::kHalfFirst) {
      out[made++] = c;
      ++i;
      continue;
    }
    if (text[i] == u'ケ' && !gaSeen) {
      gaSeen = true;
      if (GaAt(text, i)) {
        out[made++] = FoldOne(u'ヶ');
        ++i;
        continue;
      }
    }
    out[made++] = FoldAt(text, i);
  }
  out.resize(made);
}

std::u16string FoldKana(std::u16string_view text) {
  std::u16string out;
  FoldKanaTo(text, out);
  return out;
}

}  // namespace kirimo
