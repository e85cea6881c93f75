// KIRIMO.INI as a user may have edited it: whatever it holds, reading never crashes, and what
// it accepts is written back in a form that reads again to the same file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings_store.h"

namespace {

// One in-memory file for the whole run: the reader takes a path, and a disk file per input
// would make the file system the bottleneck.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const int fd = ::memfd_create("KIRIMO.INI", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void Put(const std::string& path, const char* data, std::size_t size) {
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (::ftruncate(fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchPath();
  Put(path, reinterpret_cast<const char*>(data), size);

  kirimo::Settings settings;
  if (!kirimo::ReadSettingsFile(path, settings)) return 0;

  // Quotes and apostrophes are rewritten on the way in and out, so the first written form is
  // the one that must be stable.
  const std::string written = kirimo::FormatSettingsFile(settings);
  Put(path, written.data(), written.size());
  kirimo::Settings again;
  if (!kirimo::ReadSettingsFile(path, again)) std::abort();
  if (kirimo::FormatSettingsFile(again) != written) std::abort();
  return 0;
}
