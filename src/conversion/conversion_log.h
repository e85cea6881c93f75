#pragma once
// The conversion log: a plain-text record of one run beside the document, in the document's
// own encoding.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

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

class ConversionLog {
 public:
  ConversionLog() = default;
  ~ConversionLog();
  ConversionLog(const ConversionLog&) = delete;
  ConversionLog& operator=(const ConversionLog&) = delete;

  // Creates (or overwrites) the file and writes the header. False when it cannot be created
  // (a symbolic link or anything but a plain file at the name counts as that); the other calls
  // then do nothing.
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
  // Writes the end mark, syncs and closes the file; a failure shows in Failed().
  void End(bool completed);

 private:
  void Write(std::u16string_view text);
  void WriteBytes(std::string_view bytes);
  void Fail(int error);

  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  DocumentEncoding encoding_ = DocumentEncoding::Cp932;
};

}  // namespace kirimo
