#pragma once
// The document open in the main window and what belongs to it for as long as it stays open.
// The window owns it; the commands that open, save and convert, and the log viewer, are handed
// it. Never persisted: the folder the file dialogs start in is a setting.

#include <cstdint>
#include <string>

#include "document/document_file.h"

namespace kirimo {

struct DocumentSession {
  std::u16string path;  // empty until a document is opened or saved
  // Encoding and line ends as last read or saved; a new document's are code page 932 with
  // CR LF. The save writes them back and the conversion log follows them.
  DocumentFormat format;
  std::u16string logPath;  // the log of the last conversion; empty when none
  // The text as last opened or saved (the empty text at start) and the document's version
  // then: the document is modified whenever its text differs from this.
  std::u16string savedText;
  std::uint64_t savedVersion = 0;
  // The file at `path` as it was read or saved: a save over it asks first when another program
  // changed it since.
  FileStamp diskStamp;
};

}  // namespace kirimo
