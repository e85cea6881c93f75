#pragma once
// The reader's folding: one table-driven pass that brings a name in key form (FoldKana's output)
// and the text being read into the same spelling, so that the forms people write compare equal
// with the dictionary's: variant kanji, "ケ"/"ヶ"/"が"/"ヵ" between kanji, "ノ"/"の"/"之"
// between kanji, numerals before a unit (七条, ７条, 十二丁目, １２丁目), and the signs people
// put between numbers. The dictionary's stored keys are not changed by it: the reader keeps its
// own folded tables.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kirimo::reading {

// A folded text with, for each of its characters, where it began in the text folded; the last
// entry is the length of that text.
struct Folded {
  std::u16string text;
  std::vector<std::size_t> origin;  // text.size() + 1 entries
};

// `keyForm` is a text as FoldKana gives it (NormalizeForLookup for a looked-up text).
Folded FoldForReading(std::u16string_view keyForm);
// The same into `out`, whose room is reused.
void FoldForReadingTo(std::u16string_view keyForm, Folded& out);
// The folded text alone.
std::u16string FoldName(std::u16string_view keyForm);
void FoldNameTo(std::u16string_view keyForm, std::u16string& out);
// FoldName of a text of one character, without building anything: its variant.
char16_t FoldCharForReading(char16_t keyForm);
// Whether folding changes the text at all (most texts it leaves as they are).
bool FoldChanges(std::u16string_view keyForm);

bool IsKanjiChar(char16_t c);

}  // namespace kirimo::reading
