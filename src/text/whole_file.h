#pragma once
// Reading a file whole: documents, logs, Japan Post's list, the lines kirimo-cli looks up.

#include <filesystem>
#include <string>

namespace kirimo {

struct WholeFile {
  std::string bytes;
  int error = 0;  // 0 when read whole; otherwise the system's error number (ENOENT, EISDIR...)
};

// Large blocks into one buffer sized from the file's length; the bytes as they are.
WholeFile ReadWholeFile(const std::filesystem::path& path);

}  // namespace kirimo
