#pragma once
// Reading and writing document files. A file is read whole and remembered with the encoding
// and line ends it came with, so that saving writes it back the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/rich_text.h"
#include "text/file_output.h"

namespace kirimo {

enum class DocumentEncoding { Cp932, Utf8, Utf8Bom };

struct DocumentFormat {
  DocumentEncoding encoding = DocumentEncoding::Cp932;
  LineEnd lineEnd = LineEnd::CrLf;
  bool operator==(const DocumentFormat&) const = default;
};

// UTF-8 with a byte-order mark, or UTF-8 that is not plain ASCII, is UTF-8; everything else is
// code page 932. A few bytes that do not read as UTF-8 among many characters that do leave a
// file UTF-8: those bytes are decoded as marks that are written back as the same bytes. The line end is that of the first line break (CR LF when
// there is none).
DocumentFormat DetectFormat(std::string_view bytes);
// DetectFormat a piece at a time, for a document too large to hold: the same answer for the
// same bytes, wherever they are cut, as long as every piece but the last ends with a line end.
class FormatDetector {
 public:
  void Add(std::string_view piece);
  DocumentFormat Result() const;

 private:
  bool started_ = false;
  bool bom_ = false;
  bool ascii_ = true;
  std::size_t valid_ = 0, invalid_ = 0;
  bool lineEndFound_ = false;
  bool crAtEnd_ = false;  // the first line break is a CR that ended the last piece
  LineEnd lineEnd_ = LineEnd::CrLf;
};
// The text with every line break as CR LF and without the byte-order mark.
std::u16string DecodeDocument(std::string_view bytes, DocumentEncoding encoding);
// The same with the line breaks as the bytes write them (CR LF, CR or LF).
std::u16string DecodeText(std::string_view bytes, DocumentEncoding encoding);
// The same, keeping in `lineEnds` the breaks that are not of the format's line end (the main
// kind), so that EncodeDocument can write each break back as it was.
std::u16string DecodeDocument(std::string_view bytes, const DocumentFormat& format, std::vector<LineEndAt>& lineEnds);
// A NUL byte never occurs in a text file of either encoding: such a file is refused.
bool LooksBinary(std::string_view bytes);

// The open command's existence test: an ordinary file that a directory listing shows.
// Hidden files (a name starting with a dot) and special files (devices, pipes, sockets)
// count as missing.
bool IsListedFile(std::u16string_view path);

// The largest document read: far beyond any address list, and a bound on the memory a
// document can take.
inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{2} << 30;
inline constexpr const char* kTooLargeReason = "ファイルが 2 GB を超えています";

enum class ReadStatus { Ok, Missing, Directory, Unreadable, Binary };
struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::u16string text;  // line breaks as CR LF
  DocumentFormat format;
  std::vector<LineEndAt> lineEnds;  // the breaks that are not of format.lineEnd
  std::string reason;   // the system's reason when unreadable
  FileStamp stamp;      // the file as it was read
};
ReadResult ReadDocumentFile(std::u16string_view path);
// The message for a file that was found but could not be opened as a document; empty for Ok
// and Missing.
std::u16string ReadFailureMessage(const ReadResult& result, std::u16string_view path);

struct EncodedDocument {
  std::string bytes;
  // Index into the text of the first character the encoding cannot write, or -1.
  std::int64_t unmappable = -1;
};
// `text` has its line breaks as CR LF (as RichText gives it); each is written as
// format.lineEnd, or as its mark in `lineEnds`.
EncodedDocument EncodeDocument(std::u16string_view text, const DocumentFormat& format,
                               const std::vector<LineEndAt>& lineEnds = {});

// 1-based line number of a text index, and the whole character there (both halves of a
// surrogate pair).
struct TextPlace {
  std::int64_t line = 1;
  std::u16string character;
};
TextPlace PlaceOf(std::u16string_view text, std::int64_t index);
// Tells the user which character of a code page 932 document cannot be saved and offers UTF-8.
std::u16string UnmappableQuestion(const TextPlace& place);

// Writes `bytes` as the file's new content through a temporary file (see file_output.h), so
// that a failure leaves the old file whole. On failure `reason` gets the system's explanation
// and false is returned.
// Only a regular file is written (a pipe would hold the window up). With `expected`, a file that
// no longer looks like it is left alone (false). `note`, when given, gets what the user should
// hear of a write that succeeded (HardLinksNote's case), in English; empty otherwise.
bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& reason,
                        const FileStamp* expected = nullptr, std::string* note = nullptr);
std::u16string WriteFailureMessage(std::u16string_view path, std::string_view reason);
// The question before saving over a file another program changed since it was read or saved.
std::u16string ChangedOnDiskQuestion(std::u16string_view path);
// What the user is told when the saved file had other hard links, which keep the old text.
std::u16string HardLinksNote(std::u16string_view path);

}  // namespace kirimo
