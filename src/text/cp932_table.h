#pragma once
// Code page 932 written from a table of every character the converter writes, so that a
// line of text costs a lookup per character instead of a pass through the converter. The
// table is taken from the same converter EncodeCp932 uses, character by character, so the
// bytes are EncodeCp932's own.

#include <string>
#include <string_view>

namespace kirimo {

// Appends the code page 932 bytes of `text` to `out` and returns true when every character
// of it has them; otherwise leaves `out` as it was and returns false (a character the code page
// lacks, or a surrogate), and the caller goes through EncodeCp932.
bool AppendCp932(std::u16string_view text, std::string& out);

}  // namespace kirimo
