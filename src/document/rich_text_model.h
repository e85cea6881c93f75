#pragma once
// The display-free RichText: the text with CR LF line breaks and one colour per character.
// The conversion engine does its line work on it, the window's document control keeps its
// text in one, and the tests use it beside that control.

#include <vector>

#include "document/gap_buffer.h"
#include "document/line_index.h"
#include "document/rich_text.h"

namespace kirimo {

class RichTextModel : public RichText {
 public:
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  // SetText for a text the caller has no more use for (a file just read): taken over, not
  // copied. `lineEnds` marks its breaks that are not of the main kind.
  void TakeText(std::u16string&& text, const std::vector<LineEndAt>& lineEnds = {});
  std::int64_t TextLength() const override { return static_cast<std::int64_t>(text_.size()); }
  std::u16string TextIn(TextRange range) const override;
  RichFragment FragmentIn(TextRange range) const override;
  std::vector<LineEndAt> LineEndsIn(TextRange range) const override;
  using RichText::Replace;
  TextRange Replace(TextRange range, const RichFragment& fragment) override;
  // The whole text replaced is taken over rather than copied.
  TextRange Replace(TextRange range, RichFragment&& fragment) override;
  // Puts `fragment` in place of the whole text and answers the text it replaced, with its
  // colours and marked breaks; neither text is copied. Should memory run out on the way, the
  // text is left as it was.
  RichFragment ExchangeAll(RichFragment&& fragment);
  void Colour(TextRange range, Rgb colour) override;
  std::optional<TextRange> Find(std::u16string_view what, std::int64_t from, std::int64_t to = -1) override;

  // The range as edits and reads take it: clipped to the text, each end off the LF of a break.
  TextRange Clip(TextRange range) const;

  // Colour of one character of Text(); black outside the text.
  Rgb ColorAt(std::int64_t pos) const;

  // Lines, for a view that draws the text: a line runs from LineStart to LineEnd, the
  // position of its CR LF (or the end of the text).
  std::int64_t LineCount() const { return lines_.LineCount(); }
  std::int64_t LineStart(std::int64_t line) const { return lines_.LineStart(line, TextLength()); }
  std::int64_t LineEnd(std::int64_t line) const { return lines_.LineEnd(line, TextLength()); }
  std::int64_t LineOf(std::int64_t pos) const { return lines_.LineOf(pos, TextLength()); }
  // A stretch of the text and of its colours; the range is clipped to the text.
  std::u16string TextAt(std::int64_t pos, std::int64_t length) const;
  std::vector<Rgb> ColorsAt(std::int64_t pos, std::int64_t length) const;
  // The marked line breaks of a stretch, relative to `pos` (for saving, the whole text).
  std::vector<LineEndAt> LineEndsAt(std::int64_t pos, std::int64_t length) const;
  // Where a position that may stand on the LF of a line break is taken to be (its CR).
  std::int64_t SnapPosition(std::int64_t pos) const { return Snap(pos); }

 private:
  std::int64_t Snap(std::int64_t pos) const;
  // Replaces `range` (already clipped) with `text` (CR LF line ends, marked by `lineEnds`),
  // coloured by `colors` (indexes into palette_, one per character; all black when empty).
  TextRange Put(TextRange range, std::u16string_view text, const std::vector<std::uint8_t>& colors,
                const std::vector<LineEndAt>& lineEnds = {});
  char16_t At(std::int64_t pos) const { return text_[static_cast<std::size_t>(pos)]; }
  // The fragment's colours as palette indexes, one per character (a line break black);
  // empty when all of it is black.
  std::vector<std::uint8_t> ColorIndexes(std::u16string_view text, const std::vector<ColorRun>& runs);
  // The coloured runs of a clipped range, relative to its start.
  std::vector<ColorRun> RunsIn(TextRange range) const;
  // The whole text with its colours and marked breaks, moved out; the model is left empty.
  RichFragment TakeAll();

  GapBuffer<char16_t, std::u16string> text_;
  // One colour per character of text_, as an index into palette_ (0 is black): a byte a
  // character keeps a large list small.
  // Until something is coloured the buffer is empty and all text is black.
  std::uint8_t PaletteIndex(Rgb color);
  void Colorize();
  GapBuffer<std::uint8_t> colors_;
  bool colored_ = false;
  std::vector<Rgb> palette_{kBlack};
  LineIndex lines_;
};

}  // namespace kirimo
