// Which reading of a line is an address, and how far an address written in parts reaches.

#include "conversion/address_field.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace kirimo {
namespace {

AddressEntry Entry(std::int32_t code, std::u16string address, std::int16_t pref = 22) {
  AddressEntry e;
  e.code7 = code;
  e.code5 = code / 100;
  e.prefCode = pref;
  e.address = std::move(address);
  e.matchKey = e.address;
  return e;
}

LookupAnswer Answer(std::vector<AddressEntry> entries) {
  LookupAnswer a;
  a.entries = std::move(entries);
  if (a.Choice()) a.preselected = 0;
  return a;
}

TEST(AddressField, WhatFollowsTheTownDecidesWhetherItIsAnAddress) {
  const LookupAnswer town = Answer({Entry(4240809, u"静岡市清水区天神")});
  const LookupAnswer city = Answer({Entry(4240000, u"静岡市清水区"), Entry(4240809, u"静岡市清水区天神")});
  const std::u16string ends = u"\"'(,)\t：";
  struct Case {
    const char16_t* line;
    std::size_t length;  // of the address read from the line's start
    bool municipality;   // the answer is the municipality's list
    AddressReading reading;
  } cases[] = {
      {u"静岡市清水区天神２－１４－１５", 8, false, AddressReading::Address},
      {u"静岡市清水区天神", 8, false, AddressReading::Address},
      {u"静岡市清水区天神,山田", 8, false, AddressReading::Address},
      {u"静岡市清水区天神 2-14-15", 8, false, AddressReading::Address},
      {u"静岡市清水区天神字上野１", 8, false, AddressReading::Address},
      {u"静岡市清水区天神第２地割", 8, false, AddressReading::Address},
      {u"静岡市清水区天神無番地", 8, false, AddressReading::Address},
      // A town followed by a name: a branch, an office.
      {u"静岡市清水区天神支所,静岡市清水区天神１", 8, false, AddressReading::PlaceName},
      {u"静岡市清水区天神ビル５Ｆ", 8, false, AddressReading::PlaceAndNumber},
      // A telephone number or a date is no house number.
      {u"静岡市清水区天神 054-123-4567", 8, false, AddressReading::PlaceName},
      {u"静岡市清水区天神店 2024/05/01", 8, false, AddressReading::PlaceName},
      // The municipality alone, with or without a number in its field.
      {u"静岡市清水区役所,静岡市清水区天神１", 6, true, AddressReading::PlaceName},
      {u"静岡市清水区どこか１－２", 6, true, AddressReading::PlaceAndNumber},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingAt(c.line, 0, c.length, c.municipality ? city : town, ends), c.reading) << ToUtf8(c.line);
  }
  EXPECT_EQ(ReadingAt(u"静岡市清水区天神", 0, 8, LookupAnswer{}, ends), AddressReading::None);
}

TEST(AddressField, AnAddressInPartsReachesItsFirstPartAndItsHouseNumber) {
  const BoundarySet boundaries(u"\"'(,)");
  const AddressEntry tenjin = Entry(4240809, u"静岡市清水区天神");
  struct Case {
    const char16_t* line;
    std::size_t readAt;  // where the lookup read the address
    std::size_t start;   // where the whole address begins
  } starts[] = {
      {u"静岡県 静岡市清水区 天神 2-14-15", 4, 0},
      {u"静岡県　静岡市　清水区 天神", 8, 0},
      {u"山田 静岡県 静岡市清水区 天神", 7, 3},
      // Another prefecture, a name, or the same municipality's name as a field of its own.
      {u"愛知県 静岡市清水区天神", 4, 4},
      {u"山田太郎 静岡市清水区天神", 5, 5},
      {u"静岡市 静岡県静岡市清水区天神", 4, 4},
      {u"静岡県,静岡市清水区天神", 4, 4},
  };
  for (const Case& c : starts) {
    EXPECT_EQ(WholeAddressStart(c.line, 0, c.readAt, tenjin, boundaries), c.start) << ToUtf8(c.line);
  }
  struct End {
    const char16_t* line;
    std::size_t matched;  // where the address the lookup read ends
    std::size_t end;
  } ends[] = {
      {u"天神 2-14-15", 2, 10},
      {u"天神　２－１４－１５　山田様", 2, 10},
      {u"天神2-14-15 3F 山田様", 2, 12},
      {u"天神 2-14-15 054-123-4567", 2, 10},
      {u"天神 2-14-15 2024/05/01", 2, 10},
      {u"天神 山田様", 2, 2},
      {u"天神 2-14-15,3", 2, 10},
  };
  for (const End& e : ends) {
    EXPECT_EQ(WholeAddressEnd(e.line, e.matched, boundaries), e.end) << ToUtf8(e.line);
  }
}

TEST(AddressField, TheAddressEndsAreAddedOnlyWithTheRefinement) {
  EXPECT_EQ(RunBoundaryChars(u"\"'(,)", false), u"\"'(,)");
  EXPECT_EQ(RunBoundaryChars(u"\"'(,)", true), u"\"'(,)\t：、。「」『』【】");
  EXPECT_EQ(RunBoundaryChars(u"、\t", true), u"、\t：。「」『』【】");
}

}  // namespace
}  // namespace kirimo
