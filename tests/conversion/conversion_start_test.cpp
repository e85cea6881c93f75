// Which part of the document a conversion takes.

#include "conversion/conversion_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kirimo {
namespace {

// A start that names an occurrence is kept, as 3 in "ab ab ab". Any other start falls back to the
// first occurrence, even 4 inside the second one or 99 past the end. The 70000 case needs offsets
// beyond 16 bits.
TEST(ConversionStart, SelectionIsLocated) {
  struct Case {
    const char* name;
    std::u16string text, selected;
    std::int64_t selStart;
    std::int64_t from;
  };
  const std::vector<Case> cases = {
      {"the whole document", u"abc", u"abc", 0, 0},
      {"the selected one of several occurrences", u"ab ab ab", u"ab", 3, 3},
      {"a start that does not point at it: the first occurrence", u"ab ab ab", u"ab", 4, 0},
      {"a start past the text: the first occurrence", u"xab", u"ab", 99, 1},
      {"far into a long document", std::u16string(70000, u'.') + u"ab", u"ab", 70000, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRange range;
    EXPECT_EQ(SelectionRange(c.text, c.selected, c.selStart, range), SelectionStart::Started);
    // The range ends one past the selection, e.g. 3 to 5 for "ab" at 3.
    EXPECT_EQ(range, (ConversionRange{c.from, c.from + static_cast<std::int64_t>(c.selected.size())}));
  }
}

TEST(ConversionStart, NothingSelectedOrNotFound) {
  // Seeded with {1, 2} so the last check shows that neither failure writes to the range.
  ConversionRange range{1, 2};
  EXPECT_EQ(SelectionRange(u"abc", u"", 0, range), SelectionStart::NothingSelected);
  EXPECT_EQ(SelectionRange(u"abc", u"zz", 0, range), SelectionStart::NotFound);
  EXPECT_EQ(range, (ConversionRange{1, 2}));
}

}  // namespace
}  // namespace kirimo
