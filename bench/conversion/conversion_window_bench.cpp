// The conversion in its window: ConvertBox over a shown document control (offscreen), on a
// 100,000-line address list over the full dictionary, ConfirmEach off. Prints the run time,
// how often the line on screen changed, how soon an abort is answered, and the peak memory.
// Run: build-<dir>/bench/conversion/conversion_window_bench [--dictionary DIR] [--lines N]
//   DIR holds a YUBINDIC.DAT made by `kirimo-cli build-dictionary ken_all.zip --index`.

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "address_list.h"
#include "bench_dictionary.h"
#include "app/settings_store.h"
#include "conversion/document_conversion.h"
#include "fake_ports.h"
#include "ui/convert/convert_box.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {
namespace {

// The document control with the time spent inserting into it measured.
class TimedDocument : public RichText {
 public:
  explicit TimedDocument(RichText& inner) : inner_(inner) {}
  std::u16string Text() const override { return inner_.Text(); }
  void SetText(std::u16string_view text) override { inner_.SetText(text); }
  std::int64_t TextLength() const override { return inner_.TextLength(); }
  std::u16string TextIn(TextRange range) const override { return inner_.TextIn(range); }
  RichFragment FragmentIn(TextRange range) const override { return inner_.FragmentIn(range); }
  std::vector<LineEndAt> LineEndsIn(TextRange range) const override { return inner_.LineEndsIn(range); }
  using RichText::Replace;
  TextRange Replace(TextRange range, const RichFragment& fragment) override {
    QElapsedTimer t;
    t.start();
    const TextRange put = inner_.Replace(range, fragment);
    nanoseconds += t.nsecsElapsed();
    return put;
  }
  void Colour(TextRange range, Rgb colour) override { inner_.Colour(range, colour); }
  std::optional<TextRange> Find(std::u16string_view what, std::int64_t from, std::int64_t to) override {
    return inner_.Find(what, from, to);
  }
  void BeginEditGroup() override { inner_.BeginEditGroup(); }
  void EndEditGroup() override { inner_.EndEditGroup(); }
  qint64 nanoseconds = 0;

 private:
  RichText& inner_;
};

// A first start's settings, without the questions.
Settings BenchSettings(const std::u16string& documentDir) {
  Settings s = DefaultSettings(ProgramPaths{}, 0, 0);
  s.confirmEach = false;
  s.documentDir = documentDir;
  return s;
}

int Main(int argc, char** argv) {
  std::string datDir;
  std::size_t lines = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dictionary")) datDir = argv[i + 1];
    if (!std::strcmp(argv[i], "--lines")) lines = std::stoul(argv[i + 1]);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFontSubstitutions();

  bench::BenchDictionary dictionary(datDir);
  if (!dictionary.error.empty()) {
    std::fprintf(stderr, "no dictionary: %s\n", dictionary.error.c_str());
    return 1;
  }
  std::printf("%s\n", dictionary.note.c_str());
  const std::u16string list = MakeAddressList(dictionary.Index(), lines);
  const std::u16string documentDir = FromPath(std::filesystem::temp_directory_path()) + u"/";
  Settings settings = BenchSettings(documentDir);

  QWidget mainWindow;
  mainWindow.resize(900, 700);
  RichTextBox document(&mainWindow);
  document.setGeometry(0, 0, 900, 700);
  mainWindow.show();

  qint64 fullRunMs = 4000;
  for (bool abort : {false, true}) {
    const std::u16string documentPath = documentDir + u"kirimo-convbench.csv";
    document.SetText(list);
    QElapsedTimer clock;
    // Every message box answered; the moment the abort is reported noted.
    testing::FakeUserPort port;
    qint64 abortReportedAt = -1;
    port.onMessage = [&](const testing::AskedMessage& asked) {
      if (asked.text == kConversionAborted) abortReportedAt = clock.elapsed();
    };
    TimedDocument timed(document);
    Bounds candidateBounds;
    clock.start();
    const double cpuBefore = bench::CpuSeconds();
    // As the window's conversion command runs it: the log, the dialog, the result put back.
    DocumentConversion conversion(settings, documentPath, DocumentEncoding::Cp932, port);
    ConvertBox box(settings, document.Text(), dictionary.Index(), port, &mainWindow, candidateBounds);
    int paints = 0;
    QObject::connect(&box, &ConvertBox::LineShown, [&paints](qint64) { ++paints; });
    // The abort is asked for a quarter of the way through a full run.
    const qint64 abortAt = std::max<qint64>(20, fullRunMs / 4);
    qint64 clickedAt = -1;
    if (abort) {
      QTimer::singleShot(abortAt, &box, [&] {
        clickedAt = clock.elapsed();
        box.findChild<QPushButton*>(QStringLiteral("abortButton"))->click();
      });
    }
    box.exec();
    conversion.Finish(timed, 0, document.TextLength(), box.Result());
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double cpu = bench::CpuSeconds() - cpuBefore;
    const ConversionResult& r = box.Result();
    if (!abort) {
      fullRunMs = clock.elapsed();
      std::printf("window run: %lld lines, %lld codes, %.2f s wall (%.2f s CPU), %.0f lines/s, line shown %d times "
                  "(%.0f per s)\n",
                  static_cast<long long>(r.lines), static_cast<long long>(r.converted), seconds, cpu,
                  static_cast<double>(r.lines) / seconds, paints, paints / seconds);
      std::printf("document after the run: %lld characters; %.2f s of the run spent inserting into it\n",
                  static_cast<long long>(document.TextLength()), static_cast<double>(timed.nanoseconds) / 1e9);
    } else {
      std::printf("abort: asked for at %lld ms, clicked at %lld ms, answered (変換は中断されました) at %lld ms: "
                  "%lld ms after it was asked for; %lld lines converted; run closed at %.2f s\n",
                  static_cast<long long>(abortAt), static_cast<long long>(clickedAt),
                  static_cast<long long>(abortReportedAt), static_cast<long long>(abortReportedAt - abortAt),
                  static_cast<long long>(r.lines), seconds);
      std::printf("document after the abort: %lld characters (source %zu)\n",
                  static_cast<long long>(document.TextLength()), list.size());
    }
    std::error_code ignored;
    std::filesystem::remove(ToPath(conversion.Log().path), ignored);
  }
  std::printf("peak memory: %.0f MB\n", bench::PeakMegabytes());
  return 0;
}

}  // namespace
}  // namespace kirimo

int main(int argc, char** argv) { return kirimo::Main(argc, argv); }
