#pragma once
// Reads Japan Post's file as bytes: a plain CSV, or the one CSV inside a zip archive.

#include <cstdint>
#include <string>

namespace kirimo {

// Japan Post's file is about 20 MB uncompressed; a member or file past this is refused.
inline constexpr unsigned long long kMaxSourceBytes = 1ull << 30;
inline constexpr const char* kMaxSourceText = "1 GB";

struct SourceBytes {
  std::string bytes;
  std::string entryName;  // the CSV inside a zip; empty for a plain file
  std::string error;      // set: nothing could be read
  std::int64_t modified = 0;  // when the CSV was last written (seconds since 1970; 0 unknown):
                              // the zip entry's date, or the plain file's
};

// With `regularOnly`, anything but a regular file (a FIFO, a device) is refused without waiting
// for it: for the window program, which must not hang on a pipe with no writer.
SourceBytes ReadSourceFile(const std::string& path, bool regularOnly = false);

}  // namespace kirimo
