// Lines of real lists through the conversion on Japan Post's full data: which field takes the
// code, what ends an address, and where the code goes when the address is written in parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_store.h"
#include "conversion/conversion_run.h"
#include "full_index_test.h"
#include "lookup/refine.h"
#include "recording_questions.h"

namespace kirimo {
namespace {

using FullConversion = test::FullIndexTest;
using testing::RecordingQuestions;

Settings Unconfirmed(bool refine, bool before = true) {
  Settings s = DefaultSettings(ProgramPaths{}, 0, 0);
  s.writeLog = false;
  s.confirmEach = false;
  s.refineLookup = refine;
  s.insertBeforeAddress = before;
  s.candidatesWithoutConfirm = CandidateRule::Skip;
  return s;
}

std::u16string Convert(const AddressIndex& index, std::u16string_view line, const Settings& settings,
                       RecordingQuestions* asked = nullptr) {
  CancellationToken cancel;
  RecordingQuestions questions(&cancel);
  questions.abortWhenUnscripted = false;
  RecordingQuestions& q = asked ? *asked : questions;
  return ConvertText(line, settings, index, q, cancel).text.text;
}

struct Line {
  const char16_t* in;
  const char16_t* before;  // the code in front of the address
  const char16_t* behind;  // the code behind it
};

// A name in front of the address that begins with a place: the address's field takes the
// code, whatever separates the two.
TEST_F(FullConversion, TheFieldWithTheWholeAddressTakesTheCode) {
  const Line lines[] = {
      // 砧 is a town of 世田谷区: the name reads as 世田谷区砧, yet no house number follows it.
      {u"世田谷区　砧総合支所,東京都世田谷区成城６丁目２－１", u"世田谷区　砧総合支所,〒157-0066 東京都世田谷区成城６丁目２－１",
       u"世田谷区　砧総合支所,東京都世田谷区成城６丁目２－１〒157-0066 "},
      // A municipality alone (its own code) is no address when one follows.
      {u"寝屋川市,大阪府寝屋川市本町１－１", u"寝屋川市,〒572-0832 大阪府寝屋川市本町１－１",
       u"寝屋川市,大阪府寝屋川市本町１－１〒572-0832 "},
      {u"札幌市中央区役所,北海道札幌市中央区南三条西１１丁目", u"札幌市中央区役所,〒060-0063 北海道札幌市中央区南三条西１１丁目",
       u"札幌市中央区役所,北海道札幌市中央区南三条西１１丁目〒060-0063 "},
      {u"\"世田谷区　砧総合支所\",\"東京都世田谷区成城６－２－１\"",
       u"\"世田谷区　砧総合支所\",\"〒157-0066 東京都世田谷区成城６－２－１\"",
       u"\"世田谷区　砧総合支所\",\"東京都世田谷区成城６－２－１〒157-0066 \""},
      // Separated by spaces only.
      {u"寝屋川市 大阪府寝屋川市本町１－１", u"寝屋川市 〒572-0832 大阪府寝屋川市本町１－１",
       u"寝屋川市 大阪府寝屋川市本町１－１〒572-0832 "},
      // A whole address first keeps the code; a later one is left alone.
      {u"東京都新宿区西新宿２－８－１,寝屋川市本町１－１", u"〒160-0023 東京都新宿区西新宿２－８－１,寝屋川市本町１－１",
       u"東京都新宿区西新宿２－８－１〒160-0023 ,寝屋川市本町１－１"},
      // A place name with nothing better after it still takes its code, as before.
      {u"世田谷区　砧総合支所,山田", u"〒157-0073 世田谷区　砧総合支所,山田", u"世田谷区　砧総合支所〒157-0073 ,山田"},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(ToUtf8(l.in));
    EXPECT_EQ(ToUtf8(Convert(*index_, l.in, Unconfirmed(true))), ToUtf8(l.before));
    EXPECT_EQ(ToUtf8(Convert(*index_, l.in, Unconfirmed(true, false))), ToUtf8(l.behind));
  }
}

// A tab, the full-width colon and Japanese punctuation end what comes before an address, whatever
// the boundary setting holds; an address written in parts gets its code in front of its first
// part or behind its house number.
TEST_F(FullConversion, SeparatorsAndAnAddressInParts) {
  const Line lines[] = {
      {u"山田　太郎\t東京都新宿区西新宿２－８－１", u"山田　太郎\t〒160-0023 東京都新宿区西新宿２－８－１",
       u"山田　太郎\t東京都新宿区西新宿２－８－１〒160-0023 "},
      {u"本社：大阪府大阪市北区梅田３－１－１", u"本社：〒530-0001 大阪府大阪市北区梅田３－１－１",
       u"本社：大阪府大阪市北区梅田３－１－１〒530-0001 "},
      {u"所在地「東京都千代田区丸の内１－９－１」", u"所在地「〒100-0005 東京都千代田区丸の内１－９－１」",
       u"所在地「東京都千代田区丸の内１－９－１〒100-0005 」"},
      {u"【本店】東京都千代田区丸の内１－９－１、東京駅前", u"【本店】〒100-0005 東京都千代田区丸の内１－９－１、東京駅前",
       u"【本店】東京都千代田区丸の内１－９－１〒100-0005 、東京駅前"},
      {u"静岡県 静岡市清水区 天神 2-14-15", u"〒424-0809 静岡県 静岡市清水区 天神 2-14-15",
       u"静岡県 静岡市清水区 天神 2-14-15〒424-0809 "},
      {u"静岡県　静岡市清水区　天神　２－１４－１５　山田様", u"〒424-0809 静岡県　静岡市清水区　天神　２－１４－１５　山田様",
       u"静岡県　静岡市清水区　天神　２－１４－１５〒424-0809 　山田様"},
      // A telephone number after the address is no house number of it.
      {u"東京都 新宿区 西新宿 2-8-1 03-1234-5678", u"〒160-0023 東京都 新宿区 西新宿 2-8-1 03-1234-5678",
       u"東京都 新宿区 西新宿 2-8-1〒160-0023  03-1234-5678"},
      // A name in front, separated by a space, is no part of the address.
      {u"山田 太郎 東京都 新宿区 西新宿 2-8-1", u"山田 太郎 〒160-0023 東京都 新宿区 西新宿 2-8-1",
       u"山田 太郎 東京都 新宿区 西新宿 2-8-1〒160-0023 "},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(ToUtf8(l.in));
    Settings settings = Unconfirmed(true);
    settings.boundaryChars = u"\"'(,)";
    EXPECT_EQ(ToUtf8(Convert(*index_, l.in, settings)), ToUtf8(l.before));
    settings.insertBeforeAddress = false;
    EXPECT_EQ(ToUtf8(Convert(*index_, l.in, settings)), ToUtf8(l.behind));
  }
}

// Switched off, the refinement leaves the conversion as the plain lookup and the setting's
// boundaries make it: a tab or a colon is no boundary, and a name's municipality takes the code.
TEST_F(FullConversion, WithoutTheRefinementTheBoundariesAreTheSettings) {
  Settings settings = Unconfirmed(false);
  settings.boundaryChars = u"\"'(,)";
  settings.candidatesWithoutConfirm = CandidateRule::First;
  for (const char16_t* line : {u"山田　太郎\t東京都新宿区西新宿２－８－１", u"本社：大阪府大阪市北区梅田３－１－１"})
    EXPECT_EQ(ToUtf8(Convert(*index_, line, settings)), ToUtf8(line));
  // The list of 寝屋川市's towns, answered with its first entry: the municipality's own code.
  EXPECT_EQ(ToUtf8(Convert(*index_, u"寝屋川市,大阪府寝屋川市本町１－１", settings)),
            ToUtf8(u"〒572-0000 寝屋川市,大阪府寝屋川市本町１－１"));
}

// A list cut at 200 entries is announced once, just before it is shown, and only then.
TEST_F(FullConversion, ACutListIsAnnouncedBeforeItIsShown) {
  const std::u16string line = u"東京都新宿区どこでもない所";
  Settings settings = Unconfirmed(true);
  settings.confirmEach = true;
  CancellationToken cancel;
  RecordingQuestions asked(&cancel);
  asked.abortWhenUnscripted = false;
  std::size_t shown = 0;
  std::size_t toldBefore = 99;
  asked.answer = [&](const std::vector<AddressEntry>& candidates, int) {
    shown = candidates.size();
    toldBefore = asked.told.size();
    return CandidateAnswer{};
  };
  ConvertText(line, settings, *index_, asked, cancel);
  EXPECT_EQ(shown, 200u);
  EXPECT_EQ(toldBefore, 1u);
  EXPECT_EQ(asked.told, std::vector<std::u16string>{std::u16string(kTooManyCandidates)});

  // Left alone by the rule of the run: nothing is shown, nothing said.
  RecordingQuestions quiet(&cancel);
  Convert(*index_, line, Unconfirmed(true), &quiet);
  EXPECT_TRUE(quiet.told.empty());
  EXPECT_EQ(quiet.choices, 0);
}

}  // namespace
}  // namespace kirimo
