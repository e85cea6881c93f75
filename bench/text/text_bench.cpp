// Figures for the text routines on the lookup's path: folding at every scanned position of
// a 100,000-line address list, and reading such a list from code page 932.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lookup/normalize.h"
#include "text/text.h"

namespace kirimo {
namespace {

// A CSV address list as people keep them: name, address (kanji, kana, narrow and wide
// digits, half-width katakana), phone, date.
std::vector<std::u16string> MakeLines(int count) {
  const std::u16string_view names[] = {u"山田太郎", u"ｽｽﾞｷ ﾊﾅｺ", u"佐藤　一郎", u"タナカ　ジロウ"};
  const std::u16string_view places[] = {
      u"東京都千代田区霞が関1-2-3", u"北海道札幌市中央区北一条西２丁目",
      u"神奈川県横浜市港北区日吉本町４－５－６　ﾋﾖｼﾊｲﾂ101", u"大阪府大阪市北区梅田3丁目1番",
      u"宮城県仙台市青葉区一番町ケヤキビル5F", u"福岡県福岡市博多区博多駅前２－１９－２４"};
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::u16string line = u"\"";
    line += names[i % 4];
    line += u"\",\"";
    line += places[i % 6];
    line += u"\",\"03-1234-";
    line += FromUtf8(std::to_string(1000 + i % 9000));
    line += u"\",\"2024/01/15\"";
    lines.push_back(std::move(line));
  }
  return lines;
}

const std::vector<std::u16string>& Document() {
  static const std::vector<std::u16string> lines = MakeLines(100000);
  return lines;
}

// What the lookup does: fold the rest of the line from every position.
void BM_FoldKanaEveryPosition(benchmark::State& state) {
  const auto& lines = Document();
  std::u16string buffer;
  std::int64_t positions = 0;
  std::int64_t chars = 0;
  for (auto _ : state) {
    for (const std::u16string& line : lines) {
      for (std::size_t p = 0; p < line.size(); ++p) {
        FoldKanaTo(std::u16string_view(line).substr(p), buffer);
        benchmark::DoNotOptimize(buffer.data());
        chars += static_cast<std::int64_t>(line.size() - p);
      }
      positions += static_cast<std::int64_t>(line.size());
    }
  }
  state.counters["positions/s"] = benchmark::Counter(static_cast<double>(positions), benchmark::Counter::kIsRate);
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FoldKanaEveryPosition)->Unit(benchmark::kMillisecond);

// The same through the allocating form, to show what the buffer saves.
void BM_FoldKanaAllocating(benchmark::State& state) {
  const auto& lines = Document();
  std::int64_t positions = 0;
  for (auto _ : state) {
    for (const std::u16string& line : lines) {
      for (std::size_t p = 0; p < line.size(); ++p) {
        std::u16string folded = FoldKana(std::u16string_view(line).substr(p));
        benchmark::DoNotOptimize(folded.data());
      }
      positions += static_cast<std::int64_t>(line.size());
    }
  }
  state.counters["positions/s"] = benchmark::Counter(static_cast<double>(positions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FoldKanaAllocating)->Unit(benchmark::kMillisecond);

void BM_WidthRoutinesPerLine(benchmark::State& state) {
  const auto& lines = Document();
  std::int64_t chars = 0;
  for (auto _ : state) {
    for (const std::u16string& line : lines) {
      benchmark::DoNotOptimize(ByteWidth(line));
      benchmark::DoNotOptimize(ToNarrow(ToWide(line)).size());
      benchmark::DoNotOptimize(KatakanaToHiragana(line).size());
      chars += static_cast<std::int64_t>(line.size());
    }
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WidthRoutinesPerLine)->Unit(benchmark::kMillisecond);

// A whole 100,000-line document, as one file in code page 932.
void BM_Cp932Document(benchmark::State& state) {
  std::u16string text;
  for (const std::u16string& line : Document()) text += line + u"\r\n";
  const std::string bytes = ToCp932(text);
  for (auto _ : state) {
    const std::u16string decoded = FromCp932(bytes);
    const std::string encoded = ToCp932(decoded);
    benchmark::DoNotOptimize(encoded.data());
  }
  state.counters["MB/s both ways"] =
      benchmark::Counter(static_cast<double>(bytes.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Cp932Document)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kirimo

BENCHMARK_MAIN();
