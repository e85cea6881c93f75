#include "dictionary/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "text/whole_file.h"

namespace kirimo {

namespace {

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char t, char c) { return std::tolower(static_cast<unsigned char>(c)) == t; });
}

SourceBytes ReadZip(const std::string& path) {
  SourceBytes out;
  int code = 0;
  // Consistency checks catch a truncated or patched archive before any entry is read.
  zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!raw) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    out.error = std::string("not a readable zip archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return out;
  }
  std::unique_ptr<zip_t, void (*)(zip_t*)> archive(raw, [](zip_t* z) { zip_discard(z); });
  zip_int64_t count = zip_get_num_entries(raw, 0);
  zip_int64_t found = -1;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(raw, static_cast<zip_uint64_t>(i), 0);
    if (name && EndsWithNoCase(name, ".csv")) {
      if (found >= 0) {
        out.error = "the archive holds more than one CSV file";
        return out;
      }
      found = i;
    }
  }
  if (found < 0) {
    out.error = "the archive holds no CSV file";
    return out;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(raw, static_cast<zip_uint64_t>(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    out.error = std::string("cannot read the archive: ") + zip_strerror(raw);
    return out;
  }
  out.entryName = st.name;
  if (st.valid & ZIP_STAT_MTIME) out.modified = static_cast<std::int64_t>(st.mtime);
  // The header's sizes are only claims: memory grows with what actually inflates, and the
  // reading stops at the limit or at the declared size, whichever the data passes first.
  if (st.size > kMaxSourceBytes) {
    out.error = out.entryName + ": declares " + std::to_string(st.size) + " bytes uncompressed, more than the limit of " +
                kMaxSourceText;
    return out;
  }
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(raw, static_cast<zip_uint64_t>(found), 0),
                                                         zip_fclose);
  if (!file) {
    out.error = std::string("cannot read ") + out.entryName + ": " + zip_strerror(raw);
    return out;
  }
  char block[1 << 16];
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), block, sizeof block);
    if (n < 0) {
      // The CRC is checked once the whole entry has been read; a damaged entry fails here.
      out.error = std::string("damaged entry ") + out.entryName + ": " + zip_file_strerror(file.get());
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    if (std::memchr(block, '\0', static_cast<std::size_t>(n)) != nullptr) {
      out.error = out.entryName + ": a binary file, not Japan Post's CSV";
      out.bytes.clear();
      return out;
    }
    if (out.bytes.size() + static_cast<std::size_t>(n) > st.size) {
      out.error = out.entryName + ": inflates to more than its declared size of " + std::to_string(st.size) + " bytes";
      out.bytes.clear();
      return out;
    }
    out.bytes.append(block, static_cast<std::size_t>(n));
  }
  if (out.bytes.size() != st.size) {
    out.error = out.entryName + ": inflates to " + std::to_string(out.bytes.size()) + " bytes, not its declared " +
                std::to_string(st.size);
    out.bytes.clear();
  }
  return out;
}

// Whatever the file is (a device that never ends, say), no more than the limit is read, and a
// NUL byte (no text holds one: all of /dev/zero) ends the reading at once.
SourceBytes ReadPlain(const std::string& path, bool regularOnly) {
  SourceBytes out;
  ReadLimits limits;
  limits.maxBytes = kMaxSourceBytes;
  limits.textOnly = true;
  limits.regularOnly = regularOnly;
  WholeFile read = ReadWholeFile(path, limits);
  if (read.binary) {
    out.error = "a binary file, not Japan Post's CSV";
  } else if (read.tooLarge) {
    out.error = std::string("more than the limit of ") + kMaxSourceText + " for Japan Post's file";
  } else if (read.notRegular) {
    out.error = "not a regular file (a pipe or a device)";
  } else if (read.error != 0) {
    out.error = std::string("cannot be read: ") + std::strerror(read.error);
  } else {
    out.bytes = std::move(read.bytes);
    if (read.stamp.valid) out.modified = read.stamp.mtimeNs / 1000000000;
  }
  return out;
}

}  // namespace

SourceBytes ReadSourceFile(const std::string& path, bool regularOnly) {
  SourceBytes out;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    out.error = "a directory, not Japan Post's file";
    return out;
  }
  // A pipe or a device is no archive: read as it comes (below), or refused unopened. Anything
  // else is opened without waiting and looked at again, in case a pipe took the name meanwhile.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    if (regularOnly) {
      out.error = "not a regular file (a pipe or a device)";
      return out;
    }
    return ReadPlain(path, false);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    out.error = std::string("cannot open the file: ") + std::strerror(errno);
    return out;
  }
  struct stat kind {};
  if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
    ::close(fd);
    out.error = "not a regular file (a pipe or a device)";
    return out;
  }
  // An archive by its first bytes, whatever its name.
  char magic[4] = {};
  ssize_t got = 0;
  do got = ::pread(fd, magic, sizeof magic, 0);
  while (got < 0 && errno == EINTR);
  ::close(fd);
  const bool zipped = got == 4 && std::string_view(magic, 4) == std::string_view("PK\x03\x04", 4);
  if (zipped || EndsWithNoCase(path, ".zip")) return ReadZip(path);
  return ReadPlain(path, regularOnly);
}

}  // namespace kirimo
