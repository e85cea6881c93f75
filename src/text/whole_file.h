#pragma once
// Reading a file whole: documents, logs, Japan Post's list, the lines kirimo-cli looks up.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "text/file_output.h"

namespace kirimo {

struct WholeFile {
  std::string bytes;
  int error = 0;  // 0 when read whole; otherwise the system's error number (ENOENT, EISDIR...)
  bool tooLarge = false;  // more than the limit: nothing kept
  bool binary = false;    // a NUL byte where text was asked for: nothing kept
  bool notRegular = false;  // a pipe, a device or a socket where only a file was allowed
  bool cancelled = false;   // `cancel` was set while reading: nothing kept
  FileStamp stamp;          // the file as it was read (a regular file only)
};

struct ReadLimits {
  std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
  bool textOnly = false;     // a NUL byte ends the reading, keeping nothing
  bool regularOnly = false;  // anything but a regular file is refused unopened for reading
  const std::atomic<bool>* cancel = nullptr;  // looked at between blocks
};

// Large blocks into one buffer sized from the file's length; the bytes as they are. Reading
// stops, keeping nothing, once more than `maxBytes` have come, or (with `textOnly`) at the
// first NUL byte, which no text holds: a device that never ends is refused at once. The file is
// opened without waiting (a FIFO without a writer does not hold the program up) and, unless
// `regularOnly`, a FIFO or device is then read as it comes.
WholeFile ReadWholeFile(const std::filesystem::path& path, const ReadLimits& limits);
WholeFile ReadWholeFile(const std::filesystem::path& path,
                        std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max(), bool textOnly = false);

}  // namespace kirimo
