#include "text/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kirimo {

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

WholeFile ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool textOnly) {
  ReadLimits limits;
  limits.maxBytes = maxBytes;
  limits.textOnly = textOnly;
  return ReadWholeFile(path, limits);
}

WholeFile ReadWholeFile(const std::filesystem::path& path, const ReadLimits& limits) {
  WholeFile result;
  Descriptor file;
  // A pipe or a device is opened only when the caller reads such things, and then as it always
  // was: a pipe's open waits for its writer (opened without waiting and closed again, a pipe
  // would lose what its writer already put in). Anything else is opened without waiting, and
  // what was opened is looked at again, in case a pipe took the name meanwhile.
  struct stat named {};
  const bool special = ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode);
  if (special && limits.regularOnly) {
    result.notRegular = true;
    result.error = EINVAL;
    return result;
  }
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | (special ? 0 : O_NONBLOCK));
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    result.error = errno != 0 ? errno : EIO;
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.error = EISDIR;
    return result;
  }
  if (!S_ISREG(st.st_mode) && limits.regularOnly) {
    result.notRegular = true;
    result.error = EINVAL;
    return result;
  }
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  if (S_ISREG(st.st_mode)) {
    // The file as it was before reading: a change while it is read counts as a change.
    result.stamp = StampOfDescriptor(file.fd);
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxBytes) {
      result.tooLarge = true;
      return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    if (limits.cancel && limits.cancel->load()) {
      result.cancelled = true;
      result.bytes.clear();
      return result;
    }
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno != 0 ? errno : EIO;
      result.bytes.clear();
      return result;
    }
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (limits.textOnly && std::memchr(buffer, '\0', got) != nullptr) {
      result.binary = true;
      result.bytes.clear();
      return result;
    }
    // Counted as read: a special file has no length, and a file may grow while it is read.
    if (result.bytes.size() + got > limits.maxBytes) {
      result.tooLarge = true;
      result.bytes.clear();
      return result;
    }
    result.bytes.append(buffer, got);
  }
  return result;
}

}  // namespace kirimo
