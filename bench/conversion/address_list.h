#pragma once
// A deterministic address list for measuring the conversion: name, address, phone and date
// per line, the addresses taken from the dictionary itself.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kirimo {

class AddressIndex;

// `lines` CSV lines joined by CR LF (no line end after the last). Only lines whose every
// lookup is answered without asking the user are kept, so that a run needs no one at the
// keyboard. The same index and seed give the same list.
std::u16string MakeAddressList(const AddressIndex& index, std::size_t lines, std::uint32_t seed = 2026);

}  // namespace kirimo
