// The inserted code text and the removal of a code the line already holds.

#include "conversion/code_text.h"

#include <gtest/gtest.h>

#include "document/rich_text_model.h"
#include "conversion_fixture.h"
#include "text/text.h"

namespace kirimo {
namespace {

// Only the two codes matter to FormatPostalCode and RemoveExistingCode here; the address fields
// stay empty.
AddressEntry Entry(std::int32_t code7, std::int32_t code5) {
  AddressEntry e;
  e.code7 = code7;
  e.code5 = code5;
  return e;
}

// The 7-digit forms take code7 and the 5-digit forms take code5. A code5 ending in 00 is an old
// 3-digit code, shown as its first three digits and padded to the 5-digit width. The padding is
// three spaces where a hyphen would have come and two without, and ideographic spaces when the
// digits are full width.
TEST(FormatPostalCode, EveryCombinationOfTheThreeFlags) {
  struct Case {
    bool seven, hyphen, wide;
    std::int32_t code5;
    std::u16string code;  // between the default header and footer
  };
  const std::vector<Case> cases = {
      {true, true, false, 12345, u"123-4567"},
      {true, false, false, 12345, u"1234567"},
      {true, true, true, 12345, u"１２３－４５６７"},
      {true, false, true, 12345, u"１２３４５６７"},
      {false, true, false, 12345, u"123-45"},
      {false, false, false, 12345, u"12345"},
      {false, true, true, 12345, u"１２３－４５"},
      {false, false, true, 12345, u"１２３４５"},
      // Old 3-digit codes, padded to the width of the 5-digit form.
      {false, true, false, 12300, u"123   "},
      {false, false, false, 12300, u"123  "},
      {false, true, true, 12300, u"１２３\u3000\u3000\u3000"},
      {false, false, true, 12300, u"１２３\u3000\u3000"},
  };
  for (const Case& c : cases) {
    Settings s = testing::DefaultSettings();
    s.sevenDigitCode = c.seven;
    s.hyphenAfterThird = c.hyphen;
    s.fullWidthDigits = c.wide;
    // Compared as UTF-8 so that a failure prints readable text; the default header and footer
    // frame every code.
    EXPECT_EQ(ToUtf8(FormatPostalCode(Entry(1234567, c.code5), s)), ToUtf8(u"〒" + c.code + u" "));
  }
}

// The header and footer go in exactly as typed, and missing leading digits are zeros. code7 602
// gives 000-0602, code5 6 gives 00006, and code5 600, a 3-digit code, gives 006 plus two spaces.
TEST(FormatPostalCode, LeadingZerosAndMarkersAsTyped) {
  Settings s = testing::DefaultSettings();
  s.codeHeader = std::u16string(u"(");
  s.codeFooter = std::u16string(u")-");
  s.fullWidthDigits = true;
  EXPECT_EQ(FormatPostalCode(Entry(602, 6), s), u"(０００－０６０２)-");
  s.fullWidthDigits = false;
  s.hyphenAfterThird = false;
  EXPECT_EQ(FormatPostalCode(Entry(602, 6), s), u"(0000602)-");
  s.sevenDigitCode = false;
  EXPECT_EQ(FormatPostalCode(Entry(602, 6), s), u"(00006)-");
  EXPECT_EQ(FormatPostalCode(Entry(600000, 600), s), u"(006  )-");
  s.codeHeader.clear();
  s.codeFooter.clear();
  EXPECT_EQ(FormatPostalCode(Entry(600000, 600), s), u"006  ");
}

// Counts the code-shape questions and answers them with `answer`.
struct NoQuestions {
  std::vector<std::u16string> asked;  // the text in question at each question
  bool answer = true;
  // The returned callback holds this and line by reference, so both must outlive it. Each call
  // records the text in the range asked about and returns answer.
  std::function<bool(TextRange)> For(const RichText& line) {
    return [this, &line](TextRange range) {
      asked.push_back(line.TextIn(range));
      return answer;
    };
  }
};

// insertBefore is the insertion point before the removal, and insertAfter is where it must be
// afterwards. Removing the 10 characters 〒123-4567 plus a space from in front of position 10 moves
// the point to 0. A point inside the removed text moves to the text's start.
TEST(RemoveExistingCode, SearchesBoundariesAndTheMarkedText) {
  struct Case {
    const char* name;
    std::u16string header, footer;
    std::u16string line;
    std::int32_t code7, code5;
    std::int64_t insertBefore;
    bool removed;
    std::u16string after;
    std::int64_t insertAfter;
    bool asked = false;
  };
  const std::vector<Case> cases = {
      {"hyphenated code in front of the address", u"〒", u" ", u"〒123-4567 東京", 1234567, 12345, 10, true,
       u"東京", 0},
      {"full-width plain code", u"〒", u" ", u"〒１２３４５６７ 東京", 1234567, 12345, 9, true, u"東京", 0},
      {"3-digit old code", u"〒", u" ", u"東京 〒123 ", 1234567, 12300, 0, true, u"東京 ", 0},
      {"a 5-digit code that begins unlike the 7-digit one", u"〒", u" ", u"〒987-65 東京", 1234567, 98765, 8, true,
       u"東京", 0},
      {"its digits half narrow, half wide: no known form, so asked about", u"〒", u" ", u"〒98７-65 東京", 1234567,
       98765, 8, true, u"東京", 0, true},
      {"3-digit text of a 5-digit code is not a known form, but asked about", u"〒", u" ",
       u"東京 〒123 ", 1234567, 12345, 0, true, u"東京 ", 0, true},
      {"insertion point inside the deleted text moves to its start", u"〒", u" ", u"ab〒123-4567 東京", 1234567,
       12345, 5, true, u"ab東京", 2},
      {"no header: glued to a digit it stays", u"", u"", u"91234567 東京", 1234567, 12345, 9, false,
       u"91234567 東京", 9},
      {"no header: at the line start it goes", u"", u"", u"1234567 東京", 1234567, 12345, 8, true, u" 東京", 1},
      {"no header: after a boundary it goes", u"", u"", u"x,1234567", 1234567, 12345, 0, true, u"x,", 0},
      {"header without footer: nothing, no question", u"〒", u" ", u"〒12345東京", 1234567, 12345, 0, false,
       u"〒12345東京", 0},
      {"three letters that are not a number: no question", u"〒", u" ", u"〒abc 東京", 1234567, 12345, 0, false,
       u"〒abc 東京", 0},
      {"five letters: asked", u"〒", u" ", u"〒abcde 東京", 1234567, 12345, 8, true, u"東京", 1, true},
      {"empty footer: the marked text is empty", u"〒", u"", u"〒98765 東京", 1234567, 12345, 0, false,
       u"〒98765 東京", 0},
      {"a voiced katakana: the text as it stands goes, not its narrow length", u"〒", u" ", u"〒ガ123 東京",
       1234567, 12345, 0, true, u"東京", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = testing::DefaultSettings();
    s.targetHeader = c.header;
    s.targetFooter = c.footer;
    RichTextModel lineControl;
    lineControl.SetText(c.line);
    NoQuestions port;
    // RemoveExistingCode updates insertAt in place.
    std::int64_t insertAt = c.insertBefore;
    const bool removed = RemoveExistingCode(c.line, BoundarySet(s.boundaryChars), lineControl, insertAt,
                                            Entry(c.code7, c.code5), s, port.For(lineControl));
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(ToUtf8(lineControl.Text()), ToUtf8(c.after));
    EXPECT_EQ(insertAt, c.insertAfter);
    // At most one question is expected on any line.
    EXPECT_EQ(port.asked.size(), c.asked ? 1u : 0u);
  }
}

TEST(RemoveExistingCode, OnlyTheFirstOccurrenceOfAFormIsTried) {
  // The first 1234567 is glued to a letter; the second, on a boundary, is not searched for,
  // and the marked-text step finds no header.
  Settings s = testing::DefaultSettings();
  s.targetHeader.clear();
  s.targetFooter.clear();
  RichTextModel lineControl;
  const std::u16string line = u"a1234567 1234567";
  lineControl.SetText(line);
  NoQuestions port;
  // Any question is declined, so the line can only change through a form removed without asking.
  port.answer = false;
  std::int64_t insertAt = 0;
  EXPECT_FALSE(RemoveExistingCode(line, BoundarySet(s.boundaryChars), lineControl, insertAt,
                                  Entry(1234567, 12345), s, port.For(lineControl)));
  EXPECT_EQ(lineControl.Text(), line);
}

}  // namespace
}  // namespace kirimo
