// The stored form of the dictionary and the file steps of start-up and shutdown.
//
// Every step is chosen so that a kill between any two of them leaves files the next start
// opens: the working file and the stored file are each made as a complete copy of the other
// that takes its place in one rename, so there is always one whole dictionary on disk, and
// the stored file is only replaced by a working file that has served as a dictionary.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/constants.h"
#include "dictionary/dictionary.h"
#include "text/file_output.h"
#include "text/text.h"

namespace kirimo {

namespace {

// Fixed with the file format, like the generator itself.
constexpr std::int16_t kScrambleSeed = 0x1A2B;

constexpr std::array<char, 16> kDatabaseMagic = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

std::filesystem::path InDir(std::u16string_view dir, std::u16string_view name) {
  return ToPath(std::u16string(dir) + std::u16string(name));
}

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadHead(int fd, std::array<unsigned char, kScrambledHeadBytes>& head) {
  std::size_t done = 0;
  while (done < head.size()) {
    ssize_t n = ::pread(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void ApplyStream(std::array<unsigned char, kScrambledHeadBytes>& head) {
  const auto stream = ScrambleStream();
  for (std::size_t i = 0; i < stream.size(); ++i) {
    // Little-endian words: the low byte first.
    head[2 * i] ^= static_cast<unsigned char>(stream[i] & 0xFF);
    head[2 * i + 1] ^= static_cast<unsigned char>(stream[i] >> 8);
  }
}

bool HeadIsDatabase(const std::array<unsigned char, kScrambledHeadBytes>& head) {
  return std::memcmp(head.data(), kDatabaseMagic.data(), kDatabaseMagic.size()) == 0;
}

std::uintmax_t FileSize(const std::filesystem::path& p) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  return ec ? 0 : size;
}

}  // namespace

std::vector<std::uint16_t> ScrambleStream() {
  Random random(kScrambleSeed);
  std::vector<std::uint16_t> s(kScrambledHeadBytes / 2);
  for (auto& w : s) w = static_cast<std::uint16_t>(random.Next() * 32767.0);
  return s;
}

bool ScrambleHeader(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::array<unsigned char, kScrambledHeadBytes> head{};
  // A short file is not a dictionary; writing 2,048 bytes would lengthen it.
  if (!ReadHead(fd.get(), head)) return false;
  ApplyStream(head);
  // One write of the whole head, then to disk before any rename that follows.
  if (::pwrite(fd.get(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return false;
  return ::fsync(fd.get()) == 0;
}

bool ReadsAsDatabase(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::array<unsigned char, kScrambledHeadBytes> head{};
  return ReadHead(fd.get(), head) && HeadIsDatabase(head);
}

namespace {

// True when the stored file's head, once unscrambled, reads as a database.
bool UnscramblesToDatabase(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::array<unsigned char, kScrambledHeadBytes> head{};
  if (!ReadHead(fd.get(), head)) return false;
  ApplyStream(head);
  return HeadIsDatabase(head);
}

std::u16string NotADictionary(const std::filesystem::path& path) {
  return u"郵便番号辞書ファイルではありません: " + FromPath(path);
}

}  // namespace

namespace {

// SQLite's rollback journal or write-ahead log beside the working file: it may hold what is
// needed to make the file whole again, so the file is left for SQLite to open.
bool HasJournal(const std::filesystem::path& mdb) {
  std::filesystem::path journal = mdb;
  journal += "-journal";
  std::filesystem::path wal = mdb;
  wal += "-wal";
  return Exists(journal) || Exists(wal);
}

// Copies `from` to `to` with the head scrambled or unscrambled on the way (`toggleHead`),
// through a temporary file that takes `to`'s place only once it is complete and synced.
bool CopyWithHead(const std::filesystem::path& from, const std::filesystem::path& to, bool toggleHead,
                  std::string& reason) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::array<unsigned char, kScrambledHeadBytes> head{};
  if (!ReadHead(in.get(), head)) {
    reason = "too short";
    return false;
  }
  if (toggleHead) ApplyStream(head);
  FileOutput out;
  if (!out.Open(to, reason)) return false;
  out.Write(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  std::string buffer(1 << 20, '\0');
  off_t offset = static_cast<off_t>(head.size());
  for (;;) {
    const ssize_t n = ::pread(in.get(), buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;  // the output is discarded, `to` stays as it was
    }
    if (n == 0) break;
    if (!out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
    offset += n;
  }
  return out.Commit(reason);
}

std::u16string OpenFailure(const std::filesystem::path& path) {
  // A file that is there but may not be read is not "not a dictionary".
  if (::access(path.c_str(), R_OK) != 0 && errno == EACCES)
    return u"郵便番号辞書ファイルを読み込めません（アクセス権がありません）: " + FromPath(path);
  return NotADictionary(path);
}

}  // namespace

namespace {

constexpr const char* kFolderLockName = ".kirimo-folder.lock";

// The folder's lock file, opened for writing when this process may hold it: it belongs to the
// folder's owner and only the owner (or root) can open it, so that nobody who can merely read
// the folder (or plant a file in a shared one) can hold it. -1 when there is none to hold: the
// folder is not ours to write (a use that only reads it, which nothing blocks).
int OpenFolderLockFile(const std::filesystem::path& dir) {
  struct stat folder {};
  if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return -1;
  const uid_t me = ::geteuid();
  const std::filesystem::path file = dir / kFolderLockName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && (me == folder.st_uid || me == 0)) {
      fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd >= 0 && me != folder.st_uid && ::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
        ::close(fd);
        ::unlink(file.c_str());
        return -1;
      }
      if (fd < 0 && errno == EEXIST) continue;  // made by another start at this moment
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == folder.st_uid) {
      if ((st.st_mode & 077) != 0 && st.st_uid == me) ::fchmod(fd, 0600);
      return fd;
    }
    // Not the owner's: planted by someone else. The owner replaces it; anyone else ignores it.
    ::close(fd);
    if (me != folder.st_uid || ::unlink(file.c_str()) != 0) return -1;
  }
  return -1;
}

// Leftovers of runs that were killed in this folder: temporary files of ours (also under the
// names earlier versions gave them) and the folders of builds that never finished. Only called
// with the folder's lock held, so no live run of ours owns any of them.
void RemoveFolderLeftovers(const std::filesystem::path& dir) {
  RemoveLeftoverTemporaries(dir, "." + ToUtf8(kStoredFileName) + ".");
  RemoveLeftoverTemporaries(dir, "." + ToUtf8(kWorkingFileName) + ".");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // mkdtemp's six characters after the prefix.
    const auto made = [&name](std::string_view prefix) { return name.size() == prefix.size() + 6 && name.starts_with(prefix); };
    const bool staging = made(".YUBINDIC-update-") || made(".YUBINDIC-build-");
    struct stat st {};
    if (!staging || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code removed;
    std::filesystem::remove_all(it->path(), removed);
  }
}

}  // namespace

bool FolderLock::Take(std::u16string_view dir, std::u16string& holder) {
  Release();
  holder.clear();
  const std::filesystem::path folder = ToPath(dir);
  // The holder removes the file when it lets go, so a file just locked may be one already
  // removed: then the lock is taken again on the file now at the name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = OpenFolderLockFile(folder);
    if (fd < 0) return false;  // not ours to lock: the folder is used unlocked, as the system allows
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      holder = FolderLockHolder(dir);
      if (holder.empty()) holder = u"別のプログラム";
      return false;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat((folder / kFolderLockName).c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      file_ = folder / kFolderLockName;
      RemoveFolderLeftovers(folder);
      return true;
    }
    ::close(fd);
  }
  return false;
}

void FolderLock::Release() {
  if (fd_ >= 0) {
    // Removed while still held, so that nobody locks a file that is about to go; the folder is
    // left as it was found.
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(file_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      ::unlink(file_.c_str());
    ::close(fd_);  // closing the only descriptor ends the lock
  }
  fd_ = -1;
}

std::u16string FolderLockHolder(std::u16string_view dir) {
  struct stat st {};
  if (::stat((ToPath(dir) / kFolderLockName).c_str(), &st) != 0) return {};
  // The kernel's table of locks names each holder's process and the locked file's device and
  // inode ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF").
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return {};
  char line[512];
  long pid = -1;
  while (pid < 0 && std::fgets(line, sizeof line, locks)) {
    char kind[32], mode[32], access[32];
    long who = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*[^:]: %31s %31s %31s %ld %x:%x:%llu", kind, mode, access, &who, &major, &minor, &inode) != 7)
      continue;
    if (std::strcmp(kind, "FLOCK") == 0 && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
        inode == st.st_ino)
      pid = who;
  }
  std::fclose(locks);
  if (pid <= 0) return {};
  std::string name;
  if (std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, comm)) name = text;
    std::fclose(comm);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  }
  if (name.empty()) name = "?";
  return FromUtf8(name) + u"（プロセス " + FromUtf8(std::to_string(pid)) + u"）";
}

std::u16string FolderInUseMessage(std::u16string_view dir, std::u16string_view holder) {
  std::u16string text = u"郵便番号辞書のフォルダーは他のプログラムが使用中です: ";
  text += dir;
  text += kCRLF;
  text += u"使用中のプログラム: ";
  text += holder;
  return text;
}

PrepareResult PrepareDictionary(Settings& settings, MessagePort& messages, DictionaryLocator& locator,
                                FolderLock* lock) {
  bool asked = false;
  for (;;) {
    const std::u16string& dir = settings.dictionaryDir;
    const auto mdb = InDir(dir, kWorkingFileName);
    const auto dat = InDir(dir, kStoredFileName);
    if (lock) {
      std::u16string holder;
      if (!lock->Take(dir, holder) && !holder.empty()) {
        messages.Message(FolderInUseMessage(dir, holder));
        return PrepareResult::Failed;
      }
    }
    if (Exists(mdb)) {
      // The working file of a run that never reached its shutdown: it wins over a stored one,
      // as long as it is a database at all (or SQLite may still make it one).
      if (!Exists(dat) || ReadsAsDatabase(mdb) || HasJournal(mdb)) return PrepareResult::InPlace;
      // An empty or broken working file beside a stored one: the stored one is what there is.
      std::error_code ec;
      std::filesystem::remove(mdb, ec);
      if (ec) {
        messages.Message(u"使えない作業用の郵便番号辞書ファイルを削除できません: " + FromPath(mdb));
        return PrepareResult::Failed;
      }
    }
    if (!Exists(dat)) {
      if (asked) return PrepareResult::GaveUp;  // the dialog promised a file that has gone
      messages.Message(u"郵便番号辞書が見つかりません");
      auto chosen = locator.LocateDictionary(dir);
      if (!chosen) return PrepareResult::GaveUp;
      settings.dictionaryDir = *chosen;
      asked = true;
      continue;  // the chosen directory may hold a working file as well
    }
    if (FileSize(dat) < kScrambledHeadBytes) {
      messages.Message(OpenFailure(dat));
      return PrepareResult::Failed;
    }
    // Only a head that reads as a database, plain or once unscrambled, is taken; anything else
    // is left exactly as found.
    const bool plain = ReadsAsDatabase(dat);
    if (!plain && !UnscramblesToDatabase(dat)) {
      messages.Message(OpenFailure(dat));
      return PrepareResult::Failed;
    }
    std::string reason;
    if (!CopyWithHead(dat, mdb, !plain, reason)) {
      messages.Message(u"作業用の郵便番号辞書ファイルを作成できません: " + FromPath(mdb) + u"（" + FromUtf8(reason) + u"）");
      return PrepareResult::Failed;
    }
    return PrepareResult::InPlace;
  }
}

void PackDictionary(std::u16string_view dir, bool proven) {
  const auto mdb = InDir(dir, kWorkingFileName);
  const auto dat = InDir(dir, kStoredFileName);
  std::error_code ec;
  // Without a working file there is nothing to store, and the stored one is all there is.
  if (!Exists(mdb)) return;
  if (!proven || !ReadsAsDatabase(mdb)) {
    // Never stored over a dictionary: a working file that did not serve is only a failed copy
    // of the stored file when there is one, and the user's only copy when there is not. One
    // with a journal beside it is left for SQLite to recover.
    if (!HasJournal(mdb) && std::filesystem::is_regular_file(dat, ec)) std::filesystem::remove(mdb, ec);
    return;
  }
  // A file that served has been opened by SQLite, which rolls a hot journal back on opening:
  // a journal still beside it now is a leftover, not a part of the file.
  std::string reason;
  if (!CopyWithHead(mdb, dat, true, reason)) return;  // the working file stays for the next start
  std::filesystem::remove(mdb, ec);
  const auto ldb = InDir(dir, kLockFileName);
  if (Exists(ldb)) std::filesystem::remove(ldb, ec);
}

std::u16string NormalizeDictionaryDir(std::u16string_view typed) {
  std::u16string t = Trim(typed);
  constexpr std::u16string_view name = kStoredFileName;
  if (t.size() >= name.size()) {
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char16_t c = t[t.size() - name.size() + i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (c != name[i]) {
        same = false;
        break;
      }
    }
    if (same) t.resize(t.size() - name.size());
  }
  if (t.empty() || t.back() != kDirSeparator) t += kDirSeparator;
  return t;
}

bool HasStoredDictionary(std::u16string_view dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(InDir(dir, kStoredFileName), ec);
}

}  // namespace kirimo
