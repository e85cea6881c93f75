#include "text/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kirimo {

WholeFile ReadWholeFile(const std::filesystem::path& path) {
  WholeFile result;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    result.error = errno != 0 ? errno : EIO;
    return result;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) result.bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) result.bytes.append(buffer, got);
  if (std::ferror(file.get()) != 0) {
    // A directory opens on this system and fails here, with EISDIR.
    result.error = errno != 0 ? errno : EIO;
    result.bytes.clear();
  }
  return result;
}

}  // namespace kirimo
