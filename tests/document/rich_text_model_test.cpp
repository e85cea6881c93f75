#include "document/rich_text_model.h"

#include "rich_text_suite.h"

namespace kirimo::testing {
namespace {

struct ModelFactory {
  static std::unique_ptr<RichText> Make() { return std::make_unique<RichTextModel>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Model, RichTextSuite, ::testing::Types<ModelFactory>);

TEST(RichTextModel, EditsShiftTheColoursBehindThem) {
  RichTextModel doc;
  doc.SetText(u"abc\r\ndef");
  doc.SetSelStart(5);
  doc.SetSelLength(3);
  doc.SetSelColor(kBrightBlue);
  doc.SetSelStart(1);
  doc.SetSelLength(1);
  doc.SetSelText(u"XYZ\r\n");  // two characters and a line more before the coloured word
  EXPECT_EQ(doc.Text(), u"aXYZ\r\nc\r\ndef");
  EXPECT_EQ(doc.ColorAt(8), kBlack);
  EXPECT_EQ(doc.ColorAt(9), kBrightBlue);
  EXPECT_EQ(doc.ColorAt(11), kBrightBlue);
}

}  // namespace
}  // namespace kirimo::testing
