#include "conversion/conversion_log.h"

#include <cstdio>
#include <filesystem>

#include "app/app_state.h"
#include "app/common.h"
#include "text/text.h"

namespace kirimo {

std::u16string LogPathFor(std::u16string_view documentDir, std::u16string_view documentPath) {
  std::u16string path(documentDir);
  path += BaseName(documentPath);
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

bool ConversionLog::Open(std::u16string_view path, std::u16string_view documentPath,
                         DocumentEncoding encoding, const std::tm& when) {
  encoding_ = encoding;
  out_.open(ToPath(path), std::ios::binary | std::ios::trunc);
  if (!out_.is_open()) return false;
  if (encoding == DocumentEncoding::Utf8Bom) out_.write("\xEF\xBB\xBF", 3);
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
  if (record.kind == LogRecord::Kind::Converted) {
    Converted(record.lineNumber, record.matched, record.code, record.replaced);
  } else {
    Skipped(record.lineNumber, record.matched, record.code);
  }
}

void ConversionLog::End(bool completed) {
  if (!out_.is_open()) return;
  std::u16string mark(kCRLF);
  mark += completed ? u"*** 完了 ***" : u"--- 中断 ---";
  Write(mark);
  out_.close();
}

void ConversionLog::Write(std::u16string_view text) {
  if (!out_.is_open()) return;
  std::u16string line(text);
  line += kCRLF;
  const std::string bytes = encoding_ == DocumentEncoding::Cp932 ? ToCp932(line) : ToUtf8(line);
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::u16string LogFailureMessage(std::u16string_view path) {
  std::u16string text = u"変換ログを作成できませんでした。";
  text += kParagraphBreak;
  text += path;
  text += kParagraphBreak;
  text += u"ログを書かずに変換を続けます。";
  return text;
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
    start.message = LogFailureMessage(path);
  }
  return start;
}

}  // namespace kirimo
