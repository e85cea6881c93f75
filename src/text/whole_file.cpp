#include "text/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kirimo {

WholeFile ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool textOnly) {
  WholeFile result;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    result.error = errno != 0 ? errno : EIO;
    return result;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > maxBytes) {
    result.tooLarge = true;
    return result;
  }
  if (!ec) result.bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (textOnly && std::memchr(buffer, '\0', got) != nullptr) {
      result.binary = true;
      result.bytes.clear();
      return result;
    }
    // Counted as read: a special file has no length, and a file may grow while it is read.
    if (result.bytes.size() + got > maxBytes) {
      result.tooLarge = true;
      result.bytes.clear();
      return result;
    }
    result.bytes.append(buffer, got);
  }
  if (std::ferror(file.get()) != 0) {
    // A directory opens on this system and fails here, with EISDIR.
    result.error = errno != 0 ? errno : EIO;
    result.bytes.clear();
  }
  return result;
}

}  // namespace kirimo
