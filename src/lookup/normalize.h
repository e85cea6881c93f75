#pragma once
// Prefecture names and the normalisation that brings an address into dictionary-key form.

#include <cstdint>
#include <string>
#include <string_view>

namespace kirimo {

// The program's own numbering: 15 山梨県, 16 長野県, 17 新潟県, 18 富山県, 19 石川県, 20 福井県;
// every other code as JIS X 0401. "" outside 1..47.
std::u16string_view PrefectureName(std::int16_t code);

// At most one "ケ" (the first one) standing between two non-katakana becomes "ヶ".
std::u16string NormalizeGa(std::u16string_view text);

// Wide forms, katakana -> hiragana, small and voiced kana folded, "ヶ" -> "か".
std::u16string FoldKana(std::u16string_view text);
// The same into a buffer the caller keeps, so that a scan over many positions reuses it.
void FoldKanaTo(std::u16string_view text, std::u16string& out);

}  // namespace kirimo
