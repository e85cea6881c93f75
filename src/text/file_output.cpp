#include "text/file_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace kirimo {

namespace {

constexpr std::string_view kTemporaryPrefix = ".kirimo-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

std::string RandomPart() {
  unsigned char bytes[kRandomDigits / 2] = {};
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

bool IsHexRun(std::string_view text) {
  if (text.size() != kRandomDigits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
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

std::filesystem::path DirOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.valid = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

// May this process write the file? Root may write anything, but a file nobody may write is
// read-only on purpose, and an editor asks before overwriting it.
bool Writable(const std::filesystem::path& file, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// The attributes copied to a replacement: ACLs and the user's own attributes; the security and
// trusted ones only for root, who alone may set them (and then as a best effort).
bool WantedAttribute(std::string_view name, bool& required) {
  required = name.starts_with("user.") || name.starts_with("system.posix_acl_");
  if (required) return true;
  return ::geteuid() == 0 && (name.starts_with("security.") || name.starts_with("trusted."));
}

}  // namespace

FileStamp StampOfFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampOf(st);
}

FileStamp StampOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return StampOf(st);
}

std::string TemporaryName() { return std::string(kTemporaryPrefix) + RandomPart() + std::string(kTemporarySuffix); }

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  return IsHexRun(name);
}

void RemoveLeftoverTemporaries(const std::filesystem::path& dir, std::string_view legacyPrefix) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* listing = ::fdopendir(::dup(dirFd));
  if (!listing) {
    ::close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    bool ours = IsTemporaryName(name);
    if (!ours && !legacyPrefix.empty() && name.starts_with(legacyPrefix) && name.ends_with(kTemporarySuffix)) {
      std::string_view middle = name.substr(legacyPrefix.size());
      middle.remove_suffix(kTemporarySuffix.size());
      ours = IsHexRun(middle);
    }
    if (ours) names.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // A live writer holds its temporary file locked; a killed one's lock went with it.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::close(fd);
  }
  ::close(dirFd);
}

bool ResolveOutputPath(const std::filesystem::path& path, std::filesystem::path& resolved, std::string& reason) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = current;
      return true;
    }
    // The kernel's rule for links in shared folders, kept when the link is followed by hand.
    struct stat dir {};
    if (::stat(DirOf(current).c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 &&
        st.st_uid != ::geteuid() && st.st_uid != dir.st_uid) {
      reason = "a symbolic link made by another user in a shared folder is not followed: " + current.string();
      return false;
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

bool FileOutput::CopyAttributes() {
  // Read by name: the file is not opened, so a file only its attributes make special is no
  // different from any other here.
  ssize_t size = ::llistxattr(target_.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;  // nothing to copy where there are none
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::llistxattr(target_.c_str(), names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    bool required = false;
    if (name.empty() || !WantedAttribute(name, required)) continue;
    const ssize_t length = ::lgetxattr(target_.c_str(), name.c_str(), nullptr, 0);
    std::string value(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    const ssize_t got = length < 0 ? -1 : ::lgetxattr(target_.c_str(), name.c_str(), value.data(), value.size());
    const bool copied = got >= 0 && ::fsetxattr(fd_, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    if (!copied && required) return false;
  }
  return true;
}

bool FileOutput::Open(const std::filesystem::path& path, std::string& reason) {
  Discard();
  error_ = 0;
  direct_ = existed_ = inPlace_ = false;
  links_ = 1;
  note_.clear();
  if (!ResolveOutputPath(path, target_, reason)) return false;

  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      reason = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(old.st_mode)) {
      if (regularOnly_) {
        reason = "not a regular file (a pipe, a device or a socket)";
        return false;
      }
      // A device or a pipe is the reader itself: it gets the text as it comes.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    if (!Writable(target_, old)) {
      reason = "the file is read-only";
      return false;
    }
    existed_ = true;
    device_ = old.st_dev;
    inode_ = old.st_ino;
    links_ = old.st_nlink;
  } else if (errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }

  const std::filesystem::path dir = DirOf(target_);
  // What a killed run left here goes first; its text never took the file's place.
  RemoveLeftoverTemporaries(dir, "." + target_.filename().string() + ".");
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_ = dir / TemporaryName();
    // Owner-only while it is written: the final mode is set once the text is complete.
    fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed_ ? 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    reason = std::strerror(errno);
    temporary_.clear();
    return false;
  }
  // Held until the file is closed: it tells a later run that this temporary file is in use.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (!existed_) return true;

  // The replacement must look like the file it replaces. Where it cannot (another owner that
  // only root may give away, an ACL that does not copy), the text goes in place.
  struct stat mine {};
  if (::fstat(fd_, &mine) != 0) {
    inPlace_ = true;
  } else if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
    inPlace_ = true;
  } else if (::fchmod(fd_, old.st_mode & 07777) != 0) {
    inPlace_ = true;
  } else if (!CopyAttributes()) {
    inPlace_ = true;
  }
  if (inPlace_ && links_ > 1) {
    // In place, the other names would see the text change under them, half way if the write is
    // cut short; as a file of its own, it would lose what makes it the file it was.
    reason = "the file has other hard links, and a copy of it cannot keep its owner or its ACL; it is left as it is";
    Discard();
    return false;
  }
  if (inPlace_) {
    // Writing in place needs the file itself to be writable: better to know it now.
    const int probe = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  // Room for the whole text first: a disk that cannot hold it fails here, before a byte changed.
  if (ok && size > st.st_size) {
    const int reserved = ::posix_fallocate(out, 0, size);
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
      ::close(out);
      reason = std::strerror(reserved);
      return false;
    }
  }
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
    // The file may now be half new. The complete text is kept under a name of its own, which
    // no later run takes for a leftover.
    std::filesystem::path kept = DirOf(target_) / ("kirimo-" + RandomPart() + ".new");
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) kept = temporary_;
    reason = std::string(std::strerror(error)) + "; the complete new text is kept in " + kept.string();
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
  if (expected_.valid) {
    const FileStamp now = StampOfFile(target_);
    if (!(now == expected_)) {
      reason = "the file was changed by another program since it was read; it is left as it is";
      Discard();
      return false;
    }
  }
  if (inPlace_) {
    if (!CopyInPlace(reason)) return false;
    Discard();
    return true;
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
  // Closed only now: the lock on the temporary file lasts until it has its final name. The text
  // was synced before, so a close that complains changes nothing.
  ::close(fd_);
  fd_ = -1;
  if (links_ > 1) {
    note_ = target_.string() + " had " + std::to_string(links_ - 1) +
            (links_ == 2 ? " other hard link" : " other hard links") +
            "; it now has a file of its own, and the other names keep the old text";
  }
  // The new name on disk too, so that a crash right after does not bring the old text back.
  const int dirFd = ::open(DirOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& reason, bool regularOnly,
                     std::string* note) {
  FileOutput output;
  if (regularOnly) output.RequireRegularFile();
  if (!output.Open(path, reason)) return false;
  if (!output.Write(bytes)) {
    output.Commit(reason);
    return false;
  }
  const bool ok = output.Commit(reason);
  if (note) *note = output.Note();
  return ok;
}

}  // namespace kirimo
