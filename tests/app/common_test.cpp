/*
 * Checks shared helpers against tables of inputs and expected results: a sound cue gated by a
 * setting, a release string turned into a two-decimal version, path splitting, padding and cutting
 * to a byte width, and centring a rectangle in twips. The table tests trace each case, so a
 * failure names its row.
 */
#include "app/common.h"

#include <gtest/gtest.h>

#include "fake_ports.h"
#include "text/text.h"

namespace kirimo {
namespace {

// With the setting off, nothing reaches the port.
TEST(PlaySoundCue, PlaysOnlyWhenSoundIsOn) {
  for (bool value : {false, true}) {
    Settings settings;
    settings.soundEnabled = value;
    testing::FakeSounds port;
    PlaySoundCue(settings, port, u"DROP.WAV");
    if (value) {
      EXPECT_EQ(port.played, std::vector<std::u16string>{u"DROP.WAV"});
    } else {
      EXPECT_TRUE(port.played.empty()) << value;
    }
  }
}

// Only the first two numbers count, and the minor one is printed with two digits: "6.1.0-18-amd64"
// gives 6.01, a missing minor gives .00, and text without a leading number gives 0.00.
TEST(OsVersion, FormatsMajorAndMinorWithTwoDecimals) {
  const struct {
    const char* release;
    std::u16string version;
  } cases[] = {
      {"6.1.0-18-amd64", u"6.01"}, {"6.18.44-fc-v1607", u"6.18"}, {"3.10.0", u"3.10"},
      {"4.0", u"4.00"},            {"5", u"5.00"},                {"", u"0.00"},
      {"x.y", u"0.00"},            {"3.51", u"3.51"},
  };
  for (const auto& c : cases) EXPECT_EQ(OsVersionFromRelease(c.release), c.version) << c.release;
}

TEST(PathParts, SplitAtTheLastSeparator) {
  const struct {
    std::u16string path;
    std::u16string directory;
    std::u16string fileName;
    std::u16string baseName;
  } cases[] = {
      {u"/data/LIST.TXT", u"/data/", u"LIST.TXT", u"LIST"},
      {u"/data/A.B.CSV", u"/data/", u"A.B.CSV", u"A"},
      {u"/data/README", u"/data/", u"README", u"README"},
      {u"", u"", u"", u""},
      {u"/", u"/", u"", u""},
      {u"LIST.TXT", u"", u"LIST.TXT", u"LIST"},
      {u"  /home/住所 録/名簿.csv  ", u"/home/住所 録/", u"名簿.csv", u"名簿"},
      {u"　/a/b.txt　", u"/a/", u"b.txt", u"b"},
      {u"/a/b/", u"/a/b/", u"", u""},
      {u"/a/.hidden", u"/a/", u".hidden", u""},
      {u"/a.d/file", u"/a.d/", u"file", u"file"},
      {u"C:\\DATA\\LIST.TXT", u"", u"C:\\DATA\\LIST.TXT", u"C:\\DATA\\LIST"},
  };
  // Surrounding spaces, the ideographic one too, are trimmed first. Only '/' separates, so a
  // backslash path is all file name, and the base name ends at the first dot: "A.B.CSV" gives "A",
  // ".hidden" gives nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(FileNamePart(c.path), c.fileName);
    EXPECT_EQ(BaseName(c.path), c.baseName);
  }
}

// A full-width character counts two bytes and a half-width one counts one, so 東京 (4 bytes) padded
// to 5 gets one space.
TEST(Padding, PadsShortTextsToTheExactByteWidth) {
  const struct {
    std::u16string text;
    std::int16_t width;
    std::u16string left;
    std::u16string right;
  } cases[] = {
      {u"12", 5, u"   12", u"12   "},
      {u"", 3, u"   ", u"   "},
      {u"東京", 5, u" 東京", u"東京 "},
      {u"ｶﾅ", 4, u"  ｶﾅ", u"ｶﾅ  "},
      {u"12345", 5, u"12345", u"12345"},
      {u"東京都", 6, u"東京都", u"東京都"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(PadLeftBytes(c.text, c.width), c.left);
    EXPECT_EQ(PadRightBytes(c.text, c.width), c.right);
  }
  const std::u16string tenWide = u"北海道札幌市中央区北";
  EXPECT_EQ(PadRightBytes(tenWide, 30), tenWide + u"          ");
  EXPECT_EQ(ByteWidth(PadRightBytes(tenWide, 30)), 30);
}

// Text up to twice the width stays whole. Longer text is cut to twice the width, PadLeftBytes
// keeping the start and PadRightBytes the end, and a double-byte character that would straddle the
// limit is dropped: "a東京都b" at width 2 keeps 3 of its 4 allowed bytes.
TEST(Padding, CutsOnlyBeyondTwiceTheWidthAndNeverHalfACharacter) {
  const struct {
    const char* name;
    std::u16string text;
    std::int16_t width;
    std::u16string left;
    std::u16string right;
  } cases[] = {
      {"between width and twice: whole", u"1234567", 5, u"1234567", u"1234567"},
      {"exactly twice: whole", u"1234567890", 5, u"1234567890", u"1234567890"},
      {"longer: cut", u"123456789012", 5, u"1234567890", u"3456789012"},
      {"double-byte fits evenly", u"東京都千代田区", 3, u"東京都", u"代田区"},
      {"a double-byte character is not split", u"a東京都b", 2, u"a東", u"都b"},
      {"width zero keeps nothing", u"abc", 0, u"", u""},
      {"negative width keeps nothing", u"abc", -4, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PadLeftBytes(c.text, c.width), c.left);
    EXPECT_EQ(PadRightBytes(c.text, c.width), c.right);
  }
}

// No rounding: (15360 - 1001) / 2 = 7179.5, and over the main window 1000 + (8000 - 3001) / 2 =
// 3499.5; width and height stay the dialog's own.
TEST(Placement, CentresWithoutRounding) {
  EXPECT_EQ(CenterOnScreen({0, 0, 1001, 500}, 15360, 11520), (TwipsRect{7179.5, 5510, 1001, 500}));
  // A window larger than the screen ends partly off it, at negative coordinates.
  EXPECT_EQ(CenterOnScreen({5, 5, 2000, 1000}, 1000, 800), (TwipsRect{-500, -100, 2000, 1000}));
  EXPECT_EQ(CenterOverMain({1000, 2000, 8000, 6000}, {0, 0, 3001, 2000}),
            (TwipsRect{3499.5, 4000, 3001, 2000}));
  // Not clamped: a main window near the screen edge puts the dialog off screen.
  EXPECT_EQ(CenterOverMain({-3000, -1000, 2000, 1000}, {0, 0, 4000, 3000}),
            (TwipsRect{-4000, -2000, 4000, 3000}));
}

}  // namespace
}  // namespace kirimo
