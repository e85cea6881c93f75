/*
 * Tests drive FindFirst, FindNext, ReplaceFirst and ReplaceNext against a RichTextModel, with one
 * SearchState carrying the search text, the replacement, the mode and findPos from call to call.
 * Every message goes to a FakeMessages port that records it and answers from a script. Busy states
 * go to FakeProgress. Menu captions, enabled flags, repaints and the shown range go to
 * RecordingMenu. ReplaceNext is given the position to search from, and the tests pass the end of
 * the range last shown, so each call goes on behind the previous hit.
 */
#include "document/find_replace.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/rich_text_model.h"
#include "fake_ports.h"

namespace kirimo {
namespace {

// One message as the user saw it, compared as text and buttons together so a test can check the
// whole sequence asked.
struct Shown {
  std::u16string text;
  MsgButtons buttons;
  bool operator==(const Shown&) const = default;
};

// Keeps only the last caption and flag given for each item; its starting captions equal those
// ResetNextItems sets.
class RecordingMenu : public SearchMenu {
 public:
  std::u16string findCaption = u"次を検索";
  bool findEnabled = false;
  std::u16string replaceCaption = u"次を置換";
  bool replaceEnabled = false;
  int repaints = 0;
  void SetFindNext(std::u16string_view caption, bool enabled) override {
    findCaption = caption;
    findEnabled = enabled;
  }
  void SetReplaceNext(std::u16string_view caption, bool enabled) override {
    replaceCaption = caption;
    replaceEnabled = enabled;
  }
  void Repaint() override { ++repaints; }
  // What the window would show selected; where its caret stands.
  TextRange shown;
  void Show(TextRange range) override { shown = range; }
};

class FindReplaceTest : public ::testing::Test {
 protected:
  FindReplaceTest() { port.answerBy = testing::Decline; }  // the user declines what is not scripted
  void Load(std::u16string_view text) { doc.SetText(text); }

  RichTextModel doc;
  SearchState search;
  testing::FakeMessages port;
  testing::FakeProgress busy;
  RecordingMenu menu;

  // Projects the recorded messages onto Shown, dropping whatever else the port records about them.
  std::vector<Shown> ShownSoFar() const {
    std::vector<Shown> out;
    for (const auto& m : port.asked) out.push_back({m.text, m.buttons});
    return out;
  }
};

TEST_F(FindReplaceTest, FindAndFindNextWalkOverlappingHitsThenStartOver) {
  // Search ignores case and hits overlap: in "xAAa\r\naa" the hits are 1 ("AA"), 2 ("Aa") and 6,
  // past the CR LF at 4.
  Load(u"xAAa\r\naa");
  search.searchText = u"aa";
  FindFirst(doc, search, port, menu);
  EXPECT_EQ(search.findPos, 1);
  EXPECT_TRUE(menu.findEnabled);
  EXPECT_EQ(menu.findCaption, u"次を検索：aa");
  EXPECT_EQ(doc.TextIn(menu.shown), u"AA");

  std::vector<std::int64_t> hits;
  for (int i = 0; i < 5; ++i) {
    FindNext(doc, search, port, menu);
    hits.push_back(search.findPos);
  }
  EXPECT_EQ(hits, (std::vector<std::int64_t>{2, 6, -1, 1, 2}));  // after the end, the top again
  EXPECT_EQ(ShownSoFar(), (std::vector<Shown>{{u"検索が終了しました", MsgButtons::Ok}}));
  // One repaint for each of the five FindNext calls, the one that ends the search included.
  EXPECT_EQ(menu.repaints, 5);

  ResetNextItems(menu);
  EXPECT_FALSE(menu.findEnabled);
  EXPECT_EQ(menu.findCaption, u"次を検索");
  EXPECT_FALSE(menu.replaceEnabled);
  EXPECT_EQ(menu.replaceCaption, u"次を置換");
}

// A miss disables find next and reports the same message from both entry points without touching
// the text.
TEST_F(FindReplaceTest, MissesAreReported) {
  Load(u"abc");
  search.searchText = u"z";
  FindFirst(doc, search, port, menu);
  EXPECT_EQ(search.findPos, -1);
  EXPECT_FALSE(menu.findEnabled);
  ReplaceFirst(doc, search, port, busy, menu);
  EXPECT_EQ(ShownSoFar(), (std::vector<Shown>{{u"該当文字列が見つかりません", MsgButtons::Ok},
                                            {u"該当文字列が見つかりません", MsgButtons::Ok}}));
  EXPECT_EQ(doc.Text(), u"abc");
}

// Answers are used in order: Ok for ReplaceFirst's single prompt, then Cancel and Ok for the two
// ReplaceNext hits.
TEST_F(FindReplaceTest, SimpleModeAsksOnceThenReplaceNextGoesOn) {
  Load(u"a-b a-b\r\na-b");
  search.searchText = u"A-B";
  search.replaceText = u"a-b-a-b";
  search.replaceMode = ReplaceMode::Simple;
  port.answers = {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Ok};
  ReplaceFirst(doc, search, port, busy, menu);
  EXPECT_EQ(doc.Text(), u"a-b-a-b a-b\r\na-b");
  EXPECT_TRUE(menu.replaceEnabled);
  EXPECT_EQ(menu.replaceCaption, u"次を置換：A-B→a-b-a-b");
  EXPECT_EQ(ShownSoFar().back(), (Shown{u"置き換えますか：A-B→a-b-a-b", MsgButtons::OkCancel}));

  // Behind the caret: the inserted text is not searched again.
  EXPECT_EQ(menu.shown, (TextRange{7, 7}));
  // Searching from 7 skips the "a-b" inside the inserted "a-b-a-b" at 4; the next hit is at 8,
  // after the space.
  ReplaceNext(doc, search, menu.shown.to, port, menu);  // declined
  EXPECT_EQ(search.findPos, 8);
  EXPECT_EQ(menu.shown, (TextRange{8, 11}));  // the hit asked about is shown
  // From 11, the end of the declined hit, the CR LF at 11 and 12 is passed and the hit at 13 is
  // replaced.
  ReplaceNext(doc, search, menu.shown.to, port, menu);  // behind the declined hit
  EXPECT_EQ(search.findPos, 13);
  EXPECT_EQ(doc.Text(), u"a-b-a-b a-b\r\na-b-a-b");
  ReplaceNext(doc, search, menu.shown.to, port, menu);
  EXPECT_EQ(search.findPos, -1);
  EXPECT_EQ(ShownSoFar().back(), (Shown{u"置換が終了しました", MsgButtons::Ok}));
  // Only the first prompt carries the search and replacement; the prompts from ReplaceNext are
  // bare.
  EXPECT_EQ(ShownSoFar()[1], (Shown{u"置き換えますか", MsgButtons::OkCancel}));
}

TEST_F(FindReplaceTest, SimpleModeCancelStillEnablesReplaceNext) {
  Load(u"abc");
  search.searchText = u"b";
  search.replaceText = u"";
  search.replaceMode = ReplaceMode::Simple;
  port.answers = {MsgAnswer::Cancel};
  ReplaceFirst(doc, search, port, busy, menu);
  EXPECT_EQ(doc.Text(), u"abc");
  EXPECT_TRUE(menu.replaceEnabled);
}

// With replaceMode left as the state holds it, each of the four hits is asked about, and the
// second is declined. That makes four prompts plus one closing message.
TEST_F(FindReplaceTest, ContinuousModeAsksForEveryHit) {
  Load(u"ab ab\r\nab ab");
  search.searchText = u"ab";
  search.replaceText = u"X";
  port.answers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Yes};
  ReplaceFirst(doc, search, port, busy, menu);
  EXPECT_EQ(doc.Text(), u"X ab\r\nX X");
  EXPECT_EQ(port.asked.size(), 5u);
  EXPECT_EQ(ShownSoFar()[0], (Shown{u"置き換えますか：ab→X", MsgButtons::YesNoCancel}));
  EXPECT_EQ(ShownSoFar().back(), (Shown{u"置き換えが終了しました", MsgButtons::Ok}));
  EXPECT_FALSE(menu.replaceEnabled);
}

TEST_F(FindReplaceTest, ContinuousModeCancelEndsAtOnceKeepingWhatWasDone) {
  Load(u"ab ab ab");
  search.searchText = u"ab";
  search.replaceText = u"X";
  port.answers = {MsgAnswer::Yes, MsgAnswer::Cancel};
  ReplaceFirst(doc, search, port, busy, menu);
  EXPECT_EQ(doc.Text(), u"X ab ab");
  EXPECT_EQ(port.asked.size(), 2u);  // no closing message
  // Find next and replace next take over from the hit where the user stopped.
  EXPECT_TRUE(menu.findEnabled);
  EXPECT_EQ(menu.findCaption, u"次を検索：ab");
  EXPECT_TRUE(menu.replaceEnabled);
  EXPECT_EQ(menu.replaceCaption, u"次を置換：ab→X");
  port.answers = {MsgAnswer::Ok};
  ReplaceNext(doc, search, menu.shown.to, port, menu);  // behind the hit left selected, as after a declined one
  EXPECT_EQ(doc.Text(), u"X ab X");
}

// Batch mode asks nothing. Each search resumes behind the text just inserted, so a replacement
// containing the search text is never hit again and the loop ends. For example, "aaaa" with "aa"
// gives two hits, at 0 and 2.
TEST_F(FindReplaceTest, BatchModeReplacesEverythingAndEndsEvenWhenTheReplacementHoldsTheSearch) {
  struct Case {
    std::u16string text, search, replace, result;
    std::u16string said;  // the closing message's count
    std::int64_t caret;   // behind the last replacement
  };
  const Case cases[] = {
      {u"ab AB\r\naB", u"ab", u"xabx", u"xabx xabx\r\nxabx", u"3 件置換しました。", 15},
      {u"aaaa", u"aa", u"aaa", u"aaaaaa", u"2 件置換しました。", 6},
      {u"a b  c", u" ", u"", u"abc", u"3 件置換しました。", 2},  // an empty replacement deletes the hits
      {u"東京都東京都", u"東京都", u"東京都千代田区", u"東京都千代田区東京都千代田区", u"2 件置換しました。", 14},
  };
  for (const Case& c : cases) {
    Load(c.text);
    // The fixture is shared by all cases, so the recorded messages and busy states are cleared for
    // each.
    port.asked.clear();
    busy.busy.clear();
    search.searchText = c.search;
    search.replaceText = c.replace;
    search.replaceMode = ReplaceMode::Batch;
    ReplaceFirst(doc, search, port, busy, menu);
    EXPECT_EQ(doc.Text(), c.result);
    EXPECT_EQ(search.findPos, -1);
    EXPECT_EQ(ShownSoFar(), (std::vector<Shown>{{u"置き換えが終了しました\r\n" + c.said, MsgButtons::Ok}}));
    // Progress is switched on once before the batch and off once after it.
    EXPECT_EQ(busy.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(menu.shown, (TextRange{c.caret, c.caret}));
  }
}

}  // namespace
}  // namespace kirimo
