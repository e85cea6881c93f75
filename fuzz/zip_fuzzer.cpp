// Japan Post's file as the builder reads it, plain or zipped, from arbitrary bytes: the reader
// must never keep more than its limit, never trust a size the archive claims, and hand on
// only what it read completely (no NUL byte, the declared size exactly for a zip member).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dictionary/source_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Scratch(const char* suffix) {
  static const std::string base = [] {
    char dir[] = "/tmp/kirimo-fuzz-zip-XXXXXX";
    const char* made = ::mkdtemp(dir);
    return std::string(made ? made : "/tmp");
  }();
  return base + "/input" + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kirimo;
  // The same bytes once under a .zip name (read as an archive whatever they hold) and once as
  // a plain file (read as an archive only when they begin like one).
  for (const char* suffix : {".zip", ".csv"}) {
    const std::string path = Scratch(suffix);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    const SourceBytes read = ReadSourceFile(path);
    Check(read.bytes.size() <= kMaxSourceBytes);
    if (!read.error.empty()) {
      Check(read.bytes.empty());
    } else {
      Check(read.bytes.find('\0') == std::string::npos);
    }
  }
  return 0;
}
