// Taking the text for a conversion and giving it back.

#include "conversion/conversion_start.h"

#include <gtest/gtest.h>

namespace kirimo {
namespace {

TEST(ConversionStart, WholeText) {
  AppState state;
  state.AbortRequested = true;
  state.TextBefore = u"x";
  StartWholeText(state, u"a\r\nb");
  EXPECT_EQ(state.SourceText, u"a\r\nb");
  EXPECT_TRUE(state.TextBefore.empty());
  EXPECT_TRUE(state.TextAfter.empty());
  EXPECT_FALSE(state.AbortRequested);
  EXPECT_EQ(TextBeforeConversion(state), u"a\r\nb");
}

TEST(ConversionStart, SelectionIsLocated) {
  struct Case {
    const char* name;
    std::u16string text, selected;
    std::int64_t selStart;
    std::u16string before, after;
  };
  const std::vector<Case> cases = {
      {"the whole document", u"abc", u"abc", 0, u"", u""},
      {"the selected one of several occurrences", u"ab ab ab", u"ab", 3, u"ab ", u" ab"},
      {"a start that does not point at it: the first occurrence", u"ab ab ab", u"ab", 4, u"", u" ab ab"},
      {"a start past the text: the first occurrence", u"xab", u"ab", 99, u"x", u""},
      {"far into a long document", std::u16string(70000, u'.') + u"ab", u"ab", 70000,
       std::u16string(70000, u'.'), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.AbortRequested = true;
    EXPECT_EQ(StartSelection(state, c.text, c.selected, c.selStart), SelectionStart::Started);
    EXPECT_EQ(state.TextBefore, c.before);
    EXPECT_EQ(state.SourceText, c.selected);
    EXPECT_EQ(state.TextAfter, c.after);
    EXPECT_FALSE(state.AbortRequested);
    EXPECT_EQ(TextBeforeConversion(state), c.text);
  }
}

TEST(ConversionStart, NothingSelectedOrNotFoundLeavesTheLastConversion) {
  AppState state;
  state.TextBefore = std::u16string(u"1");
  state.SourceText = std::u16string(u"2");
  state.TextAfter = std::u16string(u"3");
  EXPECT_EQ(StartSelection(state, u"abc", u"", 0), SelectionStart::NothingSelected);
  EXPECT_EQ(StartSelection(state, u"abc", u"zz", 0), SelectionStart::NotFound);
  EXPECT_EQ(TextBeforeConversion(state), u"123");
}

}  // namespace
}  // namespace kirimo
