#include "conversion/document_conversion.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "conversion/parallel_run.h"

namespace kirimo {

namespace {
// Fewer records are written at once: a thread would cost more than it saves.
constexpr std::size_t kRecordsOnTheirOwnThread = 2000;
}  // namespace

DocumentConversion::DocumentConversion(const Settings& settings, std::u16string_view documentPath,
                                       DocumentEncoding logEncoding, MessagePort& port,
                                       const std::optional<std::tm>& logTime)
    : port_(port), logStart_(StartConversionLog(log_, settings, documentPath, logEncoding, logTime)) {
  if (logStart_.failed) port_.Message(logStart_.message);
}

TextRange DocumentConversion::Finish(RichText& document, std::int64_t from, std::int64_t to,
                                     ConversionResult result, const std::function<void(TextRange)>& placed) {
  // An abort is answered at once; the records and the text follow.
  if (!result.completed) port_.Message(kConversionAborted);
  // The records go to the log on a thread of their own while the text goes into the document;
  // nothing else touches the log until it is done.
  std::exception_ptr failure;
  auto writeRecords = [&] {
    try {
      log_.Record(result.log);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::thread writer;
  // Not where the process stays on one thread (under a limit on its address space, see
  // DefaultThreadCount).
  if (log_.IsOpen() && result.log.size() > kRecordsOnTheirOwnThread && DefaultThreadCount() > 1) {
    try {
      writer = std::thread(writeRecords);
    } catch (const std::system_error&) {
    }
  }
  if (!writer.joinable()) writeRecords();
  TextRange put;
  try {
    // The records are read on the writer's thread meanwhile; only the text is taken.
    put = PutConverted(document, from, to, std::move(result));
  } catch (...) {
    if (writer.joinable()) writer.join();
    throw;
  }
  if (writer.joinable()) writer.join();
  if (failure) std::rethrow_exception(failure);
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
