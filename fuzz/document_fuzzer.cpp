// Documents from anywhere: encoding and line-end detection, decoding in each encoding, and the
// width and kana routines the conversion runs over the decoded text.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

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

    // Read keeping each break's own kind: the same text, the breaks of another kind than the
    // first noted at CR LF pairs, and a valid UTF-8 file written back byte for byte however its
    // lines end.
    std::vector<LineEndAt> lineEnds;
    Check(DecodeDocument(bytes, out, lineEnds) == text);
    std::int64_t previous = -1;
    for (const LineEndAt& end : lineEnds) {
      Check(end.at > previous && end.end != format.lineEnd);
      Check(text.compare(static_cast<std::size_t>(end.at), 2, u"\r\n") == 0);
      previous = end.at;
    }
    const EncodedDocument kept = EncodeDocument(text, out, lineEnds);
    if (encoding == DocumentEncoding::Utf8 && format.encoding == DocumentEncoding::Utf8) Check(kept.bytes == bytes);
    Check(kept.unmappable == encoded.unmappable);

    Check(ByteWidth(text) >= static_cast<int>(text.size()) || text.size() > 0x3FFFFFFF);
    const std::u16string wide = ToWide(text);
    (void)ToNarrow(wide);
    (void)KatakanaToHiragana(wide);
    (void)Trim(text);
  }
  return 0;
}
