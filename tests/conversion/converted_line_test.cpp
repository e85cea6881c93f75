/*
 * Drives a ConvertedLine and a RichTextModel through the same pseudo-random edits and compares
 * every view of the two after each edit, including what the line appends to a fragment that
 * already holds text.
 */
#include "conversion/converted_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "document/rich_text_model.h"

namespace kirimo {
namespace {

// The line a conversion edits must read, after any series of edits, exactly as the display-free
// model reads after the same edits: its text, its colours, its clipped ranges and where a
// replacement lands. The edits are drawn from a fixed sequence over texts with and without
// line breaks, with ranges that run off either end or end before they begin.
TEST(ConvertedLine, EditsReadAsTheModelReadsThem) {
  const std::u16string starts[] = {u"", u"井上 翔,埼玉県行田市斎条８－３－４,068-4273-6507", u"a\r\nb", u"x\ny\rz"};
  const std::u16string inserts[] = {u"", u"〒361-0023", u"１２３", u"\r\n", u"p\nq"};
  const Rgb colours[] = {kBlack, kBrightBlue, kBrightRed, kBrightMagenta};
  // The seed is set once outside every loop, so each start and series continues one fixed sequence
  // and a failure repeats run after run. draw(n) takes the state's bits from bit 8 up, modulo n.
  std::uint32_t seed = 12345;
  auto draw = [&](std::int64_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::int64_t>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (const std::u16string& start : starts) {
    for (int series = 0; series < 20; ++series) {
      ConvertedLine line;
      RichTextModel model;
      line.SetText(start);
      model.SetText(start);
      std::string log;
      for (int step = 0; step < 12; ++step) {
        const std::int64_t size = model.TextLength();
        // Each end lies in -2 to size + 1. For size 3, draw(7) - 2 gives -2 to 4, so ranges can
        // start before the text, pass its end or end before they begin.
        const TextRange range{draw(size + 4) - 2, draw(size + 4) - 2};
        log += "[" + std::to_string(range.from) + "," + std::to_string(range.to) + ") ";
        // Kind 3 inserts, 0 colours, and 1 and 2 replace.
        const std::int64_t kind = draw(4);
        if (kind == 3) {
          const std::u16string& text = inserts[draw(5)];
          const Rgb colour = colours[draw(4)];
          log += "insert " + std::to_string(text.size()) + " characters in " + std::to_string(colour) + "; ";
          // The model's insert is a replace of the empty range at range.from, then a colouring of
          // what it put; the line must return the same placed range.
          const TextRange put = model.Replace({range.from, range.from}, text);
          model.Colour(put, colour);
          EXPECT_EQ(line.Insert(range.from, text, colour), put);
        } else if (kind == 0) {
          const Rgb colour = colours[draw(4)];
          log += "colour " + std::to_string(colour) + "; ";
          line.Colour(range, colour);
          model.Colour(range, colour);
        } else {
          RichFragment fragment;
          fragment.text = inserts[draw(5)];
          if (!fragment.text.empty() && draw(2) == 0)
            fragment.runs.push_back({draw(2), draw(static_cast<std::int64_t>(fragment.text.size()) + 1), colours[draw(4)]});
          log += "replace by " + std::to_string(fragment.text.size()) + " characters" +
                 (fragment.runs.empty() ? "" : ", coloured from " + std::to_string(fragment.runs[0].start)) + "; ";
          EXPECT_EQ(line.Replace(range, fragment), model.Replace(range, fragment));
        }
        // Declared after the edit, so the trace holds the log through this step for the checks
        // below.
        SCOPED_TRACE(log);
        ASSERT_EQ(line.TextLength(), model.TextLength());
        EXPECT_EQ(line.Text(), model.Text());
        const TextRange whole{0, model.TextLength()};
        EXPECT_EQ(line.FragmentIn(whole), model.FragmentIn(whole));
        EXPECT_EQ(line.FragmentIn(range), model.FragmentIn(range));
        EXPECT_EQ(line.Clip(range), model.Clip(range));
        EXPECT_EQ(line.Model().FragmentIn(whole), model.FragmentIn(whole));
        RichFragment appended{u"前", {{0, 1, kBrightRed}}, {}};
        line.AppendTo(appended);
        RichFragment expected = model.FragmentIn(whole);
        // After the one red character every model run starts one later, so a run at 0 moves to 1.
        for (ColorRun& run : expected.runs) run.start += 1;
        expected.runs.insert(expected.runs.begin(), {0, 1, kBrightRed});
        EXPECT_EQ(appended.text, u"前" + expected.text);
        EXPECT_EQ(appended.runs, expected.runs);
      }
    }
  }
}

}  // namespace
}  // namespace kirimo
