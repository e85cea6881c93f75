// The document control's input: the user's edits, keys, mouse, clipboard and input methods.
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

void RichTextEditor::keyReleaseEvent(QKeyEvent* event) {
  // The selection a key made is published when the key is let go, as mouse release does after a
  // drag.
  PublishSelection();
  QAbstractScrollArea::keyReleaseEvent(event);
}

// ---- edits ----

void RichTextEditor::UserReplace(std::int64_t from, std::int64_t to, std::u16string_view text, bool typing) {
  // Read-only mode stops every user edit here. An empty range replaced by empty text is no change,
  // so it makes no undo step and raises no UserEdited.
  if (readOnly_) return;
  RichTextBox& box = *owner_;
  if (from == to && text.empty()) return;
  RichFragment fragment;
  fragment.text.assign(text);
  // Characters typed one after another undo together. An undo puts the caret back where the
  // replaced selection began, or where the caret stood when nothing was selected.
  const std::int64_t caretBefore = box.anchor_ != box.caret_ ? std::min(box.anchor_, box.caret_) : box.caret_;
  // `typing` tells the history whether this edit is a typed character; the caret then goes behind
  // the new text, collapsing any selection.
  const EditHistory::Change change = box.ReplaceRange(from, to, fragment, caretBefore, typing);
  MoveCaret(change.to, false);
  // Emitted only after the caret has moved, so listeners see the text and the caret as they end
  // up.
  emit box.UserEdited();
}

// With nothing selected this is an empty range with empty text, which UserReplace returns from
// without doing anything.
void RichTextEditor::DeleteSelection() { UserReplace(owner_->SelStart(), owner_->SelStart() + owner_->SelLength(), u"", false); }

void RichTextEditor::Copy() {
  if (owner_->SelLength() == 0) return;
  // The selected text passes through ForClipboard before it reaches the clipboard; with nothing
  // selected the clipboard is left as it was.
  QApplication::clipboard()->setText(ForClipboard(owner_->SelText()));
}

void RichTextEditor::Cut() {
  // Copy runs before the delete so the text is on the clipboard before it leaves the document; in
  // read-only mode Cut copies nothing either.
  if (readOnly_ || owner_->SelLength() == 0) return;
  Copy();
  DeleteSelection();
}

void RichTextEditor::Paste() {
  if (readOnly_) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  // Only plain text is taken; it replaces the selection or is inserted at the caret, and is passed
  // as not typed, so it does not join a run of typed characters.
  const QString text = mime->text();
  UserReplace(owner_->SelStart(), owner_->SelStart() + owner_->SelLength(), View(text), false);
}

void RichTextEditor::Undo() {
  if (readOnly_) return;
  // The history is handed the model and returns an empty optional when there is nothing to undo,
  // in which case nothing moves and no UserEdited is raised.
  if (const auto change = owner_->history_.Undo(owner_->model_)) Reverted(*change);
}

void RichTextEditor::Redo() {
  if (readOnly_) return;
  if (const auto change = owner_->history_.Redo(owner_->model_)) Reverted(*change);
}

// An undo leaves the caret where it stood before the step, a redo behind the text it puts back.
void RichTextEditor::Reverted(const EditHistory::Change& change) {
  RichTextBox& box = *owner_;
  box.TextChanged(change);
  // The caret stored with the step is clamped to the current text length before the caret is moved
  // there.
  MoveCaret(std::min(change.caret, box.model_.TextLength()), false);
  emit box.UserEdited();
}

// ---- events ----

namespace {

bool IsEditingShortcut(QKeyEvent* event) {
  // The standard editing keys that keyPressEvent handles itself, matched against the platform's
  // bindings; the array is built once.
  static const QKeySequence::StandardKey keys[] = {
      QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
      QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::Delete,
      QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
      QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord,
      QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine, QKeySequence::MoveToPreviousLine,
      QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage, QKeySequence::MoveToStartOfLine,
      QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
      QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
      QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
      QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage, QKeySequence::SelectStartOfLine,
      QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument};
  for (const auto key : keys)
    if (event->matches(key)) return true;
  return false;
}

}  // namespace

bool RichTextEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The editing keys belong to the editor while it has the focus, as in any text field.
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting ShortcutOverride makes Qt deliver the key to the editor as a key press rather than
    // to a window shortcut. Ctrl+Y is added because keyPressEvent treats it as redo whatever the
    // platform binds.
    if (IsEditingShortcut(key) || (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// Whether a key brings text to insert: printable characters, a character outside the basic
// plane, format and private-use characters, and Tab. Ctrl with a letter is a command, but
// Ctrl+Alt is how some keyboards reach AltGr characters.
bool RichTextEditor::IsTypedText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  // Keypad and group-switch modifiers do not change whether a key types. For example, Ctrl+C (text
  // "\x03") is refused by the Ctrl test, Enter's "\r" by the control range, while Tab is accepted.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  const QChar c = text.at(0);
  if (c == QLatin1Char('\t')) return true;
  // A surrogate pair is accepted before the printable test, which looks only at its first unit.
  if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) return true;
  if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return c.isPrint() || c.category() == QChar::Other_Format || c.category() == QChar::Other_PrivateUse;
}

// Tab is a character of the document (a tab-separated list), not a move to the next control.
bool RichTextEditor::focusNextPrevChild(bool next) {
  // Returning false keeps the focus, so Tab reaches keyPressEvent and is typed as a character; in
  // read-only mode Tab moves the focus as usual.
  if (!readOnly_) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void RichTextEditor::keyPressEvent(QKeyEvent* event) {
  RichTextBox& box = *owner_;
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  // KeyPress is emitted for every key before it is handled, read-only mode included. Ctrl+V gives
  // 22: Key_V minus Key_A is 21, plus one.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    // Ctrl+letter is the control character, whatever text the platform attached to it.
    emit box.KeyPress(static_cast<char16_t>(key - Qt::Key_A + 1));
  } else if (key != Qt::Key_Delete) {
    // Each UTF-16 unit is emitted on its own, so a character outside the basic plane raises two
    // KeyPress signals.
    for (const QChar ch : event->text()) emit box.KeyPress(ch.unicode());
  }

  const RichTextModel& model = box.model_;
  // The caret and selection are read once here; each branch below works from these values.
  const std::int64_t caret = box.caret_;
  const std::int64_t selFrom = box.SelStart();
  const std::int64_t selTo = selFrom + box.SelLength();
  const bool hasSelection = selTo > selFrom;
  auto vertical = [&](std::int64_t lines, bool extend) {
    if (desiredX_ < 0) desiredX_ = XOf(caret);
    const std::int64_t line = model.LineOf(caret);
    const std::int64_t target = std::clamp<std::int64_t>(line + lines, 0, model.LineCount() - 1);
    if (target == line) {
      MoveCaret(lines < 0 ? model.LineStart(line) : model.LineEnd(line), extend, false);
      return;
    }
    MoveCaret(PositionAtX(target, desiredX_), extend, true);
  };

  if (event == QKeySequence::SelectAll) {
    // Select is called directly rather than SetSelection, so the repaint and the scroll to the
    // caret, now at the end, are done here.
    box.Select(0, model.TextLength());
    RevealCaret();
    viewport()->update();
  } else if (event == QKeySequence::Copy) {
    Copy();
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event == QKeySequence::Paste) {
    Paste();
  } else if (event == QKeySequence::Undo) {
    Undo();
  } else if (event == QKeySequence::Redo || (key == Qt::Key_Y && mods == Qt::ControlModifier)) {
    Redo();  // Ctrl+Y as well, whatever the desktop's own redo key is
  } else if (event == QKeySequence::MoveToNextChar) {
    // With a selection, Right and Left collapse it to its end or start instead of stepping past a
    // character.
    MoveCaret(hasSelection ? selTo : NextPosition(caret, false), false);
  } else if (event == QKeySequence::MoveToPreviousChar) {
    MoveCaret(hasSelection ? selFrom : PreviousPosition(caret, false), false);
  } else if (event == QKeySequence::SelectNextChar) {
    MoveCaret(NextPosition(caret, false), true);
  } else if (event == QKeySequence::SelectPreviousChar) {
    MoveCaret(PreviousPosition(caret, false), true);
  } else if (event == QKeySequence::MoveToNextWord || event == QKeySequence::SelectNextWord) {
    MoveCaret(NextPosition(caret, true), event == QKeySequence::SelectNextWord);
  } else if (event == QKeySequence::MoveToPreviousWord || event == QKeySequence::SelectPreviousWord) {
    MoveCaret(PreviousPosition(caret, true), event == QKeySequence::SelectPreviousWord);
  } else if (event == QKeySequence::MoveToNextLine || event == QKeySequence::SelectNextLine) {
    vertical(1, event == QKeySequence::SelectNextLine);
  } else if (event == QKeySequence::MoveToPreviousLine || event == QKeySequence::SelectPreviousLine) {
    vertical(-1, event == QKeySequence::SelectPreviousLine);
  } else if (event == QKeySequence::MoveToNextPage || event == QKeySequence::SelectNextPage) {
    const int page = VisibleLines();
    // The scroll bar moves by VisibleLines() and the caret then moves by the same number of lines.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
    vertical(page, event == QKeySequence::SelectNextPage);
  } else if (event == QKeySequence::MoveToPreviousPage || event == QKeySequence::SelectPreviousPage) {
    const int page = VisibleLines();
    verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
    vertical(-page, event == QKeySequence::SelectPreviousPage);
  } else if (event == QKeySequence::MoveToStartOfLine || event == QKeySequence::SelectStartOfLine) {
    MoveCaret(model.LineStart(model.LineOf(caret)), event == QKeySequence::SelectStartOfLine);
  } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::SelectEndOfLine) {
    MoveCaret(model.LineEnd(model.LineOf(caret)), event == QKeySequence::SelectEndOfLine);
  } else if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::SelectStartOfDocument) {
    MoveCaret(0, event == QKeySequence::SelectStartOfDocument);
  } else if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::SelectEndOfDocument) {
    MoveCaret(model.TextLength(), event == QKeySequence::SelectEndOfDocument);
  } else if (event == QKeySequence::DeleteStartOfWord) {
    // With a selection, the word deletions remove the selection instead of a word.
    if (hasSelection) DeleteSelection(); else UserReplace(PreviousPosition(caret, true), caret, u"", false);
  } else if (event == QKeySequence::DeleteEndOfWord) {
    if (hasSelection) DeleteSelection(); else UserReplace(caret, NextPosition(caret, true), u"", false);
  } else if (event == QKeySequence::Delete || key == Qt::Key_Delete) {
    if (hasSelection) DeleteSelection(); else UserReplace(caret, NextPosition(caret, false), u"", false);
  } else if (key == Qt::Key_Backspace && !(mods & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (hasSelection) {
      DeleteSelection();
    } else if (caret > 0) {
      // Backspace takes one code point back (a line break as a whole), so that a combined
      // character can be mended a piece at a time.
      std::int64_t from = caret - 1;
      // At a line start PreviousPosition steps over the line break as one, so a CR LF goes in one
      // press. Otherwise one unit goes back, or two when they form a surrogate pair: a caret just
      // after the pair D840 DC00 gives from = caret - 2.
      if (caret == model.LineStart(model.LineOf(caret))) {
        from = PreviousPosition(caret, false);
      } else if (caret >= 2) {
        const char16_t before = model.TextAt(caret - 2, 1)[0];
        const char16_t last = model.TextAt(caret - 1, 1)[0];
        if (before >= 0xD800 && before <= 0xDBFF && last >= 0xDC00 && last <= 0xDFFF) from = caret - 2;
      }
      UserReplace(from, caret, u"", false);
    }
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             !(mods & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    // Shift+Enter makes an ordinary line break too: Text() has no other kind.
    UserReplace(selFrom, selTo, u"\r\n", false);
  } else if (IsTypedText(*event)) {
    const QString text = event->text();
    // Passed as typing, so that characters typed one after another undo together.
    UserReplace(selFrom, selTo, View(text), true);
  } else {
    // An ignored key goes on to the parent widget, and no accept follows.
    event->ignore();
    return;
  }
  event->accept();
}

void RichTextEditor::inputMethodEvent(QInputMethodEvent* event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  RichTextBox& box = *owner_;
  // A commit is either new text or a replacement of text around the caret; a preedit alone changes
  // nothing in the document.
  const bool committing = !event->commitString().isEmpty() || event->replacementLength() > 0;
  // Text composed over a selection replaces it, as typed text does.
  if ((committing || !event->preeditString().isEmpty()) && box.SelLength() > 0) DeleteSelection();
  if (committing) {
    std::int64_t from = box.caret_;
    std::int64_t to = box.caret_;
    // The replacement is relative to the caret and clamped to the text: with the caret at 10,
    // start -2 and length 2, the commit replaces [8, 10).
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
      from = std::clamp<std::int64_t>(box.caret_ + event->replacementStart(), 0, box.TextLength());
      to = std::clamp<std::int64_t>(from + event->replacementLength(), from, box.TextLength());
    }
    const QString commit = event->commitString();
    UserReplace(from, to, View(commit), true);
  }
  // The preedit never enters the model; it is kept here and laid out at the caret when drawn. Its
  // caret defaults to the preedit's end unless a Cursor attribute says otherwise.
  preedit_ = event->preeditString();
  preeditCursor_ = static_cast<int>(preedit_.size());
  preeditCaretShown_ = true;
  preeditFormats_.clear();
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = std::clamp(attribute.start, 0, static_cast<int>(preedit_.size()));
      // A Cursor attribute of length 0 hides the caret inside the preedit.
      preeditCaretShown_ = attribute.length != 0;
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      // The input method's own marking of the clause being converted.
      const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
      if (format.isValid() && attribute.length > 0) {
        QTextLayout::FormatRange range;
        range.start = attribute.start;
        range.length = attribute.length;
        range.format = format;
        preeditFormats_.append(range);
      }
    }
  }
  // The input method is told where the caret now stands, so its candidate window follows the
  // composition.
  CaretMoved();
  viewport()->update();
  event->accept();
}

QVariant RichTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  const RichTextBox& box = *owner_;
  const RichTextModel& model = box.model_;
  const std::int64_t line = model.LineOf(box.caret_);
  // The caret's line, or the part of a very long line around the caret.
  const Piece piece = PieceAround(line, box.caret_ - model.LineStart(line), box.caret_ - model.LineStart(line));
  const std::int64_t start = piece.lineStart + piece.from;
  const std::int64_t end = piece.lineStart + piece.to;
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle:
      // CaretRect is in viewport coordinates; it is shifted by the viewport's position into the
      // editor's own coordinates.
      return CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(box.caret_ - start);
    case Qt::ImAnchorPosition:
      // An anchor outside the piece is reported at the piece's nearer edge, for example 0 when it
      // lies far before the caret.
      return static_cast<int>(std::clamp(box.anchor_, start, end) - start);
    case Qt::ImSurroundingText:
      return ToQString(model.TextAt(start, end - start));
    case Qt::ImCurrentSelection:
      return ForClipboard(box.SelText());
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void RichTextEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  if (!preedit_.isEmpty()) {
    // An open composition is committed first, so it is not lost when the caret jumps.
    QGuiApplication::inputMethod()->commit();
  }
  // Shift+click extends the selection from its anchor; a plain click collapses it at the clicked
  // position.
  MoveCaret(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
  dragging_ = true;
  event->accept();
}

void RichTextEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  const QRect area = viewport()->rect();
  // Outside the viewport a 50 ms timer scrolls (see timerEvent); back inside, the scrolling stops.
  if (!area.contains(dragPoint_)) {
    if (!dragScroll_.isActive()) dragScroll_.start(50, this);
  } else {
    dragScroll_.stop();
  }
  // std::clamp needs its upper bound not below its lower, so the bottom is kept at 0 or more for a
  // viewport with no height.
  const QPoint inside(dragPoint_.x(), std::clamp(dragPoint_.y(), 0, std::max(0, area.bottom())));
  MoveCaret(PositionAt(inside), true);
}

void RichTextEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = false;
    dragScroll_.stop();
    // A drag ends on release: the scroll timer stops and the selection it made is published.
    PublishSelection();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void RichTextEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // dragging_ is cleared after the word is selected, so moving the mouse before release does not
  // shrink the word selection back to a character drag.
  SelectWordAt(PositionAt(event->position().toPoint()));
  dragging_ = false;
}

void RichTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The enabled states are fixed when the menu opens; the selection state is captured then.
  const bool hasSelection = owner_->SelLength() > 0;
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  QMenu menu(this);
  menu.addAction(QStringLiteral("元に戻す(&U)"), this, [this] { Undo(); })->setEnabled(!readOnly_ && owner_->CanUndo());
  menu.addAction(QStringLiteral("やり直し(&R)"), this, [this] { Redo(); })->setEnabled(!readOnly_ && owner_->CanRedo());
  menu.addSeparator();
  menu.addAction(QStringLiteral("切り取り(&T)"), this, [this] { Cut(); })->setEnabled(!readOnly_ && hasSelection);
  menu.addAction(QStringLiteral("コピー(&C)"), this, [this] { Copy(); })->setEnabled(hasSelection);
  menu.addAction(QStringLiteral("貼り付け(&P)"), this, [this] { Paste(); })
      ->setEnabled(!readOnly_ && clip && clip->hasText());
  menu.addAction(QStringLiteral("削除(&D)"), this, [this] { DeleteSelection(); })->setEnabled(!readOnly_ && hasSelection);
  menu.addSeparator();
  menu.addAction(QStringLiteral("すべて選択(&A)"), this, [this] {
    // Select All is offered in read-only mode too, as it changes no text.
    owner_->Select(0, owner_->TextLength());
    viewport()->update();
  });
  menu.exec(event->globalPos());
}

// Text dragged in from another program is inserted where it is dropped.
void RichTextEditor::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without text is not accepted, so nothing can be dropped.
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

// While text is dragged over the document, a marker shows where it would land; the selection
// stays as it is until the drop.
void RichTextEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  event->acceptProposedAction();
  // Only the marker position changes during the drag; the selection is left alone until the drop.
  dropAt_ = PositionAt(event->position().toPoint());
  viewport()->update();
}

void RichTextEditor::dragLeaveEvent(QDragLeaveEvent* event) {
  dropAt_ = -1;
  viewport()->update();
  QAbstractScrollArea::dragLeaveEvent(event);
}

void RichTextEditor::dropEvent(QDropEvent* event) {
  // The marker is cleared first, so it disappears even when the drop is refused.
  dropAt_ = -1;
  viewport()->update();
  if (readOnly_ || !event->mimeData()->hasText()) return;
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  const std::int64_t at = PositionAt(event->position().toPoint());
  const QString text = event->mimeData()->text();
  // The text is inserted at the drop point, not over the selection, as a user edit that is not
  // typing.
  UserReplace(at, at, View(text), false);
  event->acceptProposedAction();
  // The focus moves to the editor so the user can go on typing where the text landed.
  setFocus();
}

void RichTextEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret blinks only while the editor has the focus; on focus out the timer stops and the
  // viewport is repainted.
  RestartBlink();
  viewport()->update();
}

void RichTextEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void RichTextEditor::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretOn_ = !caretOn_;
    // Only the caret's rectangle, widened by 2 pixels on each side, is repainted at each blink.
    viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
  } else if (event->timerId() == dragScroll_.timerId()) {
    const QRect area = viewport()->rect();
    // Each tick scrolls one step in each direction in which the pointer lies outside the viewport,
    // then moves the caret to the pointer clamped into the viewport, so the selection keeps
    // growing while the mouse is held still outside.
    if (dragPoint_.y() < area.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (dragPoint_.y() > area.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragPoint_.x() < area.left()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (dragPoint_.x() > area.right()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QPoint inside(std::clamp(dragPoint_.x(), area.left(), area.right()),
                        std::clamp(dragPoint_.y(), area.top(), area.bottom()));
    MoveCaret(PositionAt(inside), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

}  // namespace kirimo
