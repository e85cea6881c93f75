#pragma once
// One suite for every RichText implementation: include it, then instantiate it with a
// fixture type whose Make() returns a fresh, empty control.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/rich_text.h"
#include "document/text_search.h"

namespace kirimo::testing {

template <typename Factory>
class RichTextSuite : public ::testing::Test {
 protected:
  std::unique_ptr<RichText> Make() { return Factory::Make(); }
  std::unique_ptr<RichText> Make(std::u16string_view text) {
    auto doc = Make();
    doc->SetText(text);
    return doc;
  }
};

TYPED_TEST_SUITE_P(RichTextSuite);

TYPED_TEST_P(RichTextSuite, TextReportsEveryLineBreakAsCrLf) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\nb", u"a\r\nb"},
      {u"a\rb", u"a\r\nb"},
      {u"a\r\r\nb\n\nc\r", u"a\r\n\r\nb\r\n\r\nc\r\n"},
      {u"\r\n", u"\r\n"},
      {u"東京都\r\n大阪府", u"東京都\r\n大阪府"},
  };
  for (const Case& c : cases) {
    auto doc = this->Make(c.in);
    EXPECT_EQ(doc->Text(), c.out);
    EXPECT_EQ(doc->TextLength(), static_cast<std::int64_t>(c.out.size()));
  }
}

TYPED_TEST_P(RichTextSuite, RangesCountLineBreaksAsTwoCharacters) {
  auto doc = this->Make(u"abc\r\ndef\r\nghi");
  EXPECT_EQ(doc->TextIn({5, 11}), u"def\r\ng");  // from 'd'
  EXPECT_EQ(doc->TextIn({2, 5}), u"c\r\n");
  // A position on the LF of a line break stands on the line's end.
  EXPECT_EQ(doc->TextIn({4, 7}), u"\r\nde");
  EXPECT_EQ(doc->TextIn({0, 4}), u"abc");
  // Out of range is clipped; an end before the start is an empty range.
  EXPECT_EQ(doc->TextIn({11, 100}), u"hi");
  EXPECT_EQ(doc->TextIn({100, 200}), u"");
  EXPECT_EQ(doc->TextIn({-5, 2}), u"ab");
  EXPECT_EQ(doc->TextIn({6, 2}), u"");
}

TYPED_TEST_P(RichTextSuite, ReplaceAnswersWhereTheNewTextStands) {
  auto doc = this->Make(u"one\r\ntwo\r\nthree");
  EXPECT_EQ(doc->Replace({5, 8}, std::u16string_view(u"2\n2")), (TextRange{5, 9}));
  EXPECT_EQ(doc->Text(), u"one\r\n2\r\n2\r\nthree");

  EXPECT_EQ(doc->Replace({9, 9}, std::u16string_view(u"x")), (TextRange{9, 10}));  // an insertion
  EXPECT_EQ(doc->Text(), u"one\r\n2\r\n2x\r\nthree");

  // A range ending on the LF of a break removes the line's end only up to its CR; one from
  // the CR takes the whole break.
  EXPECT_EQ(doc->Replace({3, 5}, std::u16string_view()), (TextRange{3, 3}));
  EXPECT_EQ(doc->Text(), u"one2\r\n2x\r\nthree");
  EXPECT_EQ(doc->Replace({2, 5}, std::u16string_view(u"E")), (TextRange{2, 3}));
  EXPECT_EQ(doc->Text(), u"onE\r\n2x\r\nthree");
  EXPECT_EQ(doc->Replace({50, 60}, std::u16string_view(u"!")), (TextRange{14, 15}));  // clipped to the end
  EXPECT_EQ(doc->Text(), u"onE\r\n2x\r\nthree!");
}

TYPED_TEST_P(RichTextSuite, ColoursTravelThroughFragments) {
  auto doc = this->Make(u"〒100-0001 東京都千代田区\r\n二行目");
  doc->Colour({0, 9}, kBrightMagenta);
  doc->Colour({10, 16}, kBrightBlue);
  doc->Colour({19, 21}, kBrightRed);

  const RichFragment fragment = doc->FragmentIn({5, 21});
  EXPECT_EQ(fragment.text, u"0001 東京都千代田区\r\n二行");
  const std::vector<ColorRun> runs = {{0, 4, kBrightMagenta}, {5, 6, kBrightBlue}, {14, 2, kBrightRed}};
  EXPECT_EQ(fragment.runs, runs);

  // Written into another instance, the colours come along.
  auto other = this->Make(u"[]");
  const TextRange put = other->Replace({1, 1}, fragment);
  EXPECT_EQ(other->Text(), u"[0001 東京都千代田区\r\n二行]");
  EXPECT_EQ(put, (TextRange{1, 1 + static_cast<std::int64_t>(fragment.text.size())}));
  EXPECT_EQ(other->FragmentIn(put), fragment);

  // Black clears a colour; plain text inserted later is black, and so is a range's outside.
  doc->Colour({0, 9}, kBlack);
  doc->Replace({0, 0}, std::u16string_view(u"新"));
  EXPECT_TRUE(doc->FragmentIn({0, 10}).runs.empty());
  EXPECT_EQ(doc->FragmentIn({11, 17}).runs, (std::vector<ColorRun>{{0, 6, kBrightBlue}}));
}

TYPED_TEST_P(RichTextSuite, ReplaceNormalisesLineBreaksAndKeepsRunsAcrossThem) {
  auto doc = this->Make(u"ab");
  RichFragment in{u"x\ny\rz", {{0, 5, kBrightRed}}, {}};
  EXPECT_EQ(doc->Replace({1, 1}, in), (TextRange{1, 8}));
  EXPECT_EQ(doc->Text(), u"ax\r\ny\r\nzb");
  const std::vector<ColorRun> runs = {{0, 1, kBrightRed}, {3, 1, kBrightRed}, {6, 1, kBrightRed}};
  EXPECT_EQ(doc->FragmentIn({1, 8}).runs, runs);
}

TYPED_TEST_P(RichTextSuite, FindIgnoresLetterCaseAndAnswersTheHit) {
  auto doc = this->Make(u"Tokyo\r\nＴＯＫＹＯ tokyo\r\nΣίσυφος");
  struct Case {
    std::u16string what;
    std::int64_t start;
    std::int64_t end;
    std::int64_t hit;
  };
  const Case cases[] = {
      {u"TOKYO", 0, -1, 0},
      {u"tokyo", 1, -1, 13},     // full-width letters are other characters
      {u"ｔｏｋｙｏ", 0, -1, 7},  // and fold among themselves
      {u"tokyo", 14, -1, -1},
      {u"tokyo", 13, 17, -1},    // the hit must end by `end`
      {u"tokyo", 13, 18, 13},
      {u"σίσυφος", 0, -1, 20},
      {u"o\r\nＴ", 0, -1, 4},     // across a line break
      {u"o\nＴ", 0, -1, 4},
      {u"osaka", 0, -1, -1},
      {u"", 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what.begin(), c.what.end()));
    const std::optional<TextRange> hit = doc->Find(c.what, c.start, c.end);
    ASSERT_EQ(hit.has_value(), c.hit >= 0);
    if (!hit) continue;
    EXPECT_EQ(hit->from, c.hit);
    EXPECT_EQ(FoldCase(doc->TextIn(*hit)), FoldCase(NormalizeLineEnds(c.what)));
  }
}

REGISTER_TYPED_TEST_SUITE_P(RichTextSuite, TextReportsEveryLineBreakAsCrLf, RangesCountLineBreaksAsTwoCharacters,
                            ReplaceAnswersWhereTheNewTextStands, ColoursTravelThroughFragments,
                            ReplaceNormalisesLineBreaksAndKeepsRunsAcrossThem,
                            FindIgnoresLetterCaseAndAnswersTheHit);

}  // namespace kirimo::testing
