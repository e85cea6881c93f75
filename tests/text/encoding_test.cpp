/*
 * Checks the conversions in text/text.h: code page 932 decoded and written back, the strict
 * encoder's report of the first character without a code, UTF-8 in both directions with malformed
 * sequences replaced, and paths carrying Japanese names. Each test walks a table of cases, with
 * SCOPED_TRACE naming the row so a failure points at it. Round trips feed one converter's output
 * to the other, so a single table checks both directions and any normalisation between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace kirimo {
namespace {

// One decoding row: a name for the trace, the input bytes, the UTF-16 text they must decode to,
// and the bytes that text encodes back to.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
  std::string writtenBack;  // what encoding the decoded text gives
};

// What ICU's windows-932 makes of real bytes. Most come back as they were; NEC and IBM
// duplicates of one character come back as the single form Windows itself writes.
TEST(Cp932, DecodesAndWritesBackRealBytes) {
  // A row whose bytes do not read decodes to U+FFFD, which code page 932 has no code for, so it is
  // written back as "?". A lead byte before a space takes only itself, and the space survives as
  // "? ".
  const DecodeCase cases[] = {
      {"backslash stays a backslash", "\x5C", u"\\", "\x5C"},
      {"tilde stays a tilde", "\x7E", u"~", "\x7E"},
      {"half-width katakana a", "\xB1", u"ｱ", "\xB1"},
      {"half-width semi-voiced mark", "\xDF", u"ﾟ", "\xDF"},
      {"kanji of level 1", "\x88\x9F", u"亜", "\x88\x9F"},
      {"wave dash is the full-width tilde", "\x81\x60", u"～", "\x81\x60"},
      {"full-width backslash", "\x81\x5F", u"＼", "\x81\x5F"},
      {"cent and pound signs", "\x81\x91\x81\x92", u"￠￡", "\x81\x91\x81\x92"},
      {"NEC row 13 circled one", "\x87\x40", u"①", "\x87\x40"},
      {"NEC duplicate of approx-equal goes to the JIS row", "\x87\x90", u"≒", "\x81\xE0"},
      {"NEC duplicate of because", "\x87\x9A", u"∵", "\x81\xE6"},
      {"IBM extension small roman one", "\xFA\x40", u"ⅰ", "\xFA\x40"},
      {"IBM duplicate of not sign", "\xFA\x54", u"￢", "\x81\xCA"},
      {"NEC-selected IBM kanji goes to the IBM row", "\xED\x40", u"纊", "\xFA\x5C"},
      {"last IBM kanji", "\xFC\x4B", u"黑", "\xFC\x4B"},
      {"user-defined area", "\xF0\x40", u"\uE000", "\xF0\x40"},
      {"unassigned single byte 0x80", "\x80", u"\uFFFD", "?"},
      {"unassigned single byte 0xA0", "\xA0", u"\uFFFD", "?"},
      {"lone lead byte at the end", "\x81", u"\uFFFD", "?"},
      {"lead byte before a space keeps the space", std::string("\x81\x20", 2), u"\uFFFD ", "? "},
      {"unassigned double byte", "\xFC\xFC", u"\uFFFD", "?"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string decoded = FromCp932(c.bytes);
    EXPECT_EQ(decoded, c.text);
    // Encodes the decoded text rather than the input, so duplicate forms must come back as the one
    // code Windows writes.
    EXPECT_EQ(ToCp932(decoded), c.writtenBack);
  }
}

// firstUnmappable counts UTF-16 units, not output bytes, and is -1 when every character has a
// code. The bytes are still written, with one "?" per unmappable character. For u"亜¥¥" it is 1: 亜
// takes two bytes but is one unit, and only the first ¥ is reported.
TEST(Cp932, StrictEncodingReportsFirstUnmappable) {
  const struct {
    std::u16string text;
    std::string bytes;
    std::ptrdiff_t first;
  } cases[] = {
      {u"", "", -1},
      {u"東京都 ABC", "\x93\x8C\x8B\x9E\x93\x73 ABC", -1},
      {u"ｶﾞ", "\xB6\xDE", -1},
      {u"∥", "\x81\x61", -1},
      {u"―", "\x81\x5C", -1},
      {u"－", "\x81\x7C", -1},
      // Yen sign, overline, wave dash and minus sign have no code of their own in code page
      // 932 and ICU takes no best-fit guess.
      {u"a¥b", "a?b", 1},
      {u"〜", "?", 0},
      {u"ab−", "ab?", 2},
      {u"한국", "??", 0},
      {u"x\U0001F600y", "x?y", 1},
      {u"x\xD800y", "x?y", 1},
      {u"亜¥¥", "\x88\x9F??", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const Cp932Encoded encoded = EncodeCp932(c.text);
    EXPECT_EQ(encoded.bytes, c.bytes);
    EXPECT_EQ(encoded.firstUnmappable, c.first);
  }
}

TEST(Cp932, LongTextRoundTrips) {
  std::u16string text;
  // Each line is 24 bytes in code page 932: six kanji at 2, four half-width kana at 1, six ASCII
  // characters for the cell, and CR LF. The 5000 lines come to 120,000 bytes, which ByteWidth must
  // match.
  for (int i = 0; i < 5000; ++i) text += u"北海道札幌市ｶﾀｶﾅ,\"123\"\r\n";
  EXPECT_EQ(FromCp932(ToCp932(text)), text);
  EXPECT_EQ(static_cast<int>(ToCp932(text).size()), ByteWidth(text));
}

TEST(Utf8, ConvertsBothWays) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"é", "\xC3\xA9"},
      {u"〒", "\xE3\x80\x92"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.text), c.bytes);
    EXPECT_EQ(FromUtf8(c.bytes), c.text);
    EXPECT_TRUE(IsValidUtf8(c.bytes));
  }
  // A lone low surrogate has no UTF-8 form, so it is written as the three bytes of U+FFFD.
  EXPECT_EQ(ToUtf8(u"a\xDC00"), "a\xEF\xBF\xBD");
}

// Every byte of a malformed sequence becomes its own U+FFFD, so an overlong three-byte form gives
// three, and a sequence cut off at the end gives one per byte present.
TEST(Utf8, RejectsInvalidSequences) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short at the end", "ab\xE3\x80", u"ab\uFFFD\uFFFD"},
      {"code page 932 bytes", "\x93\x8C", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsValidUtf8(c.bytes));
    EXPECT_EQ(FromUtf8(c.bytes), c.text);
  }
}

// ASCII is read eight bytes at a time and three-byte characters on their own path: every
// sequence, valid or not, reads the same wherever it falls against those words.
TEST(Utf8, ReadsAlikeAtEveryPlaceInALongText) {
  const struct {
    std::string bytes;
    std::u16string text;
    // Counts are per character: an invalid sequence adds one to invalid for each of its bytes.
    std::size_t valid, invalid;  // as CountUtf8 counts them (ASCII is neither)
  } cases[] = {
      {"\xE3\x80\x92", u"〒", 1, 0},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", u"東京", 2, 0},
      {"\xC3\xA9", u"é", 1, 0},
      {"\xF0\x9F\x98\x80", u"\U0001F600", 1, 0},
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 0, 3},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0, 3},
      {"\xE3\x80", u"\uFFFD\uFFFD", 0, 2},
      {"\x93\x8C", u"\uFFFD\uFFFD", 0, 2},
  };
  for (const auto& c : cases) {
    // Ten leading lengths place the sequence at every offset within an eight-byte word and across
    // its edge.
    for (std::size_t before = 0; before <= 9; ++before) {
      // Trailing lengths give nothing, a partial word, exactly one word and more than one word
      // after the sequence.
      for (std::size_t after : {0, 1, 8, 11}) {
        SCOPED_TRACE(testing::Message() << ToUtf8(c.text) << " after " << before << " bytes, before " << after);
        const std::string bytes = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        EXPECT_EQ(FromUtf8(bytes), std::u16string(before, u'a') + c.text + std::u16string(after, u'z'));
        const Utf8Counts counts = CountUtf8(bytes);
        EXPECT_EQ(counts.valid, c.valid);
        EXPECT_EQ(counts.invalid, c.invalid);
      }
    }
  }
}

TEST(Paths, KeepJapaneseNames) {
  const std::u16string name = u"/tmp/住所録 2024.csv";
  // The path's native string must equal the UTF-8 bytes of the name, so names pass through without
  // a local code page.
  EXPECT_EQ(ToPath(name).native(), ToUtf8(name));
  EXPECT_EQ(FromPath(ToPath(name)), name);
}

}  // namespace
}  // namespace kirimo
