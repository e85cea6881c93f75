/*
 * Turns a text file's bytes into the editor's text and back again. Reading detects the encoding
 * (UTF-8 with or without a BOM, or else code page 932) and takes the main line end from the first
 * break. It then decodes the bytes and makes every break CR LF, recording a LineEndAt mark for
 * each break that differs from the main kind. Writing reverses this with WithLineEnds before
 * encoding, so mixed breaks are written back as they were read. FormatDetector reaches the same
 * decision as DetectFormat from bytes fed in pieces, and the remaining functions build the user's
 * messages and save through FileOutput.
 */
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

// The marks must be in ascending order of `at`, and the calls within one pass must come with
// positions that never decrease. `next` only moves forward, so a whole pass walks the marks once.
const LineEnd* MarkAt(const std::vector<LineEndAt>& marks, std::vector<LineEndAt>::const_iterator& next,
                     std::size_t at) {
  const auto pos = static_cast<std::int64_t>(at);
  while (next != marks.end() && next->at < pos) ++next;
  return next != marks.end() && next->at == pos ? &next->end : nullptr;
}

std::u16string_view EndText(LineEnd end) {
  switch (end) {
    case LineEnd::Lf:
      return u"\n";
    case LineEnd::Cr:
      return u"\r";
    case LineEnd::CrLf:
      break;
  }
  return u"\r\n";
}

// CR LF text -> the same text with each break as the file had it: `main`, or its mark.
std::u16string WithLineEnds(std::u16string_view text, LineEnd main, const std::vector<LineEndAt>& marks) {
  if (main == LineEnd::CrLf && marks.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  auto next = marks.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only CR LF pairs count as breaks here, at the positions MarkLineEnds recorded. A marked pair
    // gets its own kind back and every other pair gets `main`.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      const LineEnd* mark = MarkAt(marks, next, i);
      out += EndText(mark != nullptr ? *mark : main);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An index into WithLineEnds' result -> the index of the same character in the CR LF text.
std::int64_t CrLfIndex(std::u16string_view text, LineEnd main, const std::vector<LineEndAt>& marks,
                       std::int64_t index) {
  if (main == LineEnd::CrLf && marks.empty()) return index;
  std::int64_t out = 0;
  auto next = marks.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::int64_t width = 1;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      const LineEnd* mark = MarkAt(marks, next, i);
      width = static_cast<std::int64_t>(EndText(mark != nullptr ? *mark : main).size());
      // `out` tracks the position in WithLineEnds' result. An index that falls inside a break's
      // replacement maps to the CR of the pair. With main Lf, "a\r\nb" becomes "a\nb", and index 2
      // ('b') maps to 3.
      if (out + width > index) return static_cast<std::int64_t>(i);
      ++i;
    } else if (out == index) {
      return static_cast<std::int64_t>(i);
    }
    out += width;
  }
  // An index at or past the end maps to the end of the CR LF text.
  return static_cast<std::int64_t>(text.size());
}

// Every break of `text` as CR LF; the breaks that were not of kind `main` are marked.
std::u16string MarkLineEnds(std::u16string_view text, LineEnd main, std::vector<LineEndAt>& marks) {
  std::size_t breaks = 0;
  for (const char16_t c : text)
    if (c == u'\r' || c == u'\n') ++breaks;
  // A lone CR or LF grows by one unit, so the size plus the count of CR and LF units is enough. A
  // CR LF pair is counted twice but needs only two units, and resize below trims the spare units.
  std::u16string out(text.size() + breaks, u'\0');
  char16_t* const begin = out.data();
  char16_t* to = begin;
  const char16_t* from = text.data();
  const char16_t* const end = from + text.size();
  while (from != end) {
    const char16_t c = *from++;
    if (c != u'\r' && c != u'\n') {
      *to++ = c;
      continue;
    }
    LineEnd kind = LineEnd::Lf;
    if (c == u'\r') {
      kind = LineEnd::Cr;
      if (from != end && *from == u'\n') {
        kind = LineEnd::CrLf;
        ++from;
      }
    }
    // The mark holds the position in the output where the new CR goes, so marks come out in
    // ascending order, as MarkAt needs. With main CrLf, "a\nb" becomes "a\r\nb" with the mark {1,
    // Lf}. Marks are appended, and the caller clears them first.
    if (kind != main) marks.push_back({to - begin, kind});
    *to++ = u'\r';
    *to++ = u'\n';
  }
  out.resize(static_cast<std::size_t>(to - begin));
  return out;
}

}  // namespace

namespace {

// UTF-8 but for a few bytes (a stray byte from another program, a cut character): many
// characters read as UTF-8 for every byte that does not. Code page 932 text reads the other
// way round (fewer than one such character per byte that does not read, on Japan Post's
// whole list), so the two cannot be mistaken.
bool MostlyUtf8(std::string_view bytes) {
  const Utf8Counts counts = CountUtf8(bytes);
  // With no bad sequence, any valid count is enough. With some, at least eight valid counts per
  // invalid one are needed, so 800 against 100 passes but 700 against 100 does not.
  if (counts.invalid == 0) return counts.valid > 0;
  return counts.valid >= 8 * counts.invalid;
}

}  // namespace

DocumentFormat DetectFormat(std::string_view bytes) {
  DocumentFormat format;
  if (bytes.starts_with(kBom)) {
    const Utf8Counts counts = CountUtf8(bytes.substr(kBom.size()));
    // The invalid == 0 test also accepts a file that holds only the BOM, which MostlyUtf8 would
    // refuse because its valid count is zero.
    if (counts.invalid == 0 || MostlyUtf8(bytes.substr(kBom.size()))) format.encoding = DocumentEncoding::Utf8Bom;
  } else if (!IsAscii(bytes) && MostlyUtf8(bytes)) {
    format.encoding = DocumentEncoding::Utf8;
  }
  // CR and LF never occur inside a multi-byte character of either encoding.
  const std::size_t at = bytes.find_first_of("\r\n");
  // Only the first break decides the kind. A CR as the last byte counts as Cr, and with no break
  // at all the default is kept.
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

void FormatDetector::Add(std::string_view piece) {
  // The BOM is looked for only at the start of the first piece, and it is cut off before the
  // counting.
  if (!started_) {
    started_ = true;
    bom_ = piece.starts_with(kBom);
    if (bom_) piece.remove_prefix(kBom.size());
  }
  // Once any piece holds a byte of 0x80 or above, ascii_ stays false.
  if (ascii_) ascii_ = IsAscii(piece);
  const Utf8Counts counts = CountUtf8(piece);
  valid_ += counts.valid;
  invalid_ += counts.invalid;
  // A CR that ended the previous piece is settled by the first byte of this one: an LF makes it CR
  // LF, and anything else makes it a lone CR. An empty piece leaves it pending.
  if (crAtEnd_ && !piece.empty()) {
    lineEnd_ = piece.front() == '\n' ? LineEnd::CrLf : LineEnd::Cr;
    crAtEnd_ = false;
    lineEndFound_ = true;
  }
  if (lineEndFound_ || crAtEnd_) return;
  const std::size_t at = piece.find_first_of("\r\n");
  if (at == std::string_view::npos) return;
  if (piece[at] == '\r' && at + 1 == piece.size()) {
    crAtEnd_ = true;
    return;
  }
  // at + 1 lies inside the piece here, because a CR in last place returned above.
  lineEnd_ = piece[at] == '\n' ? LineEnd::Lf : piece[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
  lineEndFound_ = true;
}

DocumentFormat FormatDetector::Result() const {
  DocumentFormat format;
  // As DetectFormat decides, from the counts of the whole.
  const bool mostlyUtf8 = invalid_ == 0 ? valid_ > 0 : valid_ >= 8 * invalid_;
  if (bom_) {
    if (invalid_ == 0 || mostlyUtf8) format.encoding = DocumentEncoding::Utf8Bom;
  } else if (!ascii_ && mostlyUtf8) {
    format.encoding = DocumentEncoding::Utf8;
  }
  if (lineEndFound_) format.lineEnd = lineEnd_;
  // A CR still pending when input ended was the last byte, so it counts as a lone CR, as in
  // DetectFormat.
  if (crAtEnd_) format.lineEnd = LineEnd::Cr;
  return format;
}

std::u16string DecodeText(std::string_view bytes, DocumentEncoding encoding) {
  std::u16string text;
  switch (encoding) {
    case DocumentEncoding::Utf8Bom:
      if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
      [[fallthrough]];
    case DocumentEncoding::Utf8:
      // The bytes that do not read are kept, to be written back as they were.
      text = FromUtf8Keeping(bytes);
      break;
    case DocumentEncoding::Cp932:
      text = FromCp932(bytes);
      break;
  }
  return text;
}

std::u16string DecodeDocument(std::string_view bytes, DocumentEncoding encoding) {
  std::u16string text = DecodeText(bytes, encoding);
  // The breaks all come back as CR LF, but unlike the overload below, their original kinds are not
  // kept.
  if (!HasOnlyCrLf(text)) text = NormalizeLineEnds(text);
  return text;
}

std::u16string DecodeDocument(std::string_view bytes, const DocumentFormat& format, std::vector<LineEndAt>& lineEnds) {
  lineEnds.clear();
  std::u16string text = DecodeText(bytes, format.encoding);
  // A file whose breaks are all CR LF, the usual case, is taken as it is.
  if (format.lineEnd == LineEnd::CrLf && HasOnlyCrLf(text)) return text;
  // Every break becomes CR LF, and the breaks not of the detected kind are recorded in lineEnds
  // for EncodeDocument to restore.
  return MarkLineEnds(text, format.lineEnd, lineEnds);
}

bool LooksBinary(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

bool IsListedFile(std::u16string_view path) {
  const std::filesystem::path p = ToPath(path);
  const std::string name = p.filename().string();
  // Names starting with a dot are not listed. is_regular_file follows symbolic links, and an error
  // counts as not a file.
  if (name.empty() || name.front() == '.') return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

ReadResult ReadDocumentFile(std::u16string_view path) {
  ReadResult result;
  const std::filesystem::path p = ToPath(path);
  std::error_code ec;
  // This runs before IsListedFile, which is false for a directory, so a directory gets its own
  // status; a hidden name falls to Missing.
  if (std::filesystem::is_directory(p, ec)) {
    result.status = ReadStatus::Directory;
    return result;
  }
  if (!IsListedFile(path)) {
    result.status = ReadStatus::Missing;
    return result;
  }
  ReadLimits limits;
  limits.maxBytes = kMaxDocumentBytes;
  limits.regularOnly = true;  // a pipe put at the name since the test above is not waited on
  WholeFile read = ReadWholeFile(p, limits);
  // Size is checked before other errors, so an oversized file gets kTooLargeReason rather than an
  // errno text.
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
  // A single NUL byte anywhere makes the file Binary.
  if (LooksBinary(bytes)) {
    result.status = ReadStatus::Binary;
    return result;
  }
  result.status = ReadStatus::Ok;
  result.stamp = read.stamp;
  result.format = DetectFormat(bytes);
  result.text = DecodeDocument(bytes, result.format, result.lineEnds);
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

EncodedDocument EncodeDocument(std::u16string_view text, const DocumentFormat& format,
                               const std::vector<LineEndAt>& lineEnds) {
  // The file's break kinds are restored before encoding, so the encoder's index points into
  // `lines`, not into `text`.
  const std::u16string lines = WithLineEnds(text, format.lineEnd, lineEnds);
  EncodedDocument out;
  switch (format.encoding) {
    case DocumentEncoding::Cp932: {
      Cp932Encoded encoded = EncodeCp932(lines);
      out.bytes = std::move(encoded.bytes);
      // Back to an index into the CR LF text the caller holds.
      if (encoded.firstUnmappable >= 0)
        out.unmappable = CrLfIndex(text, format.lineEnd, lineEnds, encoded.firstUnmappable);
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
  // The index is clamped into 0..size, so any value gives a place, and an index at the end gives
  // an empty character.
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(text.size())));
  for (std::size_t i = 0; i < at; ++i) {
    // A CR LF counts as one break, at its LF, and a lone CR or a lone LF counts as one too.
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
      ++place.line;
  }
  if (at < text.size()) {
    place.character = text.substr(at, 1);
    const char16_t c = text[at];
    // A high surrogate takes the next unit with it, so a character outside the BMP is shown whole.
    if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size()) place.character += text[at + 1];
  }
  return place;
}

std::u16string UnmappableQuestion(const TextPlace& place) {
  std::u16string code;
  char32_t value = place.character.empty() ? 0 : place.character[0];
  // A surrogate pair is joined into its code point: D842 DFB7 gives 0x20BB7, printed as U+20BB7.
  // %04X pads to at least four digits, and an empty place prints U+0000.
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

bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& reason,
                        const FileStamp* expected, std::string* note) {
  FileOutput output;
  output.RequireRegularFile();
  // A null or invalid stamp adds no check that the file is unchanged.
  if (expected && expected->valid) output.ExpectUnchanged(*expected);
  if (!output.Open(ToPath(path), reason)) return false;
  if (!output.Write(bytes)) {
    // Commit still runs after a failed write, filling `reason`. False is returned whatever Commit
    // reports, and `note` is left as it was.
    output.Commit(reason);
    return false;
  }
  const bool ok = output.Commit(reason);
  // `note` receives FileOutput's note only after a successful commit, and is emptied after a
  // failed one.
  if (note) *note = ok ? output.Note() : std::string();
  return ok;
}

std::u16string ChangedOnDiskQuestion(std::u16string_view path) {
  std::u16string text = u"このファイルは読み込んだ後に他のプログラムで変更されています。";
  text += kCRLF;
  text += path;
  text += kParagraphBreak;
  text += u"上書きすると、その変更は失われます。上書きしますか？";
  return text;
}

std::u16string HardLinksNote(std::u16string_view path) {
  std::u16string text = u"保存したファイルには別の名前（ハードリンク）がありました。";
  text += kCRLF;
  text += path;
  text += kParagraphBreak;
  text += u"内容を途中で失わないよう、この名前は新しいファイルとして保存しました。別の名前のファイルには以前の内容が残っています。";
  return text;
}

std::u16string WriteFailureMessage(std::u16string_view path, std::string_view reason) {
  std::u16string message = u"ファイルを保存できませんでした";
  message += kCRLF;
  message += path;
  // The reason goes on a line of its own, and only when there is one.
  if (!reason.empty()) {
    message += kCRLF;
    message += FromUtf8(reason);
  }
  return message;
}

}  // namespace kirimo
