// Code page 932 through ICU, UTF-8 by hand (it is on the path of every file name).

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "text/text.h"

namespace kirimo {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// One converter per thread: opening one costs more than converting a line. Its callbacks
// are set for each call, so no state survives from one call to the next.
UConverter* Cp932Converter() {
  thread_local ConverterPtr converter = [] {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open("windows-932", &err));
    if (U_FAILURE(err)) c.reset();
    return c;
  }();
  if (converter) ucnv_reset(converter.get());
  return converter.get();
}

struct UnmappableLog {
  const UChar* start = nullptr;
  std::ptrdiff_t first = -1;
};

// Writes '?' for a character code page 932 lacks and remembers where the first one stood.
void SubstituteAndLog(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                      int32_t length, UChar32, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  auto* log = static_cast<UnmappableLog*>(const_cast<void*>(context));
  if (log->first < 0) log->first = (args->source - log->start) - length;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

void WriteReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, reinterpret_cast<const UChar*>(&kReplacement), 1, 0, err);
}

}  // namespace

Cp932Encoded EncodeCp932(std::u16string_view text) {
  Cp932Encoded result;
  UConverter* cnv = Cp932Converter();
  if (cnv == nullptr) {  // ICU without its data: nothing can be written faithfully
    result.bytes.assign(text.size(), '?');
    if (!text.empty()) result.firstUnmappable = 0;
    return result;
  }
  const UChar* source = reinterpret_cast<const UChar*>(text.data());
  const UChar* const sourceEnd = source + text.size();
  UnmappableLog log{source, -1};
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv, SubstituteAndLog, &log, nullptr, nullptr, &err);

  result.bytes.resize(text.size() * 2 + 16);
  std::size_t written = 0;
  for (;;) {
    char* target = result.bytes.data() + written;
    char* const targetEnd = result.bytes.data() + result.bytes.size();
    err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, targetEnd, &source, sourceEnd, nullptr, true, &err);
    written = static_cast<std::size_t>(target - result.bytes.data());
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    result.bytes.resize(result.bytes.size() * 2);
  }
  result.bytes.resize(written);
  result.firstUnmappable = log.first;
  return result;
}

std::string ToCp932(std::u16string_view text) { return EncodeCp932(text).bytes; }

std::u16string FromCp932(std::string_view bytes) {
  std::u16string out;
  UConverter* cnv = Cp932Converter();
  if (cnv == nullptr) {
    for (unsigned char b : bytes) out.push_back(b < 0x80 ? b : kReplacement);
    return out;
  }
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, WriteReplacement, nullptr, nullptr, nullptr, &err);
  const char* source = bytes.data();
  const char* const sourceEnd = source + bytes.size();
  // Decoded a block at a time into memory reserved for the worst case (a character a byte),
  // so that the output is written once and never cleared first.
  out.reserve(bytes.size());
  UChar block[1 << 15];
  for (;;) {
    UChar* target = block;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, block + std::size(block), &source, sourceEnd, nullptr, true, &err);
    out.append(reinterpret_cast<const char16_t*>(block), static_cast<std::size_t>(target - block));
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
      // A byte that FromUtf8Keeping could not read, given back as it was.
      out.push_back(static_cast<char>(cp - 0xDC00));
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view bytes, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b0 = byte(i);
  std::size_t length;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

namespace {

// Eight bytes at `p` that are all ASCII.
bool AsciiWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// The three-byte sequence at `p` (the most of a Japanese text) when it is one, else 0.
char16_t ThreeByteChar(const unsigned char* p) {
  const unsigned b0 = p[0], b1 = p[1], b2 = p[2];
  if ((b0 & 0xF0) != 0xE0 || ((b1 ^ 0x80) | (b2 ^ 0x80)) >= 0x40) return 0;
  const unsigned cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
  // Overlong forms and surrogates are not characters.
  return cp < 0x800 || (cp - 0xD800) < 0x800 ? 0 : static_cast<char16_t>(cp);
}

std::u16string DecodeUtf8Text(std::string_view bytes, bool keep) {
  // No more units than bytes: written through a pointer, then cut to what was written.
  std::u16string out(bytes.size(), u'\0');
  char16_t* to = out.data();
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    if (data[i] < 0x80) {
      // ASCII; a run of it eight bytes at a time (a byte alone, as between the double bytes
      // of another encoding, without the word's test).
      *to++ = data[i++];
      if (i < size && data[i] < 0x80) {
        while (i + 8 <= size && AsciiWord(bytes.data() + i)) {
          for (int k = 0; k < 8; ++k) *to++ = data[i + k];
          i += 8;
        }
        while (i < size && data[i] < 0x80) *to++ = data[i++];
      }
      continue;
    }
    if ((data[i] & 0xF0) == 0xE0) {
      // A run of three-byte characters, the most of a Japanese text.
      const std::size_t runStart = i;
      while (i + 3 <= size) {
        const char16_t c = ThreeByteChar(data + i);
        if (c == 0) break;
        *to++ = c;
        i += 3;
      }
      if (i != runStart) continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(bytes, i, cp);
    if (length == 0) {
      *to++ = keep ? static_cast<char16_t>(0xDC00 + data[i]) : kReplacement;
      ++i;
      continue;
    }
    i += length;
    if (cp >= 0x10000) {
      *to++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(cp);
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

}  // namespace

std::u16string FromUtf8(std::string_view bytes) { return DecodeUtf8Text(bytes, false); }

std::u16string FromUtf8Keeping(std::string_view bytes) { return DecodeUtf8Text(bytes, true); }

Utf8Counts CountUtf8(std::string_view bytes) {
  Utf8Counts counts;
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    if (data[i] < 0x80) {
      ++i;
      if (i < size && data[i] < 0x80) {
        while (i + 8 <= size && AsciiWord(bytes.data() + i)) i += 8;
        while (i < size && data[i] < 0x80) ++i;
      }
      continue;
    }
    if ((data[i] & 0xF0) == 0xE0) {
      const std::size_t runStart = i;
      while (i + 3 <= size && ThreeByteChar(data + i) != 0) {
        ++counts.valid;
        i += 3;
      }
      if (i != runStart) continue;
    }
    // A byte that begins no sequence (most bytes of code page 932 text) is counted at once.
    char32_t cp = 0;
    const std::size_t length = data[i] < 0xC2 || data[i] > 0xF4 ? 0 : DecodeUtf8(bytes, i, cp);
    if (length == 0) {
      ++counts.invalid;
      ++i;
    } else {
      ++counts.valid;
      i += length;
    }
  }
  return counts;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(bytes, i, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// File names on this platform are bytes, by convention UTF-8.
// A name that is not UTF-8 keeps its bytes: each one that does not read is carried as a lone
// surrogate (see FromUtf8Keeping) and written back as the same byte.
std::filesystem::path ToPath(std::u16string_view text) { return std::filesystem::path(ToUtf8(text)); }

std::u16string FromPath(const std::filesystem::path& path) { return FromUtf8Keeping(path.native()); }

}  // namespace kirimo
