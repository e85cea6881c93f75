#include "conversion/conversion_log.h"

#include "conversion/written_code.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/constants.h"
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

std::u16string LogUnansweredRecord(std::int64_t lineNumber, std::u16string_view matched, bool cancelled) {
  std::u16string record = RecordHead(lineNumber, matched);
  record += cancelled ? u"→変換せず（取消）" : u"→変換せず（候補複数）";
  return record;
}

std::u16string LogKeptRecord(const LogRecord& record) {
  std::u16string text = RecordHead(record.lineNumber, record.matched);
  // The code the address has, as it would have gone in, without the header and footer.
  std::u16string found;
  for (const char16_t c : record.code) {
    if ((c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９')) found += c >= u'０' ? char16_t(c - u'０' + u'0') : c;
  }
  if (found.empty() || found == record.written) {
    text += u"→書かれた番号のまま（" + ShowCode(record.written) + u"、一致）";
  } else {
    text += u"→書かれた番号のまま（" + ShowCode(record.written) + u"、住所の番号は " + ShowCode(found) + u"）";
  }
  if (record.office) text += u"（事業所）";
  return text;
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

void ConversionLog::Record(const LogRecord& record) {
  switch (record.kind) {
    case LogRecord::Kind::Converted:
      if (record.office || !record.written.empty()) {
        // An office's code, or one written over another: the record says so after the code.
        std::u16string code = record.code;
        if (record.office) code += u"（事業所）";
        std::u16string text = LogConvertedRecord(record.lineNumber, record.matched, code, record.replaced);
        if (!record.written.empty()) text += u"（元の番号 " + ShowCode(record.written) + u"）";
        if (record.lineNumber % 5 == 0) text += kCRLF;
        Write(text);
        return;
      }
      Converted(record.lineNumber, record.matched, record.code, record.replaced);
      return;
    case LogRecord::Kind::Kept:
      Write(LogKeptRecord(record));
      return;
    case LogRecord::Kind::Note:
      Write(record.matched);
      return;
    case LogRecord::Kind::Skipped:
      Skipped(record.lineNumber, record.matched, record.code);
      return;
    case LogRecord::Kind::Several:
    case LogRecord::Kind::Cancelled:
      Write(LogUnansweredRecord(record.lineNumber, record.matched, record.kind == LogRecord::Kind::Cancelled));
      return;
  }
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

namespace {

std::u16string LogFailureMessage(std::u16string_view path, const std::string& reason) {
  std::u16string text = u"変換ログを作成できませんでした。";
  text += kParagraphBreak;
  text += path;
  if (!reason.empty()) {
    text += u"（";
    text += FromUtf8(reason);
    text += u"）";
  }
  text += kParagraphBreak;
  text += u"ログを書かずに変換を続けます。";
  return text;
}

std::u16string NotAFileMessage(std::u16string_view path) {
  std::u16string text = u"文書が通常のファイルではないため、変換ログは書きません。";
  text += kParagraphBreak;
  text += path;
  return text;
}

// A document read from a device or a pipe (/dev/stdin, a FIFO) has no place for a log beside it.
bool IsSpecialFile(std::u16string_view documentPath) {
  if (documentPath.empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(ToPath(documentPath), error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::u16string SameFileMessage(std::u16string_view path) {
  std::u16string text = u"変換ログのファイル名が文書と同じです。";
  text += kParagraphBreak;
  text += path;
  text += kParagraphBreak;
  text += u"ログを書かずに変換を続けます。";
  return text;
}

bool NamesTheDocument(std::u16string_view logPath, std::u16string_view documentPath) {
  if (documentPath.empty()) return false;
  const std::filesystem::path log = ToPath(logPath);
  const std::filesystem::path document = ToPath(documentPath);
  std::error_code error;
  if (std::filesystem::equivalent(log, document, error)) return true;
  return log.lexically_normal() == document.lexically_normal();
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

LogStart StartConversionLog(ConversionLog& log, const Settings& settings, std::u16string_view documentPath,
                            DocumentEncoding encoding, const std::optional<std::tm>& when) {
  LogStart start;
  if (!settings.WriteLog) return start;
  if (IsSpecialFile(documentPath)) {
    start.failed = true;
    start.message = NotAFileMessage(documentPath);
    return start;
  }
  const std::u16string path = LogPathFor(settings.DocumentDir, documentPath);
  if (NamesTheDocument(path, documentPath)) {
    // The viewer's "ログ削除" would delete the document itself.
    start.failed = true;
    start.message = SameFileMessage(path);
    return start;
  }
  start.path = path;
  if (!log.Open(path, documentPath, encoding, when ? *when : LocalNow())) {
    // The log is a convenience: the conversion goes on without it, and the user hears of it once.
    start.failed = true;
    start.message = LogFailureMessage(path, log.Reason());
  }
  return start;
}

std::u16string LogWriteFailureMessage(std::u16string_view path, const std::string& reason) {
  std::u16string text = u"変換ログを最後まで書き込めませんでした。";
  text += kParagraphBreak;
  text += path;
  if (!reason.empty()) {
    text += kParagraphBreak;
    text += FromUtf8(reason);
  }
  return text;
}

}  // namespace kirimo
