// Documents from anywhere: encoding and line-end detection, decoding in each encoding, and the
// width and kana routines the conversion runs over the decoded text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/document_file.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Decoded text uses CR LF for every line break and nothing else.
bool OnlyCrLf(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') return false;
    if (text[i] == u'\r') {
      if (i + 1 >= text.size() || text[i + 1] != u'\n') return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kirimo;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (LooksBinary(bytes)) return 0;  // refused before any decoding

  const DocumentFormat format = DetectFormat(bytes);
  for (DocumentEncoding encoding : {DocumentEncoding::Cp932, DocumentEncoding::Utf8, DocumentEncoding::Utf8Bom}) {
    const std::u16string text = DecodeDocument(bytes, encoding);
    Check(OnlyCrLf(text));

    // What was read is written back, and what was written reads back as it was.
    const DocumentFormat out{encoding, format.lineEnd};
    const EncodedDocument encoded = EncodeDocument(text, out);
    if (encoded.unmappable < 0) {
      Check(DecodeDocument(encoded.bytes, encoding) == text);
    } else {
      Check(encoded.unmappable < static_cast<std::int64_t>(text.size()));
      (void)PlaceOf(text, encoded.unmappable);
    }
    // A valid UTF-8 file with LF line ends only comes back byte for byte.
    if (encoding == DocumentEncoding::Utf8 && format.encoding == DocumentEncoding::Utf8 &&
        format.lineEnd == LineEnd::Lf && bytes.find('\r') == std::string_view::npos) {
      Check(encoded.bytes == bytes);
    }

    Check(ByteWidth(text) >= static_cast<int>(text.size()) || text.size() > 0x3FFFFFFF);
    const std::u16string wide = ToWide(text);
    (void)ToNarrow(wide);
    (void)KatakanaToHiragana(wide);
    (void)Trim(text);
  }
  return 0;
}
