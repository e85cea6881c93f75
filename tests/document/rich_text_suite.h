/*
 * A typed test suite checks any RichText implementation through the interface alone: line breaks
 * reported as CR LF, positions counting both characters of a break, selection editing, colour runs
 * carried by SelRTF, and case-folding Find. Each implementation's test file instantiates it with a
 * factory whose static Make() returns a fresh empty control. The overload of Make taking text
 * loads it through SetText, so every test starts from normalised text.
 */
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

// Each lone CR or LF becomes its own CR LF. "a\r\r\nb\n\nc\r" has a CR before a CR LF, two LFs and
// a trailing CR, so it gives five breaks.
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

// In "abc\r\ndef\r\nghi", 'd' is at 5, and six characters reach the 'g' at 11.
TYPED_TEST_P(RichTextSuite, SelectionCountsLineBreaksAsTwoCharacters) {
  auto doc = this->Make(u"abc\r\ndef\r\nghi");
  doc->SetSelStart(5);  // 'd'
  doc->SetSelLength(6);
  EXPECT_EQ(doc->SelStart(), 5);
  EXPECT_EQ(doc->SelLength(), 6);
  EXPECT_EQ(doc->SelText(), u"def\r\ng");

  doc->SetSelStart(2);
  EXPECT_EQ(doc->SelLength(), 0);  // writing SelStart collapses the selection
  doc->SetSelLength(3);
  EXPECT_EQ(doc->SelText(), u"c\r\n");

  // A position on the LF of a line break stands on the line's end.
  doc->SetSelStart(4);
  // 4 is the LF of the break at 3..4, so the caret is reported at 3.
  EXPECT_EQ(doc->SelStart(), 3);

  // Out of range is clamped.
  doc->SetSelStart(100);
  // 13 is the text's length, the last valid caret position.
  EXPECT_EQ(doc->SelStart(), 13);
  doc->SetSelStart(11);
  doc->SetSelLength(100);
  EXPECT_EQ(doc->SelText(), u"hi");
}

// "2\n2" goes in as "2\r\n2", four characters, so the caret lands at 5 + 4 = 9.
TYPED_TEST_P(RichTextSuite, SelTextReplacesSelectionAndLeavesCaretBehind) {
  auto doc = this->Make(u"one\r\ntwo\r\nthree");
  doc->SetSelStart(5);
  doc->SetSelLength(3);
  doc->SetSelText(u"2\n2");
  EXPECT_EQ(doc->Text(), u"one\r\n2\r\n2\r\nthree");
  EXPECT_EQ(doc->SelStart(), 9);
  EXPECT_EQ(doc->SelLength(), 0);

  doc->SetSelText(u"x");  // at the caret
  EXPECT_EQ(doc->Text(), u"one\r\n2\r\n2x\r\nthree");

  doc->SetSelStart(3);  // remove a line break
  doc->SetSelLength(2);
  doc->SetSelText(u"");
  EXPECT_EQ(doc->Text(), u"one2\r\n2x\r\nthree");
  EXPECT_EQ(doc->SelStart(), 3);
}

// SelRTF runs start from the selection start. The magenta 0..9 overlaps 5..9, giving {0,4}; blue
// 10..16 gives {5,6}; red 19..21 gives {14,2}. The break at 16..17 stays uncoloured.
TYPED_TEST_P(RichTextSuite, ColoursTravelThroughSelRtf) {
  auto doc = this->Make(u"〒100-0001 東京都千代田区\r\n二行目");
  doc->SetSelStart(0);
  doc->SetSelLength(9);
  doc->SetSelColor(kBrightMagenta);
  doc->SetSelStart(10);
  doc->SetSelLength(6);
  doc->SetSelColor(kBrightBlue);
  doc->SetSelStart(19);
  doc->SetSelLength(2);
  doc->SetSelColor(kBrightRed);

  doc->SetSelStart(5);
  doc->SetSelLength(16);
  const RichFragment fragment = doc->SelRTF();
  EXPECT_EQ(fragment.text, u"0001 東京都千代田区\r\n二行");
  const std::vector<ColorRun> runs = {{0, 4, kBrightMagenta}, {5, 6, kBrightBlue}, {14, 2, kBrightRed}};
  EXPECT_EQ(fragment.runs, runs);

  // Written into another instance at its caret, the colours come along.
  auto other = this->Make(u"[]");
  other->SetSelStart(1);
  other->SetSelRTF(fragment);
  EXPECT_EQ(other->Text(), u"[0001 東京都千代田区\r\n二行]");
  EXPECT_EQ(other->SelStart(), 1 + static_cast<std::int64_t>(fragment.text.size()));
  other->SetSelStart(1);
  other->SetSelLength(static_cast<std::int64_t>(fragment.text.size()));
  EXPECT_EQ(other->SelRTF(), fragment);

  // Black clears a colour; plain text inserted later is black.
  doc->SetSelStart(0);
  doc->SetSelLength(9);
  doc->SetSelColor(kBlack);
  doc->SetSelStart(0);
  doc->SetSelText(u"新");
  doc->SetSelStart(0);
  doc->SetSelLength(10);
  // Black produces no run, and the typed character takes no colour from its neighbours.
  EXPECT_TRUE(doc->SelRTF().runs.empty());
}

// One red run over all five input characters comes back as three runs over the letters x, y and z
// alone. The CR LFs made from the lone breaks carry no colour.
TYPED_TEST_P(RichTextSuite, SelRtfNormalisesLineBreaksAndKeepsRunsAcrossThem) {
  auto doc = this->Make(u"ab");
  doc->SetSelStart(1);
  RichFragment in{u"x\ny\rz", {{0, 5, kBrightRed}}, {}};
  doc->SetSelRTF(in);
  EXPECT_EQ(doc->Text(), u"ax\r\ny\r\nzb");
  doc->SetSelStart(1);
  doc->SetSelLength(7);
  const std::vector<ColorRun> runs = {{0, 1, kBrightRed}, {3, 1, kBrightRed}, {6, 1, kBrightRed}};
  EXPECT_EQ(doc->SelRTF().runs, runs);
}

// An end of -1 leaves the search unbounded. On a hit the found text is selected.
TYPED_TEST_P(RichTextSuite, FindIgnoresLetterCaseAndSelectsTheHit) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what.begin(), c.what.end()));
    doc->SetSelStart(0);
    const std::int64_t hit = doc->Find(c.what, c.start, c.end);
    EXPECT_EQ(hit, c.hit);
    if (hit >= 0) {
      EXPECT_EQ(doc->SelStart(), c.hit);
      EXPECT_EQ(doc->SelLength(), static_cast<std::int64_t>(doc->SelText().size()));
      // Both sides are folded and the search text is normalised, so "o\nＴ" matches the CR LF at 4.
      EXPECT_EQ(FoldCase(doc->SelText()), FoldCase(NormalizeLineEnds(c.what)));
    } else {
      EXPECT_EQ(doc->SelStart(), 0);  // a miss leaves the selection
    }
  }
}

// Each hit moves the selection, so calls without a start walk 0, 1, 4, 5 and then miss. A start of
// -1 also searches behind the selection, and an empty search never hits.
TYPED_TEST_P(RichTextSuite, FindWithoutStartSearchesBehindTheSelection) {
  auto doc = this->Make(u"aa\r\naa");
  EXPECT_EQ(doc->Find(u"a", 0), 0);
  EXPECT_EQ(doc->Find(u"a"), 1);
  EXPECT_EQ(doc->Find(u"a"), 4);
  EXPECT_EQ(doc->Find(u"a"), 5);
  EXPECT_EQ(doc->Find(u"a"), -1);
  doc->SetSelStart(2);
  EXPECT_EQ(doc->Find(u"a", -1, 5), 4);
  EXPECT_EQ(doc->Find(u"", 0), -1);
}

// Each test must be listed here, or it is not instantiated.
REGISTER_TYPED_TEST_SUITE_P(RichTextSuite, TextReportsEveryLineBreakAsCrLf,
                            SelectionCountsLineBreaksAsTwoCharacters,
                            SelTextReplacesSelectionAndLeavesCaretBehind, ColoursTravelThroughSelRtf,
                            SelRtfNormalisesLineBreaksAndKeepsRunsAcrossThem,
                            FindIgnoresLetterCaseAndSelectsTheHit,
                            FindWithoutStartSearchesBehindTheSelection);

}  // namespace kirimo::testing
