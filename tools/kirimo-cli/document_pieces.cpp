#include "document_pieces.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "text/text.h"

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
  // Room for what the file held when it was opened, and a little more (a file that grows is
  // still read to its end, a call at a time): a small file does not take a whole piece.
  if (stamp_.valid && stamp_.size >= 0) {
    const auto left = static_cast<std::uint64_t>(stamp_.size) > read_ ? static_cast<std::uint64_t>(stamp_.size) - read_ : 0;
    bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, left + 4096));
  }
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
    // Every LF and every CR ends a line, a CR LF once: an LF right after a CR (in this piece or
    // at the end of the last) is not counted again. The CRs, fewer than the LFs, are found with
    // memchr.
    if (data.size() > before) {
      const std::string_view piece = std::string_view(data).substr(before);
      survey.lines += static_cast<std::int64_t>(CountOf(piece, '\n'));
      if (crBefore && piece.front() == '\n') --survey.lines;
      for (std::size_t at = piece.find('\r'); at != std::string_view::npos; at = piece.find('\r', at + 1)) {
        if (at + 1 == piece.size() || piece[at + 1] != '\n') ++survey.lines;
      }
      crBefore = piece.back() == '\r';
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

namespace {

// Code page 932 read a line at a time without the converter's cost for every call: each of the
// code page's characters is decoded once, by the same converter, into a table. A line with a
// byte sequence the table does not settle (one the converter replaces, a lead byte without its
// trail) is left to the converter, so that the text is always the converter's own.
class Cp932Table {
 public:
  static const Cp932Table& Get() {
    static const Cp932Table table;
    return table;
  }
  // False when the line is for the converter.
  bool Decode(std::string_view bytes, std::u16string& text) const {
    text.resize(bytes.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      char16_t c = single_[b];
      if (lead_[b]) {
        if (i + 1 >= bytes.size()) return false;
        c = pairs_[Pair(b, static_cast<unsigned char>(bytes[++i]))];
      }
      if (c == 0) return false;
      text[n++] = c;
    }
    text.resize(n);
    return true;
  }

 private:
  static bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
  static bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
  static std::size_t Pair(unsigned char lead, unsigned char trail) { return (std::size_t{lead} << 8) | trail; }

  Cp932Table() : pairs_(std::size_t{1} << 16, 0) {
    // 0 in a table: not settled (a NUL never reaches a conversion: such a file is refused).
    auto settled = [](const std::u16string& text) { return text.size() == 1 && text[0] != 0xFFFD ? text[0] : 0; };
    for (int b = 0; b < 256; ++b) {
      lead_[b] = IsLead(static_cast<unsigned char>(b));
      if (!lead_[b]) single_[b] = settled(FromCp932(std::string(1, static_cast<char>(b))));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLead(static_cast<unsigned char>(lead))) continue;
      // A lead byte's whole row in one call; where anything in it was replaced, pair by pair
      // (a row read without a replacement read every lead byte with its trail).
      std::string row;
      std::vector<unsigned char> trails;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrail(static_cast<unsigned char>(trail))) continue;
        row += static_cast<char>(lead);
        row += static_cast<char>(trail);
        trails.push_back(static_cast<unsigned char>(trail));
      }
      const std::u16string decoded = FromCp932(row);
      const bool whole = decoded.size() == trails.size() && decoded.find(u'\uFFFD') == std::u16string::npos;
      for (std::size_t k = 0; k < trails.size(); ++k) {
        const auto l = static_cast<unsigned char>(lead);
        pairs_[Pair(l, trails[k])] =
            whole ? settled(std::u16string(1, decoded[k]))
                : settled(FromCp932(std::string{static_cast<char>(lead), static_cast<char>(trails[k])}));
      }
    }
  }

  char16_t single_[256] = {};
  bool lead_[256] = {};
  std::vector<char16_t> pairs_;
};

}  // namespace

void DecodeLine(std::string_view bytes, DocumentEncoding encoding, std::u16string& text) {
  if (encoding == DocumentEncoding::Cp932 && Cp932Table::Get().Decode(bytes, text)) return;
  text = DecodeDocument(bytes, encoding);
}

}  // namespace kirimo
