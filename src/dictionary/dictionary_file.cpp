// The stored form of the dictionary and the file steps of start-up and shutdown.
//
// Every step is chosen so that a kill between any two of them leaves files the next start
// opens: the head is restored only while it does not already read as a database, so a file
// renamed but never scrambled (or unscrambled but never renamed) is used as it is.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "app/app_state.h"
#include "dictionary/dictionary.h"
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

PrepareResult PrepareDictionary(Settings& settings, UserPort& port) {
  bool asked = false;
  for (;;) {
    const std::u16string& dir = settings.DictionaryDir;
    const auto mdb = InDir(dir, kWorkingFileName);
    const auto dat = InDir(dir, kStoredFileName);
    if (Exists(mdb)) {
      // The working file of a run that never reached its shutdown: it wins over a stored one.
      if (Exists(dat)) {
        std::error_code ec;
        std::filesystem::remove(dat, ec);
      }
      return PrepareResult::InPlace;
    }
    if (!Exists(dat)) {
      if (asked) return PrepareResult::GaveUp;  // the dialog promised a file that has gone
      port.Message(u"郵便番号辞書が見つかりません");
      auto chosen = port.LocateDictionary(dir);
      if (!chosen) return PrepareResult::GaveUp;
      settings.DictionaryDir = *chosen;
      asked = true;
      continue;  // the chosen directory may hold a working file as well
    }
    if (FileSize(dat) < kScrambledHeadBytes) {
      port.Message(NotADictionary(dat));
      return PrepareResult::Failed;
    }
    if (!ReadsAsDatabase(dat)) {
      // Only a head that the stream turns into a database is touched; anything else is left
      // exactly as found.
      if (!UnscramblesToDatabase(dat) || !ScrambleHeader(dat)) {
        port.Message(NotADictionary(dat));
        return PrepareResult::Failed;
      }
    }
    std::error_code ec;
    std::filesystem::rename(dat, mdb, ec);
    if (ec) {
      port.Message(u"郵便番号辞書ファイルの名前を変更できません: " + FromPath(dat));
      return PrepareResult::Failed;
    }
    return PrepareResult::InPlace;
  }
}

void PackDictionary(std::u16string_view dir) {
  const auto mdb = InDir(dir, kWorkingFileName);
  const auto dat = InDir(dir, kStoredFileName);
  std::error_code ec;
  // Without a working file there is nothing to store, and the stored one is all there is.
  if (!Exists(mdb)) return;
  if (Exists(dat)) std::filesystem::remove(dat, ec);
  std::filesystem::rename(mdb, dat, ec);
  if (ec) return;  // the working file stays; the next start uses it as it is
  // Scramble only a plain head, so that a file is never scrambled twice.
  if (ReadsAsDatabase(dat)) ScrambleHeader(dat);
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
