/*
 * Reads a source file whole, and rereads it as a zip archive when its first four bytes are a zip
 * local-header signature or its name ends in .zip; from an archive it returns the bytes of the
 * single entry whose name ends in .csv. Failures come back as a message in the result, not as a
 * code, and a failed archive read leaves the bytes empty. The modification time is taken from the
 * file's stat or from the zip entry's header.
 */
#include "source_file.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "text/whole_file.h"

namespace kirimo {

namespace {

// Only the characters of `s` are lowercased, so `tail` must already be lowercase, as ".zip" and
// ".csv" are.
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
  // zip_discard closes the archive without writing anything back, which suits an archive opened
  // read-only.
  std::unique_ptr<zip_t, void (*)(zip_t*)> archive(raw, [](zip_t* z) { zip_discard(z); });
  zip_int64_t count = zip_get_num_entries(raw, 0);
  zip_int64_t found = -1;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(raw, static_cast<zip_uint64_t>(i), 0);
    // The loop goes on past the first match so that a second CSV is reported as an error rather
    // than ignored.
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
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(raw, static_cast<zip_uint64_t>(found), 0),
                                                         zip_fclose);
  if (!file) {
    out.error = std::string("cannot read ") + out.entryName + ": " + zip_strerror(raw);
    return out;
  }
  // The buffer is sized from the entry's header; a read returning 0 or less before that size is
  // reached is an error.
  out.bytes.resize(static_cast<std::size_t>(st.size));
  zip_uint64_t done = 0;
  while (done < st.size) {
    zip_int64_t n = zip_fread(file.get(), out.bytes.data() + done, st.size - done);
    if (n <= 0) {
      out.error = std::string("cannot read ") + out.entryName + ": " + zip_file_strerror(file.get());
      out.bytes.clear();
      return out;
    }
    done += static_cast<zip_uint64_t>(n);
  }
  // The CRC is checked once the whole entry has been read; a damaged entry fails on this read.
  char extra;
  if (zip_fread(file.get(), &extra, 1) < 0) {
    out.error = std::string("damaged entry ") + out.entryName + ": " + zip_file_strerror(file.get());
    out.bytes.clear();
  }
  return out;
}

}  // namespace

SourceBytes ReadSourceFile(const std::string& path) {
  SourceBytes out;
  WholeFile read = ReadWholeFile(path);
  if (read.error != 0) {
    out.error = "cannot open the file";
    return out;
  }
  // An archive by its first bytes, whatever its name.
  const bool zipped = read.bytes.compare(0, 4, std::string_view("PK\x03\x04", 4)) == 0;
  // The archive is opened again by its path, so the bytes of the first read are dropped.
  if (zipped || EndsWithNoCase(path, ".zip")) return ReadZip(path);
  out.bytes = std::move(read.bytes);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) out.modified = static_cast<std::int64_t>(st.st_mtime);
  return out;
}

}  // namespace kirimo
