#pragma once
// Prefecture names, and the normalisation that brings an address into dictionary-key form
// (NormalizeGa, FoldKana: text/text.h, shared with the index build).

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace kirimo {

// The program's own numbering: 15 山梨県, 16 長野県, 17 新潟県, 18 富山県, 19 石川県, 20 福井県;
// every other code as JIS X 0401. "" outside 1..47.
std::u16string_view PrefectureName(int code);

}  // namespace kirimo
