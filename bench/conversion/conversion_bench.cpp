// The conversion run (engine, display-free document) on a 100,000-line address list over the
// full dictionary, with ConfirmEach off and the log written. Prints lines per second and the
// peak memory.
// Run: build-<dir>/bench/conversion/conversion_bench [--dictionary DIR] [--lines N] [--write FILE]
//   DIR holds a YUBINDIC.DAT made by `kirimo-cli build-dictionary ken_all.zip --index`.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "address_list.h"
#include "bench_dictionary.h"
#include "app/settings_store.h"
#include "conversion/conversion_run.h"
#include "conversion/document_conversion.h"
#include "fake_ports.h"
#include "document/rich_text_model.h"
#include "recording_questions.h"

namespace kirimo {
namespace {

// Uses the monotonic clock, so a change of the system time does not distort the measurement.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Main(int argc, char** argv) {
  std::string datDir, writeTo;
  std::size_t lines = 100000;
  // Arguments are read as flag and value pairs. A trailing flag without a value is ignored, and
  // std::stoul throws if the --lines value is not a number.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dictionary")) datDir = argv[i + 1];
    if (!std::strcmp(argv[i], "--lines")) lines = std::stoul(argv[i + 1]);
    if (!std::strcmp(argv[i], "--write")) writeTo = argv[i + 1];
  }
  // This first timing covers opening the dictionary or building it from ken_all.zip.
  auto t = std::chrono::steady_clock::now();
  bench::BenchDictionary dictionary(datDir);
  if (!dictionary.error.empty()) {
    std::fprintf(stderr, "no dictionary: %s\n", dictionary.error.c_str());
    return 1;
  }
  std::printf("%s\n", dictionary.note.c_str());
  std::printf("index: %zu entries, ready in %.2f s, peak so far %.0f MB\n", dictionary.Index().size(), Seconds(t),
              bench::PeakMegabytes());

  t = std::chrono::steady_clock::now();
  // The default seed is used, so each run converts the same list for the same dictionary.
  const std::u16string list = MakeAddressList(dictionary.Index(), lines);
  std::printf("list: %zu lines, %zu characters, generated in %.2f s\n", lines, list.size(), Seconds(t));
  if (!writeTo.empty()) {
    // Written in code page 932, the encoding later given to DocumentConversion, so the file
    // matches what the run reads and logs.
    std::ofstream(writeTo, std::ios::binary) << ToCp932(list);
    std::printf("list written to %s (code page 932)\n", writeTo.c_str());
  }

  const std::filesystem::path logDir = std::filesystem::temp_directory_path();
  // A first start's settings, without the questions.
  Settings settings = DefaultSettings(ProgramPaths{}, 0, 0);
  // With ConfirmEach off, the run converts every line without stopping to confirm.
  settings.confirmEach = false;
  settings.documentDir = FromPath(logDir) + u"/";
  const std::u16string documentPath = settings.documentDir + u"kirimo-convbench.csv";
  RichTextModel document;
  document.SetText(list);
  testing::FakeMessages port;
  // Every match converted, the first of several candidates taken.
  testing::RecordingQuestions questions;
  questions.abortWhenUnscripted = false;
  // Every candidate question is answered with index 0, the first candidate, and the count is
  // printed below as candidate choices.
  questions.choose = [](const std::vector<AddressEntry>&, int) { return std::optional<int>(0); };
  const CancellationToken cancel;

  // Both clocks start before DocumentConversion is constructed, so the log setup and Finish are
  // measured together with ConvertText.
  const double cpuBefore = bench::CpuSeconds();
  t = std::chrono::steady_clock::now();
  DocumentConversion conversion(settings, documentPath, DocumentEncoding::Cp932, port);
  const ConversionResult result = ConvertText(list, settings, dictionary.Index(), questions, cancel);
  // Finish gets the whole document, from 0 to its length, as the range the result belongs to.
  conversion.Finish(document, 0, document.TextLength(), result);
  const double seconds = Seconds(t);
  const double cpu = bench::CpuSeconds() - cpuBefore;
  std::printf("run: %lld lines, %lld codes inserted, %d candidate choices, %.2f s wall (%.2f s CPU), %.0f lines/s\n",
              static_cast<long long>(result.lines), static_cast<long long>(result.converted), questions.choices,
              seconds, cpu, static_cast<double>(result.lines) / seconds);
  std::printf("peak memory: %.0f MB\n", bench::PeakMegabytes());
  std::error_code ignored;
  // The log the run wrote is removed, and a failure to remove it is ignored.
  std::filesystem::remove(ToPath(conversion.Log().path), ignored);
  // The exit status is 1 when the conversion did not complete, so a script can detect it.
  return result.completed ? 0 : 1;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) { return kirimo::Main(argc, argv); }
