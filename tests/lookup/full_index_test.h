#pragma once
// The fixture of the tests on the full dictionary.

#include <gtest/gtest.h>

#include "full_dictionary.h"

namespace kirimo::test {

// Tests on the full dictionary's address order; skipped, saying why, when there is none.
class FullIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FullDictionary& d = FullDictionary::Get();
    if (!d.error.empty()) GTEST_SKIP() << "skipped, no full dictionary: " << d.error;
    index_ = &d.index;
  }
  const AddressIndex* index_ = nullptr;
};

}  // namespace kirimo::test
