#include "document/text_search.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace kirimo {

namespace {

// One table for the whole basic plane: folding is on the path of every compared character.
const std::array<char16_t, 0x10000>& FoldTable() {
  static const std::unique_ptr<std::array<char16_t, 0x10000>> table = [] {
    auto t = std::make_unique<std::array<char16_t, 0x10000>>();
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
      char16_t folded = static_cast<char16_t>(c);
      if (c < 0xD800 || c > 0xDFFF) {
        const UChar32 f = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
        if (f >= 0 && f < 0x10000) folded = static_cast<char16_t>(f);
      }
      (*t)[c] = folded;
    }
    return t;
  }();
  return *table;
}

}  // namespace

bool HasOnlyCrLf(std::u16string_view text) {
  // Every break a CR LF pair: as many CRs as LFs as pairs. Counted without a branch, so that
  // the compiler reads many characters at a step (a whole document is checked when it is put
  // in).
  const std::size_t size = text.size();
  if (size == 0) return true;
  const char16_t* c = text.data();
  std::size_t crs = 0, lfs = 0, pairs = 0;
  // In stretches whose counts fit 16 bits, as wide as the characters.
  constexpr std::size_t kStretch = 0xFFFF;
  for (std::size_t from = 0; from + 1 < size; from += kStretch) {
    const std::size_t to = std::min(from + kStretch, size - 1);
    std::uint16_t cr = 0, lf = 0, pair = 0;
    for (std::size_t i = from; i < to; ++i) {
      cr += c[i] == u'\r';
      lf += c[i] == u'\n';
      pair += (c[i] == u'\r') & (c[i + 1] == u'\n');
    }
    crs += cr;
    lfs += lf;
    pairs += pair;
  }
  crs += c[size - 1] == u'\r';
  lfs += c[size - 1] == u'\n';
  return crs == pairs && lfs == pairs;
}

std::u16string NormalizeLineEnds(std::u16string_view text) {
  // Sized for the worst case (every break a lone CR or LF), written through a pointer.
  std::size_t breaks = 0;
  for (const char16_t c : text)
    if (c == u'\r' || c == u'\n') ++breaks;
  std::u16string out(text.size() + breaks, u'\0');
  char16_t* to = out.data();
  const char16_t* from = text.data();
  const char16_t* const end = from + text.size();
  while (from != end) {
    const char16_t c = *from++;
    if (c == u'\r') {
      *to++ = u'\r';
      *to++ = u'\n';
      if (from != end && *from == u'\n') ++from;
    } else if (c == u'\n') {
      *to++ = u'\r';
      *to++ = u'\n';
    } else {
      *to++ = c;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

char16_t FoldCase(char16_t c) { return FoldTable()[c]; }

std::u16string FoldCase(std::u16string_view text) {
  const auto& table = FoldTable();
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = table[text[i]];
  return out;
}

std::int64_t FindFolded(std::u16string_view haystack, std::u16string_view foldedNeedle,
                        std::int64_t from, std::int64_t to) {
  const auto size = static_cast<std::int64_t>(haystack.size());
  const auto n = static_cast<std::int64_t>(foldedNeedle.size());
  if (from < 0) from = 0;
  if (to < 0 || to > size) to = size;
  if (n == 0 || to - from < n) return -1;
  const auto& table = FoldTable();
  const char16_t first = foldedNeedle[0];
  const std::int64_t last = to - n;
  for (std::int64_t i = from; i <= last; ++i) {
    if (table[haystack[static_cast<std::size_t>(i)]] != first) continue;
    std::int64_t k = 1;
    while (k < n && table[haystack[static_cast<std::size_t>(i + k)]] ==
                        foldedNeedle[static_cast<std::size_t>(k)])
      ++k;
    if (k == n) return i;
  }
  return -1;
}

}  // namespace kirimo
