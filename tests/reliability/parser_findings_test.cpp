// Inputs the fuzz targets found, kept as fixtures: each once crashed or misbehaved.

#include <gtest/gtest.h>

#include "dictionary/ken_all.h"
#include "reliability/reliability_support.h"

namespace kirimo::reliability {
namespace {

std::string Fixture(const char* name) {
  return ReadBytes(std::filesystem::path(KIRIMO_TEST_FIXTURES) / "reliability" / name);
}

// A remark ending in "丁目" whose number is longer than any chome number overflowed the number
// it was read into (undefined behaviour, and in practice a made-up chome entry). Such a remark
// is kept as the remark; a real chome list still gives its entries.
TEST(FuzzFindings, AChomeNumberLongerThanAnyChomeStaysARemark) {
  const KenAllResult result = ParseKenAll(Fixture("ken_all_long_chome_number.csv"));
  ASSERT_FALSE(result.error) << ToUtf8(result.error->message);
  struct Want {
    std::int32_t code7;
    std::u16string note;
    std::size_t entries;
  };
  const std::vector<Want> wants = {
      {1000005, u"９９９９９９９９９９９９９９９９９９９９９９丁目", 1},
      {1000006, u"１～９９９９９９９９９９９９９９９９９９９９９丁目", 1},
      {1000007, u"１、１８４４６７４４０７３７０９５５１６１７丁目", 1},
      {1000008, u"１～３丁目", 4},
  };
  for (const Want& w : wants) {
    std::vector<AddressEntry> of;
    for (const AddressEntry& e : result.entries)
      if (e.code7 == w.code7) of.push_back(e);
    ASSERT_EQ(of.size(), w.entries) << w.code7;
    EXPECT_EQ(ToUtf8(of.front().note), ToUtf8(w.note));
  }
}

}  // namespace
}  // namespace kirimo::reliability
