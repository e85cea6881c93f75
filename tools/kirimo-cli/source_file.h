#pragma once
// Reads Japan Post's file as bytes: a plain CSV, or the one CSV inside a zip archive.

#include <string>

namespace kirimo {

struct SourceBytes {
  std::string bytes;
  std::string entryName;  // the CSV inside a zip; empty for a plain file
  std::string error;      // set: nothing could be read
};

SourceBytes ReadSourceFile(const std::string& path);

}  // namespace kirimo
