#pragma once
// The line a conversion works on: its text and one colour per character, edited where a code
// goes in or an old one goes out. A line of a list holds no line break, and for such a line
// this is a plain string and its colours; the full display-free model (RichTextModel) is made
// from them only when somebody looks at the line (a question, the window showing it). A line
// with a line break in it is kept in that model from the start, so that breaks are treated as
// the model treats them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/rich_text.h"
#include "document/rich_text_model.h"

namespace kirimo {

class ConvertedLine : public RichText {
 public:
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  std::int64_t TextLength() const override;
  std::u16string TextIn(TextRange range) const override;
  RichFragment FragmentIn(TextRange range) const override;
  std::vector<LineEndAt> LineEndsIn(TextRange range) const override;
  using RichText::Replace;
  TextRange Replace(TextRange range, const RichFragment& fragment) override;
  void Colour(TextRange range, Rgb colour) override;
  std::optional<TextRange> Find(std::u16string_view what, std::int64_t from, std::int64_t to = -1) override;

  // Replace({at, at}, text) and Colour of what went in, in one step.
  TextRange Insert(std::int64_t at, std::u16string_view text, Rgb colour);
  // The range clipped as RichTextModel::Clip clips it.
  TextRange Clip(TextRange range) const;
  // The whole line with its colours appended to `out` (runs moved by what `out` held).
  void AppendTo(RichFragment& out) const;
  // The line as the display-free model, for whoever shows or asks about it.
  const RichTextModel& Model() const;

 private:
  void ToModel();

  bool plain_ = true;  // no line break: text_ and colours_ hold the line, model_ follows on demand
  std::u16string text_;
  std::vector<Rgb> colours_;  // one per character of text_ once coloured_
  bool coloured_ = false;     // false: all black, colours_ empty
  mutable RichTextModel model_;
  mutable bool modelCurrent_ = false;
};

}  // namespace kirimo
