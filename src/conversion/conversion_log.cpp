#include "conversion/conversion_log.h"

#include "conversion/written_code.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/constants.h"
#include "text/cp932_table.h"
#include "text/file_output.h"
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

// The line number right-aligned in 5 bytes and the matched text left-aligned in 30 (its end
// kept when longer), appended to `head`: the padding PadLeftBytes and PadRightBytes give, worked
// out in place since every record of a large list goes through here.
void AppendRecordHead(std::u16string& head, std::int64_t lineNumber, std::u16string_view matched) {
  char digits[24];
  const std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, lineNumber).ptr - digits);
  // Every character of a number is one byte wide: short ones are padded, long ones cut at 10.
  if (n < 5) head.append(5 - n, u' ');
  head.append(digits, digits + std::min<std::size_t>(n, 10));
  head += u"行目：";
  std::size_t bytes = 0;
  for (const char16_t c : matched) bytes += IsSingleByte(c) ? 1 : 2;
  if (bytes < 30) {
    head += matched;
    head.append(30 - bytes, u' ');
    return;
  }
  std::size_t used = 0, keep = 0;
  while (keep < matched.size()) {
    const std::size_t w = IsSingleByte(matched[matched.size() - 1 - keep]) ? 1 : 2;
    if (used + w > 60) break;
    used += w;
    ++keep;
  }
  head += matched.substr(matched.size() - keep);
}

std::u16string RecordHead(std::int64_t lineNumber, std::u16string_view matched) {
  std::u16string head;
  AppendRecordHead(head, lineNumber, matched);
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

ConversionLog::~ConversionLog() { Abandon(); }

void ConversionLog::Abandon() {
  buffer_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

namespace {

// Whether the log may take the name: nothing there, or a plain file of the caller's own. A link
// is never followed, and another user's file (a log planted in a shared folder) is not ours to
// overwrite.
int LogNameFree(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (st.st_uid != ::geteuid()) return EPERM;
  return 0;
}

}  // namespace

bool ConversionLog::Open(std::u16string_view path, std::u16string_view documentPath,
                         DocumentEncoding encoding, const std::tm& when) {
  Abandon();
  encoding_ = encoding;
  failed_ = false;
  error_ = 0;
  path_ = ToPath(path);
  if (const int refused = LogNameFree(path_); refused != 0) {
    error_ = refused;
    return false;
  }
  // No one the document is closed to may read its log: at most the document's own permissions.
  mode_t mode = 0666;
  struct stat document {};
  if (!documentPath.empty() && ::stat(ToPath(documentPath).c_str(), &document) == 0) mode = document.st_mode & 0666;
  // The records go to a file of their own, made exclusively, that takes the log's name only at
  // the end: a run that writes nothing leaves the old log alone.
  const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  RemoveLeftoverTemporaries(dir);
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary_ = dir / TemporaryName();
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno;
    temporary_.clear();
    return false;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // in use: no later run takes it for a leftover
  fd_ = fd;
  if (encoding == DocumentEncoding::Utf8Bom) WriteBytes("\xEF\xBB\xBF");
  std::u16string header = LogHeader(documentPath, when);
  header += kCRLF;
  Write(header);
  return true;
}

namespace {

std::string ToCp932KeepingBytes(std::u16string_view text);

// The text of a record, without its line end.
std::u16string RecordText(const LogRecord& record) {
  switch (record.kind) {
    case LogRecord::Kind::Converted: {
      std::u16string text;
      if (record.office || !record.written.empty()) {
        // An office's code, or one written over another: the record says so after the code.
        std::u16string code = record.code;
        if (record.office) code += u"（事業所）";
        text = LogConvertedRecord(record.lineNumber, record.matched, code, record.replaced);
        if (!record.written.empty()) text += u"（元の番号 " + ShowCode(record.written) + u"）";
      } else {
        text = LogConvertedRecord(record.lineNumber, record.matched, record.code, record.replaced);
      }
      // An empty line after every fifth line number keeps long logs readable.
      if (record.lineNumber % 5 == 0) text += kCRLF;
      return text;
    }
    case LogRecord::Kind::Kept:
      return LogKeptRecord(record);
    case LogRecord::Kind::Note:
      return record.matched;
    case LogRecord::Kind::Skipped:
      return LogSkippedRecord(record.lineNumber, record.matched, record.code);
    case LogRecord::Kind::Several:
    case LogRecord::Kind::Cancelled:
      return LogUnansweredRecord(record.lineNumber, record.matched, record.kind == LogRecord::Kind::Cancelled);
  }
  return {};
}

// A line of the log with its end, appended in the log's encoding.
void AppendLogLine(std::u16string_view line, DocumentEncoding encoding, std::string& bytes) {
  if (encoding == DocumentEncoding::Cp932) {
    if (!AppendCp932(line, bytes)) bytes += ToCp932KeepingBytes(line);
  } else {
    bytes += ToUtf8(line);
  }
}

std::string LogBytes(std::u16string_view text, DocumentEncoding encoding) {
  std::u16string line(text);
  line += kCRLF;
  std::string bytes;
  AppendLogLine(line, encoding, bytes);
  return bytes;
}

}  // namespace

void AppendLogRecord(std::string& bytes, const LogRecord& record, DocumentEncoding encoding) {
  if (record.kind == LogRecord::Kind::Converted && !record.office && record.written.empty() && !record.replaced) {
    // The record of nearly every line of a list: put together in one buffer, without the
    // pieces of the general form.
    std::u16string line;
    line.reserve(48 + record.matched.size() + record.code.size());
    AppendRecordHead(line, record.lineNumber, record.matched);
    line += u"→";
    line += record.code;
    if (record.lineNumber % 5 == 0) line += kCRLF;
    line += kCRLF;
    AppendLogLine(line, encoding, bytes);
    return;
  }
  std::u16string line = RecordText(record);
  line += kCRLF;
  AppendLogLine(line, encoding, bytes);
}

void ConversionLog::Converted(std::int64_t lineNumber, std::u16string_view matched,
                              std::u16string_view codeText, bool replaced) {
  Record(LogRecord(LogRecord::Kind::Converted, lineNumber, std::u16string(matched), std::u16string(codeText), replaced));
}

void ConversionLog::Skipped(std::int64_t lineNumber, std::u16string_view matched,
                            std::u16string_view codeText) {
  Write(LogSkippedRecord(lineNumber, matched, codeText));
}

void ConversionLog::Record(const LogRecord& record) {
  if (fd_ < 0 || failed_) return;
  // Straight into the buffer WriteBytes fills.
  AppendLogRecord(buffer_, record, encoding_);
  if (buffer_.size() >= (std::size_t{1} << 16)) Flush();
}

void ConversionLog::RecordBytes(std::string_view bytes) {
  WriteBytes(bytes);
}

void ConversionLog::End(bool completed) {
  if (fd_ < 0) return;
  std::u16string mark(kCRLF);
  mark += completed ? u"*** 完了 ***" : u"--- 中断 ---";
  Write(mark);
  Flush();
  // The end mark is what says the log is whole: it must be on disk when the run says so.
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
  if (!failed_) {
    if (const int refused = LogNameFree(path_); refused != 0) Fail(refused);
  }
  if (!failed_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
  if (!failed_) temporary_.clear();
  // A log cut short is still put in place when it can be: what it holds is true, and its
  // missing end mark says it is not whole. Only one that cannot take the name goes.
  if (failed_ && !temporary_.empty() && error_ != EPERM && error_ != ELOOP && error_ != EINVAL &&
      LogNameFree(path_) == 0 && ::rename(temporary_.c_str(), path_.c_str()) == 0)
    temporary_.clear();
  Abandon();
}

void ConversionLog::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = error;
}

void ConversionLog::WriteBytes(std::string_view bytes) {
  if (fd_ < 0 || failed_) return;
  buffer_ += bytes;
  if (buffer_.size() >= (std::size_t{1} << 16)) Flush();
}

void ConversionLog::Flush() {
  std::string_view bytes = buffer_;
  while (fd_ >= 0 && !failed_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : EIO);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

namespace {

// Code page 932, with the bytes of a file name that is not UTF-8 (kept as lone surrogates, see
// FromUtf8Keeping) written as they are, so that the log names the file the system knows.
std::string ToCp932KeepingBytes(std::u16string_view text) {
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool escaped = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF);
    if (!escaped) continue;
    out += ToCp932(text.substr(run, i - run));
    out += static_cast<char>(c - 0xDC00);
    run = i + 1;
  }
  out += ToCp932(text.substr(run));
  return out;
}

}  // namespace

void ConversionLog::Write(std::u16string_view text) {
  if (fd_ < 0 || failed_) return;
  WriteBytes(LogBytes(text, encoding_));
}

std::string ConversionLog::Reason() const {
  if (error_ == EPERM) return "a file of another user is at the log's name";
  if (error_ == ELOOP) return "a symbolic link is at the log's name";
  if (error_ == EINVAL) return "something other than a plain file is at the log's name";
  return error_ != 0 ? std::strerror(error_) : std::string();
}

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
  if (!settings.writeLog) return start;
  if (IsSpecialFile(documentPath)) {
    start.failed = true;
    start.message = NotAFileMessage(documentPath);
    return start;
  }
  const std::u16string path = LogPathFor(settings.documentDir, documentPath);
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
