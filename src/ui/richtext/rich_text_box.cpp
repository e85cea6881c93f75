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

#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_shared.h"

namespace kirimo {

using namespace rich_text_detail;


// ---------------------------------------------------------------------------------------------
// RichTextBox: the text and the selection.

RichTextBox::RichTextBox(QWidget* parent) : QWidget(parent), editor_(new RichTextEditor(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  setFocusProxy(editor_);
  editor_->setFont(GothicFont(9));
}

RichTextBox::~RichTextBox() = default;

void RichTextBox::SyncSelection() const {
  model_.SetSelStart(std::min(anchor_, caret_));
  model_.SetSelLength(std::max(anchor_, caret_) - std::min(anchor_, caret_));
}

void RichTextBox::TakeSelection() {
  anchor_ = model_.SelStart();
  caret_ = anchor_ + model_.SelLength();
}

void RichTextBox::Select(std::int64_t anchor, std::int64_t caret) {
  anchor_ = model_.SnapPosition(anchor);
  caret_ = model_.SnapPosition(caret);
}

std::u16string RichTextBox::Text() const { return model_.Text(); }

void RichTextBox::SetText(std::u16string_view text) {
  model_.SetText(text);
  TextTaken(WidestLineCells(text));
}

void RichTextBox::TakeText(std::u16string&& text, const std::vector<LineEndAt>& lineEnds) {
  const std::int64_t widest = WidestLineCells(text);
  model_.TakeText(std::move(text), lineEnds);
  TextTaken(widest);
}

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

std::int64_t RichTextBox::SelLength() const { return std::max(anchor_, caret_) - std::min(anchor_, caret_); }

void RichTextBox::SetSelStart(std::int64_t start) {
  Select(start, start);
  editor_->SelectionChanged();
}

void RichTextBox::SetSelLength(std::int64_t length) {
  SyncSelection();
  model_.SetSelLength(length);
  TakeSelection();
  editor_->SelectionChanged();
}

std::u16string RichTextBox::SelText() const {
  SyncSelection();
  return model_.SelText();
}

// Every change of the text goes through here, so that the editor's undo stays in step with it.
void RichTextBox::ReplaceRange(std::int64_t from, std::int64_t to, const RichFragment& fragment, bool typing) {
  // An undo puts the caret back where the replaced selection began (the start of a converted
  // part, not its far end), or where the caret stood when nothing was selected.
  const std::int64_t caretBefore = anchor_ != caret_ ? std::min(anchor_, caret_) : caret_;
  TextChanged(history_.Replace(model_, from, to, fragment, caretBefore, typing));
}

void RichTextBox::TextChanged(const EditHistory::Change& change) {
  editor_->TextReplaced(change.from, std::min(change.to, model_.TextLength()));
}

void RichTextBox::ProgramChanged() {
  TakeSelection();
  editor_->SelectionChanged();
}

void RichTextBox::SetSelText(std::u16string_view text) {
  RichFragment fragment;
  fragment.text.assign(text);
  SetSelRTF(fragment);
}

void RichTextBox::SetSelColor(Rgb color) {
  SyncSelection();
  model_.SetSelColor(color);
  editor_->viewport()->update();
}

RichFragment RichTextBox::SelRTF() const {
  SyncSelection();
  return model_.SelRTF();
}

std::vector<LineEndAt> RichTextBox::SelLineEnds() const {
  SyncSelection();
  return model_.SelLineEnds();
}

// The program's own edits: recorded for undo like the user's, so that an undo after them finds
// the text where it left it.
void RichTextBox::SetSelRTF(const RichFragment& fragment) {
  SyncSelection();
  const std::int64_t from = model_.SelStart();
  ReplaceRange(from, from + model_.SelLength(), fragment, false);
  ProgramChanged();
}

std::int64_t RichTextBox::Find(std::u16string_view what, std::int64_t start, std::int64_t end) {
  SyncSelection();
  const std::int64_t hit = model_.Find(what, start, end);
  if (hit >= 0) {
    TakeSelection();
    editor_->SelectionChanged();
  }
  return hit;
}

void RichTextBox::SetVisible(bool visible) { setVisible(visible); }

void RichTextBox::Refresh() {
  editor_->RevealCaret();
  editor_->viewport()->repaint();
}

}  // namespace kirimo
