#include "conversion/document_conversion.h"

namespace kirimo {

DocumentConversion::DocumentConversion(const Settings& settings, std::u16string_view documentPath,
                                       DocumentEncoding logEncoding, MessagePort& port,
                                       const std::optional<std::tm>& logTime)
    : port_(port), logStart_(StartConversionLog(log_, settings, documentPath, logEncoding, logTime)) {
  if (logStart_.failed) port_.Message(logStart_.message);
}

TextRange DocumentConversion::Finish(RichText& document, std::int64_t from, std::int64_t to,
                                     const ConversionResult& result, const std::function<void(TextRange)>& placed) {
  // An abort is answered at once; the records and the text follow.
  if (!result.completed) port_.Message(kConversionAborted);
  log_.Record(result.log);
  const TextRange put = PutConverted(document, from, to, result);
  if (placed) placed(put);
  log_.End(result.completed);
  if (log_.Failed()) {
    // Once, however many records were lost; the conversion itself is done.
    logIncomplete_ = true;
    port_.Message(LogWriteFailureMessage(logStart_.path, log_.Reason()));
  }
  if (result.completed) port_.Message(CompletionMessage(result.counts));
  return put;
}

}  // namespace kirimo
