/*
 * Tests the seeded Random generator, the key byte taken from a code's low byte, and the encoding
 * of records. EncodeEntry scrambles a record and DecodeRecord restores it. A remark of the form
 * @written@rest gives the written address, while the stored address becomes the match key.
 */
#include <gtest/gtest.h>

#include <set>

#include "dictionary/dictionary.h"
#include "dictionary_fixture.h"

namespace kirimo {
namespace {

TEST(RandomTest, ReseedingRepeatsTheStreamWithinZeroToOne) {
  // b is drawn alongside a, so equal streams also show that the two generators share no state.
  Random a(-7), b(12345);
  std::vector<double> first;
  for (int i = 0; i < 1000; ++i) first.push_back(a.Next());
  a.Reseed(-7);
  for (int i = 0; i < 1000; ++i) {
    double r = a.Next();
    EXPECT_EQ(r, first[static_cast<std::size_t>(i)]);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    (void)b.Next();
  }
}

TEST(RandomTest, KeyBytesDifferAcrossTheLowByteOfTheCode) {
  // Every low byte of Code7 gets its own seed; a generator that ignored nearby seeds would give
  // one key byte for all of them.
  Random random;
  std::set<int> keys;
  for (int low = 0; low < 256; ++low) {
    int k = PrefKeyByte(1000000 + low, random);
    ASSERT_GE(k, 0);
    ASSERT_LE(k, 255);
    keys.insert(k);
    // 1000000 and 5000000 have the same low byte (0x40), and any carry from adding low affects
    // both alike, so the two codes always share a low byte.
    EXPECT_EQ(k, PrefKeyByte(5000000 + low, random));  // only the low byte counts
  }
  // At least 100 distinct key bytes from 256 seeds shows that nearby seeds do not collapse to one
  // value.
  EXPECT_GT(keys.size(), 100u);
}

// A throwaway entry is encoded only for its scrambled code fields. The stored address and remark
// are then set directly, so each case controls the raw text DecodeRecord sees.
StoredRecord Stored(std::u16string address, std::optional<std::u16string> note, std::int32_t code7 = 1000013) {
  Random random;
  StoredRecord r = EncodeEntry(test::Entry(code7, 13, u"x"), random);
  r.address = std::move(address);
  r.note = std::move(note);
  return r;
}

TEST(DecodeTest, RemarkShapes) {
  struct Case {
    std::u16string address;
    std::optional<std::u16string> note;
    std::u16string wantAddress, wantNote, wantKey;
  };
  // The cases cover spaces being trimmed, an @ that is not first staying in the remark, a null and
  // an empty remark both giving an empty one, and an unclosed @ giving an empty remark.
  const Case cases[] = {
      {u"かすみかせき", u"@霞が関@ビル", u"霞が関", u"ビル", u"かすみかせき"},
      {u"かすみかせき", u"@霞が関@", u"霞が関", u"", u"かすみかせき"},
      {u" かすみかせき ", u"  @霞が関@ビル  ", u"霞が関", u"ビル", u"かすみかせき"},
      {u"霞が関", u"次の@ビル", u"霞が関", u"次の@ビル", u"霞が関"},
      {u"霞が関", std::nullopt, u"霞が関", u"", u"霞が関"},
      {u"霞が関", u"", u"霞が関", u"", u"霞が関"},
      {u"かすみかせき", u"@霞が関", u"霞が関", u"", u"かすみかせき"},  // never written; no crash
  };
  Random random;
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.address) + " / " + ToUtf8(c.note.value_or(u"(null)")));
    AddressEntry e = DecodeRecord(Stored(c.address, c.note), random);
    EXPECT_EQ(e.address, c.wantAddress);
    EXPECT_EQ(e.note, c.wantNote);
    EXPECT_EQ(e.matchKey, c.wantKey);
  }
}

TEST(DecodeTest, CodesAndPrefecture) {
  Random random;
  // The codes sit on both sides of the 255/256 and 65535/65536 boundaries, which checks that only
  // the low 16 bits are scrambled.
  for (std::int32_t code7 : {1000000, 1000013, 60000, 9071801, 4010320, 255, 256, 65535, 65536}) {
    SCOPED_TRACE(code7);
    AddressEntry in = test::Entry(code7, 47, u"那覇市", {}, 12300);
    StoredRecord r = EncodeEntry(in, random);
    EXPECT_NE(r.code7, code7);                              // scrambled
    EXPECT_EQ(r.code7 & ~0xFFFF, code7 & ~0xFFFF);         // above bit 15 untouched
    AddressEntry out = DecodeRecord(r, random);
    EXPECT_EQ(out, in);
    EXPECT_EQ(out.IsAreaLevel(), code7 % 100 == 0);
    r.code5 = 0;  // a stored old code of 0 gives Code7 div 100
    // For example, 1000013 gives 10000.
    EXPECT_EQ(DecodeRecord(r, random).code5, code7 / 100);
  }
}

TEST(EncodeTest, FoldedKeysAndRemarksRoundTrip) {
  Random random;
  AddressEntry folded = test::Entry(1000013, 13, u"霞が関", u"次のビルを除く");
  folded.matchKey = u"かすみかせき";
  AddressEntry atNote = test::Entry(1000013, 13, u"霞が関", u"@で始まる");
  AddressEntry plain = test::Entry(1000013, 13, u"霞が関");
  for (const auto& e : {folded, atNote, plain}) {
    StoredRecord r = EncodeEntry(e, random);
    EXPECT_EQ(DecodeRecord(r, random), e);
  }
  // A record without a remark is stored with a null remark rather than an empty one.
  EXPECT_FALSE(EncodeEntry(plain, random).note.has_value());  // no remark: null
}

}  // namespace
}  // namespace kirimo
