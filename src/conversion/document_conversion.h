#pragma once
// What a conversion of part of a document does around the run itself, whoever drives the run:
// the log beside the document, the result put into the document as one edit, and the closing
// message.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "app/user_port.h"
#include "conversion/conversion_log.h"
#include "conversion/conversion_run.h"
#include "document/document_file.h"
#include "document/rich_text.h"

namespace kirimo {

class DocumentConversion {
 public:
  // Opens the log when the settings ask for one, and tells the user through `port` when it
  // cannot be written (the conversion goes on without it).
  DocumentConversion(const Settings& settings, std::u16string_view documentPath, DocumentEncoding logEncoding,
                     MessagePort& port, const std::optional<std::tm>& logTime = std::nullopt);

  // Writes the run's records and end mark, puts its text in place of [from, to) of `document`
  // as one edit and says how it ended: after an abort the message comes first, then the text
  // that was not converted. `placed`, when given, hears where the converted lines stand as
  // soon as they are in (before the closing message), so that a window can show them. The
  // result's text goes into the document as it is, without a copy, when the caller moves it in.
  TextRange Finish(RichText& document, std::int64_t from, std::int64_t to, ConversionResult result,
                   const std::function<void(TextRange)>& placed = {});

  const LogStart& Log() const { return logStart_; }
  // The log was created but a write to it failed.
  bool LogIncomplete() const { return logIncomplete_; }

 private:
  MessagePort& port_;
  ConversionLog log_;
  LogStart logStart_;
  bool logIncomplete_ = false;
};

}  // namespace kirimo
