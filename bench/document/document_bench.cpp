// Prints how long the document work takes at scale:
//   - opening an address list of 12.5, 25 and 50 MB (read, decode, into the control), in code
//     page 932 and in UTF-8;
//   - a batch replacement of one hit per ten lines in documents of 25,000 to 100,000 lines,
//     on the window control and on the display-free model.
// Run with QT_QPA_PLATFORM=offscreen. The address lines are made from Japan Post's list.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/constants.h"
#include "fake_ports.h"
#include "document/document_file.h"
#include "document/find_replace.h"
#include "document/rich_text_model.h"
#include "dictionary/source_file.h"
#include "text/text.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) {
  // Elapsed seconds on the steady clock since the given time.
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// "name,prefecture city town 1-2-3,phone,date" lines from the addresses of the list.
std::vector<std::u16string> AddressLines(const std::string& kenAll) {
  std::vector<std::u16string> lines;
  // The source file is code page 932 and its lines end in CR LF.
  const std::u16string text = kirimo::FromCp932(kenAll);
  std::size_t pos = 0;
  int n = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    std::vector<std::u16string> fields;
    std::size_t f = pos;
    // The last field ends at end itself, after which f = end + 1 ends the loop. A field of two or
    // more characters has its first and last character removed as quotes.
    while (f <= end) {
      std::size_t comma = text.find(u',', f);
      if (comma == std::u16string::npos || comma > end) comma = end;
      std::u16string field = text.substr(f, comma - f);
      if (field.size() >= 2 && field.front() == u'"') field = field.substr(1, field.size() - 2);
      fields.push_back(field);
      f = comma + 1;
    }
    // Skips the CR LF. A final CR LF leaves pos at the text's end and stops the loop.
    pos = end + 2;
    // Short lines are skipped before numbering, so n counts only the lines kept.
    if (fields.size() < 9) continue;
    ++n;
    // Fields 6, 7 and 8 are joined as the address. For n = 12345 the name ends in 345 and the
    // phone is 03-1234-4345, since 12345 % 9000 + 1000 = 4345, always four digits.
    std::u16string line = u"山田 太郎" + kirimo::FromUtf8(std::to_string(n % 1000)) + u"," + fields[6] +
                          fields[7] + fields[8] + u"１－２－３,03-1234-" +
                          kirimo::FromUtf8(std::to_string(1000 + n % 9000)) + u",2026/12/13";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::u16string MakeText(const std::vector<std::u16string>& lines, std::size_t targetBytesCp932) {
  std::u16string text;
  std::size_t bytes = 0;
  // Lines repeat from the start when the list runs out, and the loop stops once the estimate
  // reaches the target, so the text overshoots by at most one line. lines must not be empty, or
  // the modulo divides by zero.
  for (std::size_t i = 0; bytes < targetBytesCp932; ++i) {
    const std::u16string& line = lines[i % lines.size()];
    text += line;
    text += u"\r\n";
    // ByteWidth measures the line, and 2 is added for its CR LF.
    bytes += static_cast<std::size_t>(kirimo::ByteWidth(line)) + 2;
  }
  return text;
}

// Ignores the find-next and replace-next menu updates that ReplaceFirst makes, so no menu is
// needed.
class NoMenu : public kirimo::SearchMenu {
 public:
  void SetFindNext(std::u16string_view, bool) override {}
  void SetReplaceNext(std::u16string_view, bool) override {}
};

void OpenBench(const std::filesystem::path& dir, const std::vector<std::u16string>& lines) {
  // Stays -1 until the 50 MB code page 932 row sets it.
  double fifty = -1;
  std::printf("Opening an address list (read + decode + into the control), and saving it (encode +\n"
              "write); \"mixed\": code page 932 with every other line ending in LF instead of CR LF:\n");
  std::printf("%8s %-6s %10s %10s %10s %10s %10s\n", "MB", "code", "lines", "read s", "control s",
              "total s", "save s");
  for (const double megabytes : {12.5, 25.0, 50.0}) {
    // 12.5 MB is 13,107,200 bytes of estimated code page 932 text.
    const auto mb = static_cast<std::size_t>(megabytes * 1024 * 1024);
    const std::u16string text = MakeText(lines, mb);
    // Kind 0 is code page 932, 1 is UTF-8, and 2 is code page 932 with mixed line ends. Kind 2
    // reuses list-932.csv, overwriting kind 0's file.
    for (const int kind : {0, 1, 2}) {
      const bool utf8 = kind == 1;
      const bool mixed = kind == 2;
      const std::filesystem::path file = dir / (utf8 ? "list-utf8.csv" : "list-932.csv");
      {
        std::string bytes = utf8 ? kirimo::ToUtf8(text) : kirimo::ToCp932(text);
        if (mixed) {
          std::string lf;
          lf.reserve(bytes.size());
          std::size_t breaks = 0;
          for (const char c : bytes) {
            // breaks counts CRs and every second one is dropped, so every second line ends in a
            // bare LF.
            if (c == '\r' && ++breaks % 2 == 0) continue;  // this line ends in LF alone
            lf += c;
          }
          bytes = std::move(lf);
        }
        // The block ends so the encoded copy is freed before the read. The temporary ofstream is
        // closed at the end of the statement, so the file is complete before its size is taken.
        std::ofstream(file, std::ios::binary) << bytes;
      }
      const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / (1024 * 1024);
      // A fresh control for each file, shown and with its events handled before t0, so window
      // creation is not part of the open time.
      kirimo::RichTextBox box;
      box.resize(800, 600);
      box.show();
      QCoreApplication::processEvents();
      const auto t0 = Clock::now();
      kirimo::ReadResult read = kirimo::ReadDocumentFile(kirimo::FromPath(file));
      const double readSeconds = Seconds(t0);
      const auto t1 = Clock::now();
      // The line ends read from the file are handed over with the text, so the mixed file's
      // per-line endings reach the model.
      box.TakeText(std::move(read.text), read.lineEnds);  // as the open command does
      box.SetSelStart(0);
      // Handling events here puts the first paint into the control time.
      QCoreApplication::processEvents();  // the first paint
      const double controlSeconds = Seconds(t1);
      const double total = Seconds(t0);
      const auto count = static_cast<int>(box.Model().LineCount());
      const auto t2 = Clock::now();
      const kirimo::EncodedDocument saved = kirimo::EncodeDocument(
          box.Text(), read.format, box.Model().LineEndsAt(0, box.TextLength()));  // as the save command does
      std::string reason;
      // A failed write is printed, but the row is still timed and printed.
      if (!kirimo::WriteFileReplacing(kirimo::FromPath(dir / "saved.csv"), saved.bytes, reason))
        std::printf("not saved: %s\n", reason.c_str());
      const double saveSeconds = Seconds(t2);
      std::printf("%8.1f %-6s %10d %10.3f %10.3f %10.3f %10.3f\n", fileMb, utf8 ? "UTF-8" : mixed ? "mixed" : "932",
                  count, readSeconds, controlSeconds, total, saveSeconds);
      // Only the 50 MB code page 932 total feeds the summary line printed after the table.
      if (megabytes == 50.0 && kind == 0) fifty = total;
      std::fflush(stdout);
    }
  }
  // For the benchmark suite's table.
  std::printf("open50_seconds %.3f\n", fifty);
}

// One line in ten holds the search text once.
std::u16string ReplaceDocument(const std::vector<std::u16string>& lines, int lineCount) {
  std::u16string text;
  for (int i = 0; i < lineCount; ++i) {
    std::u16string line = lines[static_cast<std::size_t>(i) % lines.size()];
    if (i % 10 == 0) line += u",要確認";
    text += line;
    text += u"\r\n";
  }
  return text;
}

void ReplaceBench(const std::vector<std::u16string>& lines) {
  std::printf("\nBatch replacement (one hit per ten lines; set KIRIMO_BENCH_HIDDEN to run the control unshown):\n");
  std::printf("%10s %8s %14s %12s\n", "lines", "hits", "control s", "model s");
  for (const int lineCount : {10000, 25000, 50000, 100000}) {
    const std::u16string text = ReplaceDocument(lines, lineCount);
    // Index 0 is the window control and index 1 is the display-free model.
    double seconds[2] = {0, 0};
    std::int64_t hits = 0;
    for (int which = 0; which < 2; ++which) {
      kirimo::RichTextBox box;
      kirimo::RichTextModel model;
      // Both go through the same RichText reference, so ReplaceFirst runs the same code on each
      // and only the control differs.
      kirimo::RichText& doc = which == 0 ? static_cast<kirimo::RichText&>(box) : model;
      // Left unshown when KIRIMO_BENCH_HIDDEN is set, whatever its value.
      if (which == 0 && !qEnvironmentVariableIsSet("KIRIMO_BENCH_HIDDEN")) {
        box.resize(800, 600);
        box.show();
      }
      doc.SetText(text);
      QCoreApplication::processEvents();
      kirimo::SearchState search{u"要確認", u"確認済", kirimo::ReplaceMode::Batch, 0};
      kirimo::testing::FakeMessages port;
      kirimo::testing::FakeProgress busy;
      NoMenu menu;
      const auto t0 = Clock::now();
      // Only the batch replacement itself is timed. The text read-back and the counting below are
      // not.
      kirimo::ReplaceFirst(doc, search, port, busy, menu);
      seconds[which] = Seconds(t0);
      const std::u16string after = doc.Text();
      hits = 0;
      // Counts the replaced text afterwards, advancing one character past each match. The count
      // printed is the model's, from the last pass.
      for (std::size_t at = after.find(u"確認済"); at != std::u16string::npos; at = after.find(u"確認済", at + 1))
        ++hits;
      // Any search text still present means the batch missed a hit.
      if (after.find(u"要確認") != std::u16string::npos) std::printf("  a hit was left over!\n");
    }
    std::printf("%10d %8lld %14.3f %12.3f\n", lineCount, static_cast<long long>(hits), seconds[0], seconds[1]);
    // The suite's 100,000-line figure is the window control's time, not the model's.
    if (lineCount == 100000) std::printf("replace100k_seconds %.3f\n", seconds[0]);
    std::fflush(stdout);
  }
}

// The open of one file as the window's open command does it, alone in its process so that its
// peak memory is the open's own.
int OpenFile(const QString& path) {
  kirimo::RichTextBox box;
  box.resize(800, 600);
  box.show();
  QCoreApplication::processEvents();
  const auto t0 = Clock::now();
  // Unlike OpenBench, no line ends are passed to TakeText here.
  kirimo::ReadResult read = kirimo::ReadDocumentFile(kirimo::ToU16(path));
  // A failed read exits with 1 and prints nothing.
  if (read.status != kirimo::ReadStatus::Ok) return 1;
  box.TakeText(std::move(read.text));
  box.SetSelStart(0);
  QCoreApplication::processEvents();
  // Printed as key and value lines so a calling script can read them.
  std::printf("open_seconds %.3f\nlines %lld\n", Seconds(t0), static_cast<long long>(box.Model().LineCount()));
  return 0;
}

}  // namespace

// Arguments: "open" and "replace" choose the parts, none runs both; "write-list PATH MB"
// writes a code page 932 list of about MB megabytes, and "open-file PATH" opens one alone.
int main(int argc, char** argv) {
  // The application object is created before any widget, as Qt requires.
  QApplication app(argc, argv);
  kirimo::InstallFontSubstitutions();
  const QStringList args = QCoreApplication::arguments().mid(1);
  // Handled before the zip is read, so the process holds only the one open and its peak memory is
  // the open's own.
  if (args.size() == 2 && args[0] == QStringLiteral("open-file")) return OpenFile(args[1]);
  // KIRIMO_SHARED_DATA is a string literal joined to the file name at compile time. Empty bytes
  // are taken to mean the file could not be read.
  const std::string kenAll = kirimo::ReadSourceFile(KIRIMO_SHARED_DATA "/ken_all.zip").bytes;
  if (kenAll.empty()) {
    std::printf("Japan Post's list is not at %s\n", KIRIMO_SHARED_DATA);
    return 1;
  }
  const std::vector<std::u16string> lines = AddressLines(kenAll);
  if (args.size() == 3 && args[0] == QStringLiteral("write-list")) {
    // A non-numeric MB reads as 0, which makes MakeText return an empty text.
    const std::u16string text = MakeText(lines, static_cast<std::size_t>(args[2].toDouble() * 1024 * 1024));
    std::ofstream(args[1].toStdString(), std::ios::binary) << kirimo::ToCp932(text);
    return 0;
  }
  // A fixed scratch directory under the temporary path, removed with its files when both parts are
  // done.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kirimo-document-bench";
  std::filesystem::create_directories(dir);
  // With no arguments both parts run. Otherwise each part runs only if its name is among the
  // arguments.
  if (args.isEmpty() || args.contains(QStringLiteral("open"))) OpenBench(dir, lines);
  if (args.isEmpty() || args.contains(QStringLiteral("replace"))) ReplaceBench(lines);
  std::filesystem::remove_all(dir);
  return 0;
}
