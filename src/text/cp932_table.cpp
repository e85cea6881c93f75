#include "text/cp932_table.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kirimo {

namespace {

// For each character of the basic plane: 0 when it has no bytes of its own here (a surrogate,
// a character the code page lacks), a single byte b as b + 1, a pair of bytes as their value
// (a lead byte is 0x81 or more, so a pair is never below 0x8100).
using Cp932Table = std::array<std::uint16_t, 65536>;

void SkipUnmappable(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                    UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;  // nothing written: the character keeps no bytes in the table
}

std::unique_ptr<Cp932Table> BuildTable() {
  auto table = std::make_unique<Cp932Table>();
  table->fill(0);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-932", &err);
  if (U_FAILURE(err) || cnv == nullptr) return table;  // no data: everything goes the slow way
  ucnv_setFromUCallBack(cnv, SkipUnmappable, nullptr, nullptr, nullptr, &err);
  // Every character but the surrogates, in one pass; each output byte says which it came from.
  std::vector<UChar> chars;
  chars.reserve(65536);
  for (std::uint32_t c = 0; c < 65536; ++c)
    if (c < 0xD800 || c > 0xDFFF) chars.push_back(static_cast<UChar>(c));
  std::vector<char> bytes(chars.size() * 2 + 16);
  std::vector<int32_t> offsets(bytes.size());
  const UChar* source = chars.data();
  char* target = bytes.data();
  err = U_ZERO_ERROR;
  ucnv_fromUnicode(cnv, &target, bytes.data() + bytes.size(), &source, chars.data() + chars.size(), offsets.data(),
                   true, &err);
  const auto written = static_cast<std::size_t>(target - bytes.data());
  ucnv_close(cnv);
  if (U_FAILURE(err) || source != chars.data() + chars.size()) return table;
  for (std::size_t i = 0; i < written;) {
    std::size_t n = 1;
    while (i + n < written && offsets[i + n] == offsets[i]) ++n;
    const UChar c = chars[static_cast<std::size_t>(offsets[i])];
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (n == 1 && b0 < 0x80 + 0x60) {
      (*table)[c] = static_cast<std::uint16_t>(b0 + 1);
    } else if (n == 2 && b0 >= 0x81) {
      (*table)[c] = static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(bytes[i + 1]));
    }
    i += n;
  }
  return table;
}

const Cp932Table& Table() {
  static const std::unique_ptr<Cp932Table> table = BuildTable();
  return *table;
}

}  // namespace

bool AppendCp932(std::u16string_view text, std::string& out) {
  const Cp932Table& table = Table();
  // Written into a buffer on the stack a stretch at a time, so that `out` grows by what the
  // bytes take and is never filled first.
  char buffer[512];
  const std::size_t before = out.size();
  std::size_t i = 0;
  while (i < text.size()) {
    char* p = buffer;
    const std::size_t stop = std::min(text.size(), i + sizeof buffer / 2);
    for (; i < stop; ++i) {
      const std::uint16_t code = table[text[i]];
      if (code == 0) {
        out.resize(before);
        return false;
      }
      if (code < 0x100) {
        *p++ = static_cast<char>(code - 1);
      } else {
        p[0] = static_cast<char>(code >> 8);
        p[1] = static_cast<char>(code & 0xFF);
        p += 2;
      }
    }
    out.append(buffer, static_cast<std::size_t>(p - buffer));
  }
  return true;
}

}  // namespace kirimo
