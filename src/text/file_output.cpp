#include "text/file_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kirimo {

namespace {

std::string RandomPart() {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock and the process still make a name unlikely to be
    // taken, and O_EXCL refuses one that is.
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mix = now ^ (static_cast<unsigned long long>(::getpid()) << 40);
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset, int& error) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

bool ResolveOutputPath(const std::filesystem::path& path, std::filesystem::path& resolved, std::string& reason) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = current;
      return true;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  reason = std::strerror(ELOOP);
  return false;
}

FileOutput::~FileOutput() { Discard(); }

void FileOutput::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool FileOutput::Open(const std::filesystem::path& path, std::string& reason) {
  Discard();
  error_ = 0;
  direct_ = existed_ = inPlace_ = false;
  if (!ResolveOutputPath(path, target_, reason)) return false;

  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      reason = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(old.st_mode)) {
      // A device or a pipe is the reader itself: it gets the text as it comes.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    existed_ = true;
    device_ = old.st_dev;
    inode_ = old.st_ino;
  } else if (errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }

  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_ = dir / ("." + target_.filename().string() + "." + RandomPart() + ".tmp");
    // Owner-only while it is written: the final mode is set once the text is complete.
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed_ ? 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    reason = std::strerror(errno);
    temporary_.clear();
    return false;
  }
  if (!existed_) return true;

  // The replacement must look like the file it replaces. Where it cannot (another owner that
  // only root may give away), or where other links share the file, the text goes in place.
  struct stat mine {};
  if (old.st_nlink > 1 || ::fstat(fd_, &mine) != 0) {
    inPlace_ = true;
  } else if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
    inPlace_ = true;
  } else if (::fchmod(fd_, old.st_mode & 07777) != 0) {
    inPlace_ = true;
  }
  if (inPlace_) {
    // Writing in place needs the file itself to be writable: better to know it now.
    const int probe = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) {
      reason = std::strerror(errno);
      Discard();
      return false;
    }
    ::close(probe);
  }
  return true;
}

bool FileOutput::Write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return false;
  return WriteAllAt(fd_, bytes.data(), bytes.size(), -1, error_);
}

bool FileOutput::CopyInPlace(std::string& reason) {
  const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (out < 0 || ::fstat(out, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    reason = out < 0 ? std::strerror(errno) : "the file was replaced while it was being written";
    if (out >= 0) ::close(out);
    return false;
  }
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  char buffer[1 << 16];
  off_t done = 0;
  int error = 0;
  bool ok = size >= 0;
  while (ok && done < size) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      ok = false;
      break;
    }
    ok = WriteAllAt(out, buffer, static_cast<std::size_t>(n), done, error);
    done += n;
  }
  if (ok && ::ftruncate(out, size) != 0) error = errno, ok = false;
  if (ok && ::fsync(out) != 0) error = errno, ok = false;
  if (::close(out) != 0 && ok) error = errno, ok = false;
  if (!ok) {
    // The file may now be half new; the complete text stays in the temporary file.
    reason = std::string(std::strerror(error)) + "; the complete new text is kept in " + temporary_.string();
    ::close(fd_);
    fd_ = -1;
    temporary_.clear();
    return false;
  }
  return true;
}

bool FileOutput::Commit(std::string& reason) {
  if (fd_ < 0) {
    reason = std::strerror(EBADF);
    return false;
  }
  if (error_ != 0) {
    reason = std::strerror(error_);
    Discard();
    return false;
  }
  if (direct_) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      reason = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (::fsync(fd_) != 0) {
    reason = std::strerror(errno);
    Discard();
    return false;
  }
  if (inPlace_) {
    if (!CopyInPlace(reason)) return false;
    Discard();
    return true;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    reason = std::strerror(errno);
    Discard();
    return false;
  }
  // Only the file looked at in Open is replaced: whatever took its place meanwhile (another
  // kind of file, a link) is left alone.
  struct stat now {};
  const bool present = ::lstat(target_.c_str(), &now) == 0;
  const bool same = existed_ ? present && S_ISREG(now.st_mode) && now.st_dev == device_ && now.st_ino == inode_
                             : !present && errno == ENOENT;
  if (!same) {
    reason = "the file was changed by someone else while it was being written";
    Discard();
    return false;
  }
  int renamed = -1;
  if (!existed_) {
    renamed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) renamed = ::rename(temporary_.c_str(), target_.c_str());
  } else {
    renamed = ::rename(temporary_.c_str(), target_.c_str());
  }
  if (renamed != 0) {
    reason = std::strerror(errno);
    Discard();
    return false;
  }
  temporary_.clear();
  // The new name on disk too, so that a crash right after does not bring the old text back.
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& reason) {
  FileOutput output;
  if (!output.Open(path, reason)) return false;
  if (!output.Write(bytes)) {
    output.Commit(reason);
    return false;
  }
  return output.Commit(reason);
}

}  // namespace kirimo
