#pragma once
// The rich text control as the rest of the program sees it. Two implementations share this
// interface: the window control on QTextEdit, and a display-free model (plain text plus colour
// runs) that the conversion engine and the tests use.
//
// Positions are 0-based indexes into Text(), in which every line break is the two characters
// CR LF, so that SelStart() always points into Text() at the selected text. A position on the
// LF of a line break stands for the line's end (the CR). Text written in (SetText, SetSelText,
// SetSelRTF) may use CR LF, a lone CR or a lone LF: each becomes one line break.
//
// What a break is in the file is kept aside: a document read from a file with mixed line ends
// marks the breaks that are not of its main kind (the kind of its first break), so that they
// are written back as they came. A break without a mark (typed, pasted, or in a file with one
// kind) is of the main kind.

#include <cstdint>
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

// A styled fragment: what SelRTF reads and writes. Runs cover only coloured (non-black) text,
// sorted, non-overlapping.
struct RichFragment {
  std::u16string text;  // line breaks as CR LF
  std::vector<ColorRun> runs;
  // The breaks of text that are not of the main kind, sorted; relative to the fragment's text.
  std::vector<LineEndAt> lineEnds;
  bool operator==(const RichFragment&) const = default;
};

class RichText {
 public:
  virtual ~RichText() = default;

  virtual std::u16string Text() const = 0;
  virtual void SetText(std::u16string_view text) = 0;  // replaces everything, plain black
  virtual std::int64_t TextLength() const = 0;        // == Text().size(), without building it

  virtual std::int64_t SelStart() const = 0;
  virtual void SetSelStart(std::int64_t start) = 0;    // collapses the selection there
  virtual std::int64_t SelLength() const = 0;
  virtual void SetSelLength(std::int64_t length) = 0;
  virtual std::u16string SelText() const = 0;
  // Replaces the selection (or inserts at the caret); the caret ends behind the new text,
  // which is black.
  virtual void SetSelText(std::u16string_view text) = 0;
  virtual void SetSelColor(Rgb color) = 0;
  virtual RichFragment SelRTF() const = 0;
  // Replaces the selection with the fragment, colours kept; the caret ends behind it.
  virtual void SetSelRTF(const RichFragment& fragment) = 0;
  // The marked breaks of the selection (SelRTF().lineEnds without the text and colours).
  virtual std::vector<LineEndAt> SelLineEnds() const { return {}; }

  // First hit of `what` in [start, end), letter case ignored; the hit becomes the selection.
  // start < 0: from the caret, that is the end of the selection (a hit still selected is not
  // found again); end < 0: to the end of the text. -1 when nothing is found, and the
  // selection stays.
  virtual std::int64_t Find(std::u16string_view what, std::int64_t start = -1,
                            std::int64_t end = -1) = 0;

  // The edits between these two undo as one step, where the text keeps an undo history.
  virtual void BeginEditGroup() {}
  virtual void EndEditGroup() {}

  virtual void SetVisible(bool visible) { (void)visible; }
  virtual void Refresh() {}
};

}  // namespace kirimo
