#pragma once
// The document control on the screen: the display-free model with a view of its own that
// draws only the lines in sight. Opening a large list costs what reading the text costs; no
// per-line document structure is built.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextLayout>
#include <QWidget>

#include <vector>

#include "document/edit_history.h"
#include "document/rich_text.h"
#include "document/rich_text_model.h"

namespace kirimo {

class RichTextBox;

// The editing surface: caret, selection, keys, mouse, clipboard, input methods, undo. All
// text and selection live in the owning RichTextBox.
class RichTextEditor : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit RichTextEditor(RichTextBox* owner);

  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return readOnly_; }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Pixel geometry, for tests and the input method: the caret's rectangle in the viewport.
  QRect CaretRect() const;
  std::int64_t FirstVisibleLine() const;

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class RichTextBox;

  // Called by the owner.
  void TextReplaced(std::int64_t from, std::int64_t to);  // [from, to) holds new text
  void TextReset();
  void SelectionChanged();

  int LineHeight() const;
  int VisibleLines() const;
  void UpdateScrollBars();
  void RevealCaret();
  void RestartBlink();
  // What is laid out of a line: all of it, or a stretch [from, to) of a very long line, drawn
  // at x from the line's start.
  struct Piece {
    std::int64_t line = 0;
    std::int64_t lineStart = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    qreal x = 0;
  };
  // Characters laid out beyond the part wanted, on each side.
  static constexpr std::int64_t kSlack = 200;
  Piece PieceAround(std::int64_t line, std::int64_t from, std::int64_t to, std::int64_t slack = kSlack) const;
  const std::vector<std::int64_t>& CellSteps(std::int64_t line) const;
  Piece VisiblePiece(std::int64_t line) const;
  int PreeditAt(const Piece& piece) const;
  qreal CellWidth() const;
  std::int64_t CellsBefore(std::int64_t line, std::int64_t offset) const;
  std::int64_t OffsetAtCells(std::int64_t line, std::int64_t cells) const;
  // A laid-out piece: its text (with the input method's preedit at the caret).
  void LayOut(QTextLayout& layout, const Piece& piece, bool withFormats) const;
  std::int64_t PositionAt(const QPoint& viewportPoint) const;
  int XOf(std::int64_t pos) const;
  std::int64_t PositionAtX(std::int64_t line, int x) const;
  std::int64_t NextPosition(std::int64_t pos, bool word) const;
  std::int64_t PreviousPosition(std::int64_t pos, bool word) const;
  std::int64_t Step(std::int64_t pos, bool word, bool forward) const;
  void MoveCaret(std::int64_t pos, bool extend, bool keepColumn = false);
  void NoteWidths(std::int64_t from, std::int64_t to);
  void SelectWordAt(std::int64_t pos);
  // Tells the input method where the caret now stands.
  void CaretMoved();
  void PublishSelection();
  static bool IsTypedText(const QKeyEvent& event);

  // Edits the user makes.
  void UserReplace(std::int64_t from, std::int64_t to, std::u16string_view text, bool typing);
  void DeleteSelection();
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  void Redo();
  void Reverted(const EditHistory::Change& change);

  RichTextBox* owner_;
  bool readOnly_ = false;
  bool caretOn_ = true;
  bool dragging_ = false;
  bool revealPending_ = false;
  int desiredX_ = -1;  // the column the caret keeps on Up and Down
  std::int64_t widestCells_ = 0;
  int widestPixels_ = 0;
  QString preedit_;
  int preeditCursor_ = 0;
  bool preeditCaretShown_ = true;
  QList<QTextLayout::FormatRange> preeditFormats_;  // relative to the preedit's start
  QBasicTimer blink_;
  QBasicTimer dragScroll_;
  bool selectionToPublish_ = false;
  std::int64_t dropAt_ = -1;  // where dragged text would land, while it is over the document
  struct CellCache {
    std::int64_t line = -1;
    std::vector<std::int64_t> steps;  // cells before every kCellStep-th character
  };
  mutable CellCache cellCache_;
  QPoint dragPoint_;
};

class RichTextBox : public QWidget, public RichText {
  Q_OBJECT

 public:
  explicit RichTextBox(QWidget* parent = nullptr);
  ~RichTextBox() override;

  // RichText: the program's reads and edits, by range. An edit is recorded for undo like the
  // user's and leaves the caret behind the text it put in.
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  // SetText for a text the caller has no more use for: taken over, not copied. `lineEnds`
  // marks its breaks that are not of the main kind (as the file has them).
  void TakeText(std::u16string&& text, const std::vector<LineEndAt>& lineEnds = {});
  std::int64_t TextLength() const override;
  std::u16string TextIn(TextRange range) const override;
  RichFragment FragmentIn(TextRange range) const override;
  std::vector<LineEndAt> LineEndsIn(TextRange range) const override;
  using RichText::Replace;
  TextRange Replace(TextRange range, const RichFragment& fragment) override;
  TextRange Replace(TextRange range, RichFragment&& fragment) override;
  void Colour(TextRange range, Rgb colour) override;
  std::optional<TextRange> Find(std::u16string_view what, std::int64_t from, std::int64_t to = -1) override;

  // The user's selection: from the anchor to the caret, SelStart the smaller of the two.
  std::int64_t SelStart() const;
  std::int64_t SelLength() const;
  TextRange Selection() const { return {SelStart(), SelStart() + SelLength()}; }
  std::u16string SelText() const { return TextIn(Selection()); }
  // Selects `range`, the caret at its end (clipped to the text, as the document's ranges are).
  void SetSelection(TextRange range);
  // The caret to `start`, nothing selected.
  void SetSelStart(std::int64_t start) { SetSelection({start, start}); }
  // The selection from SelStart over `length` characters (as far as the text goes).
  void SetSelLength(std::int64_t length);
  // Replaces the selection (or inserts at the caret) as a program edit.
  void SetSelText(std::u16string_view text) { Replace(Selection(), text); }

  void SetVisible(bool visible);
  // Scrolls the caret into view and repaints at once.
  void Refresh();

  // The editing surface, for focus, fonts, scroll bars and tests that type into it.
  RichTextEditor* Editor() const { return editor_; }
  // The text as stored, with its lines and colours.
  const RichTextModel& Model() const { return model_; }
  // The caret end and the fixed end of the selection (SelStart is the smaller of the two).
  std::int64_t Caret() const { return caret_; }
  std::int64_t Anchor() const { return anchor_; }
  // Whether there is anything for the editor's undo and redo.
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // The program's edits between these two undo as one step (a conversion, a batch replacement).
  void BeginEditGroup() override { history_.BeginGroup(); }
  void EndEditGroup() override { history_.EndGroup(); }
  // Names the text as it stands; see EditHistory::Version.
  std::uint64_t Version() const { return history_.Version(); }
  // Whether the text goes through that version still; see EditHistory::Holds.
  bool Holds(std::uint64_t version) const { return history_.Holds(version); }

 signals:
  // Every character typed into the control, control characters included (Enter, Backspace,
  // Ctrl+C, Ctrl+V...). Keys without a character (Delete, arrows, function keys) raise none.
  void KeyPress(char16_t character);
  // Any change of the content made by the user rather than by the program: typing, deleting,
  // pasting, committed input-method text, undo and redo.
  void UserEdited();

 private:
  friend class RichTextEditor;

  void TextTaken(std::int64_t widestCells);
  void Select(std::int64_t anchor, std::int64_t caret);
  // Every change of the text: recorded for undo, and shown. `caretBefore` is where an undo
  // puts the caret back.
  EditHistory::Change ReplaceRange(std::int64_t from, std::int64_t to, const RichFragment& fragment,
                                   std::int64_t caretBefore, bool typing);
  EditHistory::Change ReplaceRange(std::int64_t from, std::int64_t to, RichFragment&& fragment,
                                   std::int64_t caretBefore, bool typing);
  void TextChanged(const EditHistory::Change& change);

  RichTextModel model_;
  RichTextEditor* editor_;
  std::int64_t anchor_ = 0;
  std::int64_t caret_ = 0;
  EditHistory history_;
};

}  // namespace kirimo
