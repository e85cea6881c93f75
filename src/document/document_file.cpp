#include "document/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/constants.h"
#include "document/text_search.h"
#include "text/text.h"
#include "text/whole_file.h"

namespace kirimo {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsAscii(std::string_view bytes) {
  for (const char b : bytes)
    if (static_cast<unsigned char>(b) >= 0x80) return false;
  return true;
}

// CR LF text -> the same text with the chosen line end.
std::u16string WithLineEnds(std::u16string_view text, LineEnd lineEnd) {
  if (lineEnd == LineEnd::CrLf) return std::u16string(text);
  const char16_t end = lineEnd == LineEnd::Lf ? u'\n' : u'\r';
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += end;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

DocumentFormat DetectFormat(std::string_view bytes) {
  DocumentFormat format;
  if (bytes.starts_with(kBom) && IsValidUtf8(bytes.substr(kBom.size()))) {
    format.encoding = DocumentEncoding::Utf8Bom;
  } else if (!IsAscii(bytes) && IsValidUtf8(bytes)) {
    format.encoding = DocumentEncoding::Utf8;
  }
  // CR and LF never occur inside a multi-byte character of either encoding.
  const std::size_t at = bytes.find_first_of("\r\n");
  if (at != std::string_view::npos) {
    if (bytes[at] == '\n') {
      format.lineEnd = LineEnd::Lf;
    } else if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      format.lineEnd = LineEnd::CrLf;
    } else {
      format.lineEnd = LineEnd::Cr;
    }
  }
  return format;
}

std::u16string DecodeDocument(std::string_view bytes, DocumentEncoding encoding) {
  std::u16string text;
  switch (encoding) {
    case DocumentEncoding::Utf8Bom:
      if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
      [[fallthrough]];
    case DocumentEncoding::Utf8:
      text = FromUtf8(bytes);
      break;
    case DocumentEncoding::Cp932:
      text = FromCp932(bytes);
      break;
  }
  if (!HasOnlyCrLf(text)) text = NormalizeLineEnds(text);
  return text;
}

bool LooksBinary(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

bool IsListedFile(std::u16string_view path) {
  const std::filesystem::path p = ToPath(path);
  const std::string name = p.filename().string();
  if (name.empty() || name.front() == '.') return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

ReadResult ReadDocumentFile(std::u16string_view path) {
  ReadResult result;
  const std::filesystem::path p = ToPath(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    result.status = ReadStatus::Directory;
    return result;
  }
  if (!IsListedFile(path)) {
    result.status = ReadStatus::Missing;
    return result;
  }
  WholeFile read = ReadWholeFile(p, kMaxDocumentBytes);
  if (read.tooLarge) {
    result.status = ReadStatus::Unreadable;
    result.reason = kTooLargeReason;
    return result;
  }
  if (read.error != 0) {
    result.status = ReadStatus::Unreadable;
    result.reason = std::strerror(read.error);
    return result;
  }
  const std::string& bytes = read.bytes;
  if (LooksBinary(bytes)) {
    result.status = ReadStatus::Binary;
    return result;
  }
  result.status = ReadStatus::Ok;
  result.format = DetectFormat(bytes);
  result.text = DecodeDocument(bytes, result.format.encoding);
  return result;
}

std::u16string ReadFailureMessage(const ReadResult& result, std::u16string_view path) {
  std::u16string message;
  switch (result.status) {
    case ReadStatus::Ok:
    case ReadStatus::Missing:
      return message;
    case ReadStatus::Directory:
      message = u"フォルダは読み込めません";
      break;
    case ReadStatus::Unreadable:
      message = u"ファイルを読み込めませんでした";
      break;
    case ReadStatus::Binary:
      message = u"テキストファイルではないため読み込めません";
      break;
  }
  message += kCRLF;
  message += path;
  if (!result.reason.empty()) {
    message += kCRLF;
    message += FromUtf8(result.reason);
  }
  return message;
}

EncodedDocument EncodeDocument(std::u16string_view text, const DocumentFormat& format) {
  const std::u16string lines = WithLineEnds(text, format.lineEnd);
  EncodedDocument out;
  switch (format.encoding) {
    case DocumentEncoding::Cp932: {
      Cp932Encoded encoded = EncodeCp932(lines);
      out.bytes = std::move(encoded.bytes);
      if (encoded.firstUnmappable >= 0) {
        // Back to an index into the CR LF text the caller holds.
        std::int64_t index = encoded.firstUnmappable;
        if (format.lineEnd != LineEnd::CrLf) {
          const char16_t end = format.lineEnd == LineEnd::Lf ? u'\n' : u'\r';
          for (std::int64_t i = 0; i < encoded.firstUnmappable; ++i)
            if (lines[static_cast<std::size_t>(i)] == end) ++index;
        }
        out.unmappable = index;
      }
      break;
    }
    case DocumentEncoding::Utf8Bom:
      out.bytes = std::string(kBom) + ToUtf8(lines);
      break;
    case DocumentEncoding::Utf8:
      out.bytes = ToUtf8(lines);
      break;
  }
  return out;
}

TextPlace PlaceOf(std::u16string_view text, std::int64_t index) {
  TextPlace place;
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(text.size())));
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
      ++place.line;
  }
  if (at < text.size()) {
    place.character = text.substr(at, 1);
    const char16_t c = text[at];
    if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size()) place.character += text[at + 1];
  }
  return place;
}

std::u16string UnmappableQuestion(const TextPlace& place) {
  std::u16string code;
  char32_t value = place.character.empty() ? 0 : place.character[0];
  if (place.character.size() == 2)
    value = 0x10000 + ((static_cast<char32_t>(place.character[0]) - 0xD800) << 10) +
            (static_cast<char32_t>(place.character[1]) - 0xDC00);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(value));
  std::u16string message = FromUtf8(std::to_string(place.line));
  message += u"行目の文字「";
  message += place.character;
  message += u"」(";
  message += FromUtf8(buffer);
  message += u")はシフトJISで保存できません。";
  message += kParagraphBreak;
  message += u"UTF-8で保存しますか？";
  return message;
}

bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& reason) {
  return WriteFileSafely(ToPath(path), bytes, reason);
}

std::u16string WriteFailureMessage(std::u16string_view path, std::string_view reason) {
  std::u16string message = u"ファイルを保存できませんでした";
  message += kCRLF;
  message += path;
  if (!reason.empty()) {
    message += kCRLF;
    message += FromUtf8(reason);
  }
  return message;
}

}  // namespace kirimo
