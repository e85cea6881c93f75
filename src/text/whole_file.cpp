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
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    result.error = errno != 0 ? errno : EIO;
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.error = EISDIR;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    if (limits.regularOnly) {
      result.notRegular = true;
      result.error = EINVAL;
      return result;
    }
    // A pipe opened without waiting reads as empty until its writer comes: opened again, to wait.
    ::close(file.fd);
    file.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
      result.error = errno != 0 ? errno : EIO;
      return result;
    }
  } else {
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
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
