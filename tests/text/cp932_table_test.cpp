#include "text/cp932_table.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace kirimo {
namespace {

// The table must write every character exactly as the converter does, and give way wherever
// the converter would substitute.
TEST(Cp932Table, EveryCharacterAsTheConverterWritesIt) {
  int written = 0;
  for (std::uint32_t c = 0; c < 0x10000; ++c) {
    const std::u16string text(1, static_cast<char16_t>(c));
    const Cp932Encoded slow = EncodeCp932(text);
    std::string fast = "x";
    const bool ok = AppendCp932(text, fast);
    if (slow.firstUnmappable >= 0 || (c >= 0xD800 && c <= 0xDFFF)) {
      EXPECT_FALSE(ok) << std::hex << c;
      EXPECT_EQ(fast, "x");
      continue;
    }
    ASSERT_TRUE(ok) << std::hex << c;
    EXPECT_EQ(fast, "x" + slow.bytes) << std::hex << c;
    ++written;
  }
  EXPECT_GT(written, 7000);  // the whole code page, not an empty table
}

TEST(Cp932Table, LinesAndTheirFallBack) {
  const struct {
    std::u16string text;
    bool whole;
  } cases[] = {
      {u"", true},
      {u"東京都千代田区千代田１－１ ﾊﾟﾚｽ\\~", true},
      {u"〒100-0001 髙橋様 ≒ ∵ ①", true},
      {u"¥100", false},          // best fit is not written
      {u"𠀋", false},            // beyond the basic plane
      {u"住所\xDC81", false},     // a byte kept from an unreadable file
  };
  for (const auto& c : cases) {
    std::string out = "head";
    EXPECT_EQ(AppendCp932(c.text, out), c.whole);
    EXPECT_EQ(out, c.whole ? "head" + ToCp932(c.text) : "head");
  }
}

}  // namespace
}  // namespace kirimo
