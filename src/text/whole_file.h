#pragma once
// Reading a file whole: documents, logs, Japan Post's list, the lines kirimo-cli looks up.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace kirimo {

struct WholeFile {
  std::string bytes;
  int error = 0;  // 0 when read whole; otherwise the system's error number (ENOENT, EISDIR...)
  bool tooLarge = false;  // more than the limit: nothing kept
  bool binary = false;    // a NUL byte where text was asked for: nothing kept
};

// Large blocks into one buffer sized from the file's length; the bytes as they are. Reading
// stops, keeping nothing, once more than `maxBytes` have come, or (with `textOnly`) at the
// first NUL byte, which no text holds: a device that never ends is refused at once.
WholeFile ReadWholeFile(const std::filesystem::path& path,
                        std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max(), bool textOnly = false);

}  // namespace kirimo
