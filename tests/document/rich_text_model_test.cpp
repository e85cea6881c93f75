#include "document/rich_text_model.h"

#include <random>

#include "document/text_search.h"
#include "rich_text_suite.h"
#include "text/text.h"

namespace kirimo::testing {
namespace {

struct ModelFactory {
  static std::unique_ptr<RichText> Make() { return std::make_unique<RichTextModel>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Model, RichTextSuite, ::testing::Types<ModelFactory>);

TEST(RichTextModel, EditsShiftTheColoursBehindThem) {
  RichTextModel doc;
  doc.SetText(u"abc\r\ndef");
  doc.Colour({5, 8}, kBrightBlue);
  doc.Replace({1, 2}, std::u16string_view(u"XYZ\r\n"));  // two characters and a line more before the coloured word
  EXPECT_EQ(doc.Text(), u"aXYZ\r\nc\r\ndef");
  EXPECT_EQ(doc.ColorAt(8), kBlack);
  EXPECT_EQ(doc.ColorAt(9), kBrightBlue);
  EXPECT_EQ(doc.ColorAt(11), kBrightBlue);
}

// The line index against a plain scan of Text() after every one of many random edits, with
// the edits jumping back and forth so that the index's gap moves both ways.
TEST(RichTextModel, LinesFollowRandomEdits) {
  RichTextModel model;
  std::mt19937 rng(7);
  const std::u16string pieces[] = {u"", u"a", u"\r\n", u"x\r\ny\r\n", u"\n\n", u"東京都", u"\r"};
  model.SetText(u"one\r\ntwo\nthree\rfour");
  for (int step = 0; step < 800; ++step) {
    const std::int64_t length = model.TextLength();
    const std::int64_t from = std::uniform_int_distribution<std::int64_t>(0, length)(rng);
    const std::int64_t to = from + std::uniform_int_distribution<std::int64_t>(0, 9)(rng);
    model.Replace({from, to}, std::u16string_view(pieces[rng() % std::size(pieces)]));

    const std::u16string text = model.Text();
    std::vector<std::int64_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == u'\r') starts.push_back(static_cast<std::int64_t>(i) + 2);
    ASSERT_EQ(model.LineCount(), static_cast<std::int64_t>(starts.size())) << step;
    for (std::size_t line = 0; line < starts.size(); ++line) {
      ASSERT_EQ(model.LineStart(static_cast<std::int64_t>(line)), starts[line]) << step;
      const std::int64_t end = line + 1 < starts.size() ? starts[line + 1] - 2
                                                        : static_cast<std::int64_t>(text.size());
      ASSERT_EQ(model.LineEnd(static_cast<std::int64_t>(line)), end) << step;
      // Every position of the line, its CR LF included, belongs to it.
      for (std::int64_t pos = starts[line]; pos <= std::min<std::int64_t>(end + 1, text.size()); ++pos)
        ASSERT_EQ(model.LineOf(pos), static_cast<std::int64_t>(line)) << step << " at " << pos;
    }
  }
}

TEST(RichTextModel, TextAtAndColorsAtClipToTheText) {
  RichTextModel model;
  model.SetText(u"abc\r\ndef");
  model.Colour({5, 7}, kBrightRed);
  EXPECT_EQ(model.TextAt(4, 100), u"\ndef");
  EXPECT_EQ(model.TextAt(-3, 2), u"ab");
  EXPECT_EQ(model.ColorsAt(4, 5), (std::vector<Rgb>{kBlack, kBrightRed, kBrightRed, kBlack}));
}

// Colours are kept as a small palette: black text needs no colour store until something is
// coloured, and a 257th colour is shown as the nearest one in use rather than lost.
TEST(RichTextModel, ColoursBeyondThePaletteTakeTheNearest) {
  RichTextModel model;
  model.SetText(std::u16string(300, u'x'));
  EXPECT_EQ(model.ColorAt(5), kBlack);
  for (int i = 0; i < 300; ++i) {
    model.Colour({i, i + 1}, static_cast<Rgb>(0x010000 * (i % 256) + (i / 256)));
  }
  EXPECT_EQ(model.ColorAt(254), 0xFE0000u);  // still exact
  EXPECT_EQ(model.ColorAt(299), 0x2B0000u);  // 0x2B0001 shown as its nearest, 0x2B0000
  model.Colour({0, 2}, kBlack);
  EXPECT_EQ(model.ColorAt(1), kBlack);
}

// A text taken over is the same document as one copied in, line ends mended alike, and the
// model edits it afterwards as any other.
TEST(RichTextModel, TakenTextEqualsCopiedText) {
  for (const std::u16string text : {u"a\r\nb\nc\rd", u"東京\r\n大阪\r\n", u""}) {
    RichTextModel copied;
    copied.SetText(text);
    RichTextModel taken;
    taken.TakeText(std::u16string(text));
    EXPECT_EQ(taken.Text(), copied.Text());
    EXPECT_EQ(taken.LineCount(), copied.LineCount());
    for (RichTextModel* m : {&copied, &taken}) {
      const TextRange put = m->Replace({1, 1}, std::u16string_view(u"xx\r\n"));
      m->Colour({put.to, put.to + 2}, kBrightBlue);
    }
    EXPECT_EQ(taken.Text(), copied.Text());
    EXPECT_EQ(taken.ColorsAt(0, taken.TextLength()), copied.ColorsAt(0, copied.TextLength()));
  }
}

// Whether a text's breaks are all CR LF decides whether it is taken as it is or rebuilt.
TEST(RichTextModel, OnlyCrLfBreaksAreTakenAsTheyAre) {
  const struct {
    std::u16string_view text;
    bool onlyCrLf;
  } cases[] = {
      {u"", true},           {u"a", true},           {u"\r\n", true},        {u"a\r\nb\r\n\r\nc", true},
      {u"\r", false},        {u"\n", false},         {u"a\r", false},        {u"\na", false},
      {u"a\n\rb", false},    {u"\r\r\n", false},    {u"\r\n\n", false},    {u"a\r\nb\rc\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(std::u16string(c.text)));
    EXPECT_EQ(HasOnlyCrLf(c.text), c.onlyCrLf);
    // The same far into a long text, where the check goes many characters at a step.
    std::u16string longer;
    for (int i = 0; i < 100; ++i) longer += u"東京都千代田区\r\n";
    longer += c.text;
    longer += u"\r\n大阪";
    EXPECT_EQ(HasOnlyCrLf(longer), c.onlyCrLf);
  }
}

}  // namespace
}  // namespace kirimo::testing
