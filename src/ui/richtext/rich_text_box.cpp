// The document control: the text, its selection and the program's edits.
#include "ui/richtext/rich_text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_shared.h"

namespace kirimo {

using namespace rich_text_detail;


// ---------------------------------------------------------------------------------------------
// RichTextBox: the text and the selection.

RichTextBox::RichTextBox(QWidget* parent) : QWidget(parent), editor_(new RichTextEditor(this)) {
  // The editor fills the whole box with no margin of its own, so the box's size is the editor's
  // size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  // Focus given to the box is handed on to the editor, so callers can focus the box itself and
  // typing still reaches the editing surface.
  setFocusProxy(editor_);
  editor_->setFont(GothicFont(9));
}

RichTextBox::~RichTextBox() = default;

// Sets both ends only; it neither repaints nor tells the input method, so callers follow it with
// editor_->SelectionChanged() or a viewport update of their own.
void RichTextBox::Select(std::int64_t anchor, std::int64_t caret) {
  anchor_ = model_.SnapPosition(anchor);
  caret_ = model_.SnapPosition(caret);
}

std::u16string RichTextBox::Text() const { return model_.Text(); }

void RichTextBox::SetText(std::u16string_view text) {
  model_.SetText(text);
  // The widest line is measured from the caller's text, so the editor can size its horizontal
  // scrolling without scanning the stored text again.
  TextTaken(WidestLineCells(text));
}

void RichTextBox::TakeText(std::u16string&& text, const std::vector<LineEndAt>& lineEnds) {
  // Measured before the move: once the text is handed to the model, `text` may no longer hold it.
  const std::int64_t widest = WidestLineCells(text);
  model_.TakeText(std::move(text), lineEnds);
  TextTaken(widest);
}

// A new text starts with the caret at 0, nothing selected and an empty undo history, since earlier
// undo steps would refer to positions in the old text. A composition still open in the input
// method is dropped and the input method reset, so it cannot be committed into the new text.
void RichTextBox::TextTaken(std::int64_t widestCells) {
  anchor_ = caret_ = 0;
  history_.Clear();
  if (!editor_->preedit_.isEmpty()) {
    editor_->preedit_.clear();
    QGuiApplication::inputMethod()->reset();
  }
  editor_->widestCells_ = widestCells;
  editor_->TextReset();
}

std::int64_t RichTextBox::TextLength() const { return model_.TextLength(); }

std::int64_t RichTextBox::SelStart() const { return std::min(anchor_, caret_); }

// The absolute distance between the two ends, since the anchor may lie after the caret.
std::int64_t RichTextBox::SelLength() const { return std::max(anchor_, caret_) - std::min(anchor_, caret_); }

void RichTextBox::SetSelection(TextRange range) {
  range = model_.Clip(range);
  Select(range.from, range.to);
  editor_->SelectionChanged();
}

void RichTextBox::SetSelLength(std::int64_t length) {
  // For example, with a text of 10 characters, SelStart 4 and the largest int64 as length, the
  // clamp gives 6 and the selection becomes {4, 10}; a negative length selects nothing.
  const std::int64_t start = SelStart();
  // Clamped before the sum: a caller may pass the largest length for "to the end".
  SetSelection({start, start + std::clamp<std::int64_t>(length, 0, TextLength() - start)});
}

std::u16string RichTextBox::TextIn(TextRange range) const { return model_.TextIn(range); }

RichFragment RichTextBox::FragmentIn(TextRange range) const { return model_.FragmentIn(range); }

std::vector<LineEndAt> RichTextBox::LineEndsIn(TextRange range) const { return model_.LineEndsIn(range); }

// Every change of the text goes through here, so that the editor's undo stays in step with it.
EditHistory::Change RichTextBox::ReplaceRange(std::int64_t from, std::int64_t to, const RichFragment& fragment,
                                              std::int64_t caretBefore, bool typing) {
  // The history is handed the model and returns the Change, whose [from, to) holds the new text;
  // that range is what the editor redraws.
  const EditHistory::Change change = history_.Replace(model_, from, to, fragment, caretBefore, typing);
  TextChanged(change);
  return change;
}

EditHistory::Change RichTextBox::ReplaceRange(std::int64_t from, std::int64_t to, RichFragment&& fragment,
                                              std::int64_t caretBefore, bool typing) {
  const EditHistory::Change change = history_.Replace(model_, from, to, std::move(fragment), caretBefore, typing);
  TextChanged(change);
  return change;
}

void RichTextBox::TextChanged(const EditHistory::Change& change) {
  // The end is clipped to the current text length before the editor is told, so the editor never
  // gets a range past the end of the text.
  editor_->TextReplaced(change.from, std::min(change.to, model_.TextLength()));
}

// The program's own edits: recorded for undo like the user's, so that an undo after them finds
// the text where it left it, with the caret at the start of what was replaced.
TextRange RichTextBox::Replace(TextRange range, const RichFragment& fragment) {
  // Both ends go to change.to, so nothing stays selected; the returned range runs from the start
  // of the replaced range to the end of the text put in.
  range = model_.Clip(range);
  const EditHistory::Change change = ReplaceRange(range.from, range.to, fragment, range.from, false);
  Select(change.to, change.to);
  editor_->SelectionChanged();
  return {range.from, change.to};
}

TextRange RichTextBox::Replace(TextRange range, RichFragment&& fragment) {
  range = model_.Clip(range);
  const EditHistory::Change change = ReplaceRange(range.from, range.to, std::move(fragment), range.from, false);
  Select(change.to, change.to);
  editor_->SelectionChanged();
  return {range.from, change.to};
}

// Colouring bypasses the history: it is no undo step, leaves the selection alone and only needs a
// repaint.
void RichTextBox::Colour(TextRange range, Rgb colour) {
  model_.Colour(range, colour);
  editor_->viewport()->update();
}

// The model searches; the selection is not moved to what is found.
std::optional<TextRange> RichTextBox::Find(std::u16string_view what, std::int64_t from, std::int64_t to) {
  return model_.Find(what, from, to);
}

void RichTextBox::SetVisible(bool visible) { setVisible(visible); }

void RichTextBox::Refresh() {
  editor_->RevealCaret();
  // repaint() draws at once rather than waiting for the event loop, as update() would.
  editor_->viewport()->repaint();
}

}  // namespace kirimo
