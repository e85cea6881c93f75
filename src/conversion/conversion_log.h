#pragma once
// The conversion log: a plain-text record of one run beside the document, in the document's
// own encoding.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "conversion/conversion_run.h"
#include "document/document_file.h"

namespace kirimo {

// DocumentDir + the document's file name without its last extension + ".LOG".
std::u16string LogPathFor(std::u16string_view documentDir, std::u16string_view documentPath);

// The header line: "[path]（MM-DD-YYYY HH:MM:SS)".
std::u16string LogHeader(std::u16string_view documentPath, const std::tm& when);
std::u16string LogConvertedRecord(std::int64_t lineNumber, std::u16string_view matched,
                                  std::u16string_view codeText, bool replaced);
std::u16string LogSkippedRecord(std::int64_t lineNumber, std::u16string_view matched,
                                std::u16string_view codeText);
// A line left without a code where several entries fit: "→変換せず（候補複数）", or
// "→変換せず（取消）" when the user cancelled the list.
std::u16string LogUnansweredRecord(std::int64_t lineNumber, std::u16string_view matched, bool cancelled);
// A line whose own code stayed: "→書かれた番号のまま（123-4567、一致）", or with the address's
// code when it differs.
std::u16string LogKeptRecord(const LogRecord& record);

// A record as the log writes it, in `encoding`, with its line end: what ConversionLog::Record
// writes. Made on any thread, so that a run on several threads writes its log as it comes.
void AppendLogRecord(std::string& bytes, const LogRecord& record, DocumentEncoding encoding);

class ConversionLog {
 public:
  ConversionLog() = default;
  ~ConversionLog();
  ConversionLog(const ConversionLog&) = delete;
  ConversionLog& operator=(const ConversionLog&) = delete;

  // Starts the log and writes the header. The records go to a temporary file beside it, made
  // exclusively with at most the document's permissions; End puts it in place of the old log.
  // False when it cannot be created (a symbolic link, anything but a plain file, or another
  // user's file at the name counts as that); the other calls then do nothing.
  bool Open(std::u16string_view path, std::u16string_view documentPath, DocumentEncoding encoding,
            const std::tm& when);
  bool IsOpen() const { return fd_ >= 0; }
  // True once a write failed (a full disk): the log is then incomplete and nothing more is
  // written to it.
  bool Failed() const { return failed_; }
  // The system's reason for the failure of Open or of a write.
  std::string Reason() const;

  void Converted(std::int64_t lineNumber, std::u16string_view matched, std::u16string_view codeText,
                 bool replaced);
  void Skipped(std::int64_t lineNumber, std::u16string_view matched, std::u16string_view codeText);
  void Record(const LogRecord& record);
  void Record(const std::vector<LogRecord>& records) {
    for (const LogRecord& r : records) Record(r);
  }
  // Records made by AppendLogRecord in this log's encoding.
  void RecordBytes(std::string_view bytes);
  DocumentEncoding Encoding() const { return encoding_; }
  // Writes the end mark, syncs the file and puts it in the log's place; a failure shows in
  // Failed().
  void End(bool completed);
  // Drops the records: the old log, if any, stays as it was (a run whose output was never
  // written). The destructor does the same for a log never ended.
  void Abandon();

 private:
  void Write(std::u16string_view text);
  // Records gather here and go to the file a buffer at a time: a run of a hundred thousand
  // lines is not a hundred thousand writes.
  void WriteBytes(std::string_view bytes);
  void Flush();
  void Fail(int error);

  int fd_ = -1;
  std::string buffer_;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  bool failed_ = false;
  int error_ = 0;
  DocumentEncoding encoding_ = DocumentEncoding::Cp932;
};

// The log of a run over the document at `documentPath`, when the settings ask for one.
struct LogStart {
  std::u16string path;     // where the log goes; empty when none was asked for or allowed
  bool failed = false;     // one was asked for and is not written
  std::u16string message;  // why, for the user, when failed
};
// Opens `log` (at `when`, or local time now) and says how it went. A document named like its
// own log is never overwritten by it: no log then, and no path.
LogStart StartConversionLog(ConversionLog& log, const Settings& settings, std::u16string_view documentPath,
                            DocumentEncoding encoding, const std::optional<std::tm>& when = std::nullopt);
// What the user is told, once, when a write to the log at `path` failed.
std::u16string LogWriteFailureMessage(std::u16string_view path, const std::string& reason);

}  // namespace kirimo
