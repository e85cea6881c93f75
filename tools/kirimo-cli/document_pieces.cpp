#include "document_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kirimo {

DocumentPieces::~DocumentPieces() {
  if (fd_ >= 0) ::close(fd_);
}

int DocumentPieces::Open(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  stamp_ = StampOfDescriptor(fd_);
  return 0;
}

bool DocumentPieces::More(std::string& into, std::size_t bytes) {
  if (fd_ < 0 || error_ != 0) return false;
  const std::size_t at = into.size();
  into.resize(at + bytes);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::read(fd_, into.data() + at + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  into.resize(at + got);
  read_ += got;
  return got > 0;
}

DocumentSurvey SurveyDocument(const std::filesystem::path& path, std::uint64_t maxBytes) {
  DocumentSurvey survey;
  DocumentPieces pieces;
  if ((survey.error = pieces.Open(path)) != 0) return survey;
  survey.stamp = pieces.Stamp();
  FormatDetector detector;
  std::string data;
  bool crBefore = false;  // the last piece ended with a CR: an LF now belongs to it
  for (;;) {
    const std::size_t before = data.size();
    const bool more = pieces.More(data);
    if (std::memchr(data.data() + before, '\0', data.size() - before) != nullptr) {
      survey.binary = true;
      return survey;
    }
    if (pieces.BytesRead() > maxBytes) {
      survey.tooLarge = true;
      return survey;
    }
    for (std::size_t p = before; p < data.size(); ++p) {
      const char c = data[p];
      if (c == '\n' && crBefore && p == before) {
        crBefore = false;
        continue;
      }
      crBefore = false;
      if (c == '\r') {
        ++survey.lines;
        if (p + 1 < data.size() && data[p + 1] == '\n') {
          ++p;
        } else if (p + 1 == data.size()) {
          crBefore = true;
        }
      } else if (c == '\n') {
        ++survey.lines;
      }
    }
    // The format is read from pieces that end with a line end (the rest waits for the next).
    const std::size_t cut = more ? data.find_last_of("\r\n") : data.size() - 1;
    if (cut != std::string::npos && !data.empty()) {
      detector.Add(std::string_view(data).substr(0, cut + 1));
      data.erase(0, cut + 1);
    }
    if (!more) break;
  }
  if ((survey.error = pieces.Error()) != 0) return survey;
  survey.format = detector.Result();
  survey.bytes = pieces.BytesRead();
  return survey;
}

}  // namespace kirimo
