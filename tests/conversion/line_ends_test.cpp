// A document read from a file whose lines end in different ways, converted as the window
// converts it and saved: every line keeps its own line end, byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/document_file.h"
#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int C = RecordingQuestions::kConvert;
constexpr int S = RecordingQuestions::kSkip;
constexpr int L = RecordingQuestions::kLater;

// Line ends: LF (the first, so the main kind), CR LF, CR, LF, CR LF, none.
const std::u16string kMixed = u"山田\n千代田区丸の内１\r\n川口市芝中田２\r札幌市中央区北一条西５\n\r\n千代田区大手町１";

struct PartRun {
  const char* what;
  std::vector<int> decisions;  // empty: no confirmation
  int firstLine = 0;           // the part converted, by line (0-based, the last one exclusive)
  int endLine = 6;
  bool abortAfterFirst = false;
  std::u16string expected;
};

class MixedLineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("kirimo-ends-" + std::to_string(::getpid()) + ".csv");
  }
  void TearDown() override { fs::remove(path_); }

  // Open, convert [line first, line end) as the window does, save; the bytes saved.
  std::string OpenConvertSave(const PartRun& run, const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
    const ReadResult read = ReadDocumentFile(FromPath(path_));
    EXPECT_EQ(read.status, ReadStatus::Ok);
    RichTextModel doc;
    doc.TakeText(std::u16string(read.text), read.lineEnds);
    const std::int64_t from = doc.LineStart(run.firstLine);
    const std::int64_t to = doc.LineStart(run.endLine);

    Settings settings = DefaultSettings();
    settings.confirmEach = !run.decisions.empty();
    CancellationToken cancel;
    RecordingQuestions questions(&cancel);
    questions.decisions.assign(run.decisions.begin(), run.decisions.end());
    TextConversion steps(doc.TextAt(from, to - from), settings, index_, questions, cancel);
    // Decisions left for later come from the dialog's buttons, one at a time.
    std::size_t later = 0;
    for (;;) {
      const TextConversion::State state = steps.Advance([&] {
        if (run.abortAfterFirst) cancel.Cancel();
        return true;
      });
      if (state == TextConversion::State::Done) break;
      steps.Decide(later++ % 2 == 0 ? Decision::Convert : Decision::Skip);
    }
    PutConverted(doc, from, to, steps.TakeResult());
    return EncodeDocument(doc.Text(), read.format, doc.LineEndsAt(0, doc.TextLength())).bytes;
  }

  fs::path path_;
  const AddressIndex index_ = SmallIndex();
};

TEST_F(MixedLineEnds, EveryLineKeepsItsEndThroughConversionAndSave) {
  const PartRun runs[] = {
      {"whole text",
       {},
       0,
       6,
       false,
       u"山田\n〒100-0005 千代田区丸の内１\r\n〒333-0866 川口市芝中田２\r〒060-0001 札幌市中央区北一条西５\n\r\n〒100-0004 "
       u"千代田区大手町１"},
      {"whole text, confirmed and skipped",
       {C, S, C, S},
       0,
       6,
       false,
       u"山田\n〒100-0005 千代田区丸の内１\r\n川口市芝中田２\r〒060-0001 札幌市中央区北一条西５\n\r\n千代田区大手町１"},
      {"answers from the dialog, one by one",
       {L, L, L, L},
       0,
       6,
       false,
       u"山田\n〒100-0005 千代田区丸の内１\r\n川口市芝中田２\r〒060-0001 札幌市中央区北一条西５\n\r\n千代田区大手町１"},
      {"a selection of lines 3 and 4",
       {},
       2,
       4,
       false,
       u"山田\n千代田区丸の内１\r\n〒333-0866 川口市芝中田２\r〒060-0001 札幌市中央区北一条西５\n\r\n千代田区大手町１"},
      {"aborted after the first converted line",
       {},
       1,
       6,
       true,
       u"山田\n〒100-0005 千代田区丸の内１\r\n川口市芝中田２\r札幌市中央区北一条西５\n\r\n千代田区大手町１"},
  };
  for (const PartRun& run : runs) {
    SCOPED_TRACE(run.what);
    EXPECT_EQ(OpenConvertSave(run, ToUtf8(kMixed)), ToUtf8(run.expected));
    // The same in code page 932.
    EXPECT_EQ(OpenConvertSave(run, ToCp932(kMixed)), ToCp932(run.expected));
  }
}

// A file with one kind of line end converts exactly as it did: nothing is kept aside.
TEST_F(MixedLineEnds, OneKindStaysOneKind) {
  const std::u16string lf = u"山田\n千代田区丸の内１\n川口市芝中田２\n\n千代田区大手町１\n";
  const PartRun whole{"whole text", {}, 0, 5, false, {}};
  const std::u16string expected = u"山田\n〒100-0005 千代田区丸の内１\n〒333-0866 川口市芝中田２\n\n〒100-0004 千代田区大手町１\n";
  EXPECT_EQ(OpenConvertSave(whole, ToUtf8(lf)), ToUtf8(expected));
}

}  // namespace
}  // namespace kirimo::testing
