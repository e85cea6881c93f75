#pragma once
// The conversion log: a plain-text record of one run beside the document, in the document's
// own encoding.

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "document/document_file.h"

namespace kirimo {

// DocumentDir + the document's base name + ".LOG".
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
  ConversionLog(const ConversionLog&) = delete;
  ConversionLog& operator=(const ConversionLog&) = delete;

  // Creates (or overwrites) the file and writes the header. False when it cannot be created;
  // the other calls then do nothing.
  bool Open(std::u16string_view path, std::u16string_view documentPath, DocumentEncoding encoding,
            const std::tm& when);
  bool IsOpen() const { return out_.is_open(); }

  void Converted(std::int64_t lineNumber, std::u16string_view matched, std::u16string_view codeText,
                 bool replaced);
  void Skipped(std::int64_t lineNumber, std::u16string_view matched, std::u16string_view codeText);
  // Writes the end mark and closes the file. Write failures are ignored.
  void End(bool completed);

 private:
  void Write(std::u16string_view text);

  std::ofstream out_;
  DocumentEncoding encoding_ = DocumentEncoding::Cp932;
};

}  // namespace kirimo
