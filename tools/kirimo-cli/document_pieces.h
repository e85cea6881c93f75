#pragma once
// A document too large to hold whole, read a piece at a time: once to tell what it is (binary
// or text, its encoding, its lines), once more to convert it. Memory then follows the pieces
// and the blocks under way, not the document.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "document/document_file.h"
#include "text/file_output.h"

namespace kirimo {

// A document larger than this is read in pieces of kPieceBytes.
inline constexpr std::uint64_t kPiecesAbove = std::uint64_t{16} << 20;
inline constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

class DocumentPieces {
 public:
  DocumentPieces() = default;
  ~DocumentPieces();
  DocumentPieces(const DocumentPieces&) = delete;
  DocumentPieces& operator=(const DocumentPieces&) = delete;

  // Opens a regular file; the system's error number when it cannot, else 0.
  int Open(const std::filesystem::path& path);
  // Appends the next bytes (up to `bytes` of them) to `into`: false at the end, or on an
  // error (Error()).
  bool More(std::string& into, std::size_t bytes = kPieceBytes);
  int Error() const { return error_; }
  std::uint64_t BytesRead() const { return read_; }
  // The file as it was opened.
  const FileStamp& Stamp() const { return stamp_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t read_ = 0;
  FileStamp stamp_;
};

// The first reading.
struct DocumentSurvey {
  int error = 0;  // the system's error number, 0 when read to the end
  bool binary = false;    // a NUL byte: no text
  bool tooLarge = false;  // more than the limit
  DocumentFormat format;  // as DetectFormat tells it from the whole
  std::int64_t lines = 1;  // lines as the conversion counts them (a break at the end starts one)
  std::uint64_t bytes = 0;
  FileStamp stamp;
};
DocumentSurvey SurveyDocument(const std::filesystem::path& path, std::uint64_t maxBytes);

// A line of a document (without its end), decoded as DecodeDocument decodes it into `text`;
// code page 932 through a table of the converter's own answers, made once per process, where
// the line holds nothing the converter would replace.
void DecodeLine(std::string_view bytes, DocumentEncoding encoding, std::u16string& text);

}  // namespace kirimo
