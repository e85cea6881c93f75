#include "conversion/conversion_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/common.h"
#include "text/text.h"

namespace kirimo {

std::u16string LogPathFor(std::u16string_view documentDir, std::u16string_view documentPath) {
  std::u16string path(documentDir);
  // Only the last extension goes: list.2024.csv and list.csv must not share one log.
  std::u16string name = FileNamePart(documentPath);
  const std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  if (dot == 0) name.clear();
  path += name;
  path += u".LOG";
  return path;
}

std::u16string LogHeader(std::u16string_view documentPath, const std::tm& when) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", when.tm_mon + 1, when.tm_mday,
                when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
  std::u16string header = u"[";
  header += documentPath;
  header += u"]（";
  header += FromUtf8(stamp);
  header += u")";
  return header;
}

namespace {

std::u16string RecordHead(std::int64_t lineNumber, std::u16string_view matched) {
  std::u16string head = PadLeftBytes(FromUtf8(std::to_string(lineNumber)), 5);
  head += u"行目：";
  head += PadRightBytes(matched, 30);
  return head;
}

}  // namespace

std::u16string LogConvertedRecord(std::int64_t lineNumber, std::u16string_view matched,
                                  std::u16string_view codeText, bool replaced) {
  std::u16string record = RecordHead(lineNumber, matched);
  record += u"→";
  record += codeText;
  if (replaced) record += u"（置換）";
  return record;
}

std::u16string LogSkippedRecord(std::int64_t lineNumber, std::u16string_view matched,
                                std::u16string_view codeText) {
  std::u16string record = RecordHead(lineNumber, matched);
  record += u"→変換せず（";
  record += codeText;
  record += u"）";
  return record;
}

ConversionLog::~ConversionLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConversionLog::Open(std::u16string_view path, std::u16string_view documentPath,
                         DocumentEncoding encoding, const std::tm& when) {
  encoding_ = encoding;
  failed_ = false;
  error_ = 0;
  // A link at the log's name is never followed, and only a plain file is truncated: opening a
  // pipe must not wait for a reader, and a device is not a log.
  const int fd = ::open(ToPath(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error_ = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  if (encoding == DocumentEncoding::Utf8Bom) WriteBytes("\xEF\xBB\xBF");
  std::u16string header = LogHeader(documentPath, when);
  header += kCRLF;
  Write(header);
  return true;
}

void ConversionLog::Converted(std::int64_t lineNumber, std::u16string_view matched,
                              std::u16string_view codeText, bool replaced) {
  std::u16string record = LogConvertedRecord(lineNumber, matched, codeText, replaced);
  // An empty line after every fifth line number keeps long logs readable.
  if (lineNumber % 5 == 0) record += kCRLF;
  Write(record);
}

void ConversionLog::Skipped(std::int64_t lineNumber, std::u16string_view matched,
                            std::u16string_view codeText) {
  Write(LogSkippedRecord(lineNumber, matched, codeText));
}

void ConversionLog::End(bool completed) {
  if (fd_ < 0) return;
  std::u16string mark(kCRLF);
  mark += completed ? u"*** 完了 ***" : u"--- 中断 ---";
  Write(mark);
  // The end mark is what says the log is whole: it must be on disk when the run says so.
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
  if (::close(fd_) != 0 && !failed_) Fail(errno);
  fd_ = -1;
}

void ConversionLog::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = error;
}

void ConversionLog::WriteBytes(std::string_view bytes) {
  if (fd_ < 0 || failed_) return;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : EIO);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ConversionLog::Write(std::u16string_view text) {
  if (fd_ < 0 || failed_) return;
  std::u16string line(text);
  line += kCRLF;
  WriteBytes(encoding_ == DocumentEncoding::Cp932 ? ToCp932(line) : ToUtf8(line));
}

std::string ConversionLog::Reason() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

}  // namespace kirimo
