#pragma once
// The document as the engine sees it: text read and edited by ranges. Two implementations share
// this interface: the window's document control (RichTextBox, a view of its own over the
// display-free model) and that model itself (RichTextModel: the text with one colour per
// character), which the conversion engine and the tests use. Where the caret and the selection
// stand is the window's business; nothing here reads or moves them.
//
// Positions are 0-based indexes into Text(), in which every line break is the two characters
// CR LF. A position on the LF of a line break stands for the line's end (the CR): a range is
// clipped to the text and each of its ends taken back onto the CR. Text written in (SetText,
// Replace) may use CR LF, a lone CR or a lone LF: each becomes one line break.
//
// What a break is in the file is kept aside: a document read from a file with mixed line ends
// marks the breaks that are not of its main kind (the kind of its first break), so that they
// are written back as they came. A break without a mark (typed, pasted, or in a file with one
// kind) is of the main kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kirimo {

using Rgb = std::uint32_t;  // 0x00RRGGBB; 0 = black
inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kBrightBlue = 0x0000FF;     // palette 9
inline constexpr Rgb kBrightRed = 0xFF0000;      // palette 12
inline constexpr Rgb kBrightMagenta = 0xFF00FF;  // palette 13

enum class LineEnd { CrLf, Lf, Cr };

// A line break that is not of the document's main kind, by the position of its CR.
struct LineEndAt {
  std::int64_t at = 0;
  LineEnd end = LineEnd::CrLf;
  bool operator==(const LineEndAt&) const = default;
};

struct ColorRun {
  std::int64_t start = 0;   // relative to the fragment's text
  std::int64_t length = 0;
  Rgb color = kBlack;
  bool operator==(const ColorRun&) const = default;
};

// A styled fragment: what a range reads as and what replaces one. Runs cover only coloured
// (non-black) text, sorted, non-overlapping.
struct RichFragment {
  std::u16string text;  // line breaks as CR LF
  std::vector<ColorRun> runs;
  // The breaks of text that are not of the main kind, sorted; relative to the fragment's text.
  std::vector<LineEndAt> lineEnds;
  bool operator==(const RichFragment&) const = default;
};

// A stretch of the text, [from, to).
struct TextRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t Length() const { return to - from; }
  bool Empty() const { return to <= from; }
  bool operator==(const TextRange&) const = default;
};

class RichText {
 public:
  virtual ~RichText() = default;

  virtual std::u16string Text() const = 0;
  virtual void SetText(std::u16string_view text) = 0;  // replaces everything, plain black
  virtual std::int64_t TextLength() const = 0;        // == Text().size(), without building it

  // Reading by range.
  virtual std::u16string TextIn(TextRange range) const = 0;
  virtual RichFragment FragmentIn(TextRange range) const = 0;
  // The marked breaks of a range (FragmentIn(range).lineEnds without the text and colours).
  virtual std::vector<LineEndAt> LineEndsIn(TextRange range) const = 0;

  // Replaces the range with the fragment, colours kept; answers where the new text stands.
  virtual TextRange Replace(TextRange range, const RichFragment& fragment) = 0;
  // The same with a fragment the caller has no more use for (a conversion's whole result):
  // where the text can take it over rather than copy it, it does.
  virtual TextRange Replace(TextRange range, RichFragment&& fragment) {
    return Replace(range, static_cast<const RichFragment&>(fragment));
  }
  // The same with plain black text.
  TextRange Replace(TextRange range, std::u16string_view text) {
    RichFragment fragment;
    fragment.text.assign(text);
    return Replace(range, static_cast<const RichFragment&>(fragment));
  }
  virtual void Colour(TextRange range, Rgb colour) = 0;

  // First hit of `what` in [from, to), letter case ignored; to < 0: to the end of the text.
  // Nothing when there is none.
  virtual std::optional<TextRange> Find(std::u16string_view what, std::int64_t from, std::int64_t to = -1) = 0;

  // The edits between these two undo as one step, where the text keeps an undo history.
  virtual void BeginEditGroup() {}
  virtual void EndEditGroup() {}
};

}  // namespace kirimo
