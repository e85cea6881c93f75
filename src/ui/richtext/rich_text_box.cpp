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

namespace kirimo {

namespace {

constexpr int kMargin = 4;            // pixels left of the text and above the first line
constexpr qreal kTabStop = 80;        // pixels, as Qt's own editors
constexpr std::size_t kUndoLimit = 100000;
// Lines longer than this are laid out only around the part on screen or at the caret.
constexpr std::int64_t kLongLine = 3000;
constexpr std::int64_t kCellStep = 4096;

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Narrow characters take one cell, everything else two: an estimate of a line's width that
// needs no font, so that the whole document can be measured when it is opened.
int Cells(char16_t c) {
  if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) return c == u'\t' ? 8 : 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 0;  // the second half of a surrogate pair
  return 2;
}

std::int64_t WidestLineCells(std::u16string_view text) {
  std::int64_t widest = 0;
  std::int64_t cells = 0;
  for (const char16_t c : text) {
    if (c == u'\r' || c == u'\n') {
      widest = std::max(widest, cells);
      cells = 0;
    } else {
      cells += Cells(c);
    }
  }
  return std::max(widest, cells);
}

QColor ToQColor(Rgb color) { return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

// Line breaks as the clipboard and other programs on this platform expect them.
QString ForClipboard(std::u16string_view text) {
  QString out = ToQString(text);
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

}  // namespace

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

void RichTextBox::TakeText(std::u16string&& text) {
  const std::int64_t widest = WidestLineCells(text);
  model_.TakeText(std::move(text));
  TextTaken(widest);
}

void RichTextBox::TextTaken(std::int64_t widestCells) {
  anchor_ = caret_ = 0;
  undo_.clear();
  redo_.clear();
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
void RichTextBox::ReplaceRange(std::int64_t from, std::int64_t to, const RichFragment& fragment) {
  model_.SetSelStart(from);
  model_.SetSelLength(to - from);
  model_.SetSelRTF(fragment);
  editor_->TextReplaced(from, model_.SelStart());
}

void RichTextBox::PushUndo(Edit edit) {
  if (edit.removed.text.empty() && edit.inserted == 0) return;
  undo_.push_back(std::move(edit));
  if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin(), undo_.begin() + kUndoLimit / 10);
  redo_.clear();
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

// The program's own edits: recorded for undo like the user's, so that an undo after them finds
// the text where it left it.
void RichTextBox::SetSelRTF(const RichFragment& fragment) {
  SyncSelection();
  const std::int64_t from = model_.SelStart();
  Edit edit{from, model_.SelRTF(), 0, caret_, false};
  ReplaceRange(from, from + model_.SelLength(), fragment);
  edit.inserted = model_.SelStart() - from;
  PushUndo(std::move(edit));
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

// ---------------------------------------------------------------------------------------------
// RichTextEditor: drawing and the user's keys and mouse.

RichTextEditor::RichTextEditor(RichTextBox* owner) : QAbstractScrollArea(owner), owner_(owner) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

void RichTextEditor::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

int RichTextEditor::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int RichTextEditor::VisibleLines() const {
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

std::int64_t RichTextEditor::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void RichTextEditor::UpdateScrollBars() {
  const RichTextModel& model = owner_->model_;
  // Scroll bars take int; a document of more lines than that scrolls through its first ones.
  const std::int64_t lines = std::min<std::int64_t>(model.LineCount(), INT32_MAX);
  const int visible = VisibleLines();
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<std::int64_t>(0, lines - visible)));
  verticalScrollBar()->setPageStep(visible);
  const int cell = std::max(1, static_cast<int>(std::ceil(CellWidth())));
  const std::int64_t estimate = std::min<std::int64_t>(widestCells_ * cell, INT32_MAX / 2);
  const int content = static_cast<int>(std::max<std::int64_t>(estimate, widestPixels_)) + 2 * kMargin + 2;
  horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
  horizontalScrollBar()->setSingleStep(std::max(1, cell * 2));
}

void RichTextEditor::TextReset() {
  cellCache_.line = -1;
  widestPixels_ = 0;
  desiredX_ = -1;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

void RichTextEditor::NoteWidths(std::int64_t from, std::int64_t to) {
  const RichTextModel& model = owner_->model_;
  const std::int64_t first = model.LineOf(from);
  const std::int64_t last = model.LineOf(to);
  for (std::int64_t line = first; line <= last; ++line) {
    const std::int64_t start = model.LineStart(line);
    const std::int64_t length = model.LineEnd(line) - start;
    const std::int64_t cells = length > kLongLine ? CellsBefore(line, length) : WidestLineCells(model.TextAt(start, length));
    widestCells_ = std::max(widestCells_, cells);
  }
}

void RichTextEditor::TextReplaced(std::int64_t from, std::int64_t to) {
  cellCache_.line = -1;
  NoteWidths(from, to);
  UpdateScrollBars();
  viewport()->update();
}

void RichTextEditor::SelectionChanged() {
  desiredX_ = -1;
  RestartBlink();
  viewport()->update();
  CaretMoved();
  // Revealed once the program is done: a search or a conversion moves the selection many
  // times between two looks at the screen.
  if (revealPending_) return;
  revealPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (!revealPending_) return;
    revealPending_ = false;
    RevealCaret();
  });
}

void RichTextEditor::RestartBlink() {
  caretOn_ = true;
  const int period = QApplication::cursorFlashTime() / 2;
  if (hasFocus() && period > 0) {
    blink_.start(period, this);
  } else {
    blink_.stop();
  }
}

qreal RichTextEditor::CellWidth() const {
  const QFontMetricsF metrics(font());
  return std::max(metrics.horizontalAdvance(QLatin1Char('M')), metrics.horizontalAdvance(QChar(0x3042)) / 2);
}

// Running cell counts of a long line every kCellStep characters, kept until the text changes,
// so that finding the piece on screen does not read the whole line each time.
const std::vector<std::int64_t>& RichTextEditor::CellSteps(std::int64_t line) const {
  if (cellCache_.line == line) return cellCache_.steps;
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  cellCache_.line = line;
  cellCache_.steps.assign(1, 0);
  std::int64_t cells = 0;
  for (std::int64_t at = 0; at < length; at += kCellStep) {
    const std::int64_t n = std::min(kCellStep, length - at);
    for (const char16_t c : model.TextAt(start + at, n)) cells += Cells(c);
    if (n == kCellStep) cellCache_.steps.push_back(cells);
  }
  return cellCache_.steps;
}

std::int64_t RichTextEditor::CellsBefore(std::int64_t line, std::int64_t offset) const {
  const RichTextModel& model = owner_->model_;
  const std::vector<std::int64_t>& steps = CellSteps(line);
  const auto step = std::min<std::size_t>(static_cast<std::size_t>(offset / kCellStep), steps.size() - 1);
  const std::int64_t from = static_cast<std::int64_t>(step) * kCellStep;
  std::int64_t cells = steps[step];
  for (const char16_t c : model.TextAt(model.LineStart(line) + from, offset - from)) cells += Cells(c);
  return cells;
}

std::int64_t RichTextEditor::OffsetAtCells(std::int64_t line, std::int64_t cells) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  const std::vector<std::int64_t>& steps = CellSteps(line);
  // The last step at or below the wanted count, then character by character from there.
  const auto it = std::upper_bound(steps.begin(), steps.end(), cells);
  const std::size_t step = it == steps.begin() ? 0 : static_cast<std::size_t>(it - steps.begin() - 1);
  std::int64_t at = static_cast<std::int64_t>(step) * kCellStep;
  std::int64_t sum = steps[step];
  const std::u16string text = model.TextAt(start + at, std::min(kCellStep, length - at));
  for (const char16_t c : text) {
    sum += Cells(c);
    if (sum > cells) return at;
    ++at;
  }
  return std::min(at, length);
}

RichTextEditor::Piece RichTextEditor::PieceAround(std::int64_t line, std::int64_t from, std::int64_t to,
                                                  std::int64_t slack) const {
  const RichTextModel& model = owner_->model_;
  Piece piece;
  piece.line = line;
  piece.lineStart = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - piece.lineStart;
  piece.to = length;
  if (length <= kLongLine) return piece;
  // A very long line is laid out only around the part wanted; where the part begins is
  // estimated from the character widths, which is exact for the fixed-pitch document font.
  piece.from = std::clamp<std::int64_t>(from - slack, 0, length);
  piece.to = std::clamp<std::int64_t>(to + slack, piece.from, length);
  auto lowSurrogate = [&](std::int64_t at) {
    if (at <= 0 || at >= length) return false;
    const char16_t c = model.TextAt(piece.lineStart + at, 1)[0];
    return c >= 0xDC00 && c <= 0xDFFF;
  };
  if (lowSurrogate(piece.from)) --piece.from;
  if (lowSurrogate(piece.to)) ++piece.to;
  piece.x = static_cast<qreal>(CellsBefore(line, piece.from)) * CellWidth();
  return piece;
}

// The piece of a line that the screen shows at the present horizontal scroll. Drawing, clicks
// and the caret's place all use it, so that they agree even where the estimate of where a long
// line's piece begins is off.
RichTextEditor::Piece RichTextEditor::VisiblePiece(std::int64_t line) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  if (length <= kLongLine) return PieceAround(line, 0, 0);
  const qreal cell = CellWidth();
  const qreal left = std::max(0, horizontalScrollBar()->value() - kMargin);
  const qreal right = left + viewport()->width();
  // The first character on screen stands where the cell estimate puts it; the rest of the
  // piece is placed around it with the font's own widths, and the piece is lengthened until
  // it reaches the right edge, however narrow its characters are.
  const std::int64_t first = OffsetAtCells(line, static_cast<std::int64_t>(left / cell));
  Piece piece = PieceAround(line, first, OffsetAtCells(line, static_cast<std::int64_t>(right / cell)) + 1);
  const qreal firstX = static_cast<qreal>(CellsBefore(line, first)) * cell;
  for (;;) {
    QTextLayout layout;
    LayOut(layout, piece, false);
    const QTextLine text = layout.lineAt(0);
    if (!text.isValid()) break;
    piece.x = firstX - text.cursorToX(static_cast<int>(first - piece.from));
    if (piece.to >= length || piece.x + text.naturalTextWidth() >= right) break;
    piece = PieceAround(line, piece.from + kSlack, piece.to + (piece.to - piece.from));
  }
  return piece;
}

// Where the caret's preedit stands in a piece's layout, or -1 when it is not in the piece.
int RichTextEditor::PreeditAt(const Piece& piece) const {
  if (preedit_.isEmpty()) return -1;
  const std::int64_t at = owner_->caret_ - piece.lineStart;
  if (owner_->model_.LineOf(owner_->caret_) != piece.line || at < piece.from || at > piece.to) return -1;
  return static_cast<int>(at - piece.from);
}

void RichTextEditor::LayOut(QTextLayout& layout, const Piece& piece, bool withFormats) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = piece.lineStart + piece.from;
  const std::int64_t length = piece.to - piece.from;
  layout.setText(ToQString(model.TextAt(start, length)));
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabStop);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const int preeditAt = PreeditAt(piece);
  if (preeditAt >= 0) layout.setPreeditArea(preeditAt, preedit_);
  if (withFormats) {
    QList<QTextLayout::FormatRange> formats;
    const std::vector<Rgb> colors = model.ColorsAt(start, length);
    for (std::size_t i = 0; i < colors.size();) {
      std::size_t j = i + 1;
      while (j < colors.size() && colors[j] == colors[i]) ++j;
      if (colors[i] != kBlack) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(i);
        range.length = static_cast<int>(j - i);
        range.format.setForeground(ToQColor(colors[i]));
        formats.append(range);
      }
      i = j;
    }
    if (preeditAt >= 0) {
      // Formats count in the text with the preedit inside it.
      for (QTextLayout::FormatRange& range : formats) {
        if (range.start >= preeditAt) {
          range.start += static_cast<int>(preedit_.size());
        } else if (range.start + range.length > preeditAt) {
          range.length += static_cast<int>(preedit_.size());
        }
      }
      if (preeditFormats_.isEmpty()) {
        QTextLayout::FormatRange underline;
        underline.start = preeditAt;
        underline.length = static_cast<int>(preedit_.size());
        underline.format.setFontUnderline(true);
        formats.append(underline);
      }
      for (QTextLayout::FormatRange range : preeditFormats_) {
        range.start += preeditAt;
        formats.append(range);
      }
    }
    layout.setFormats(formats);
  }
  layout.beginLayout();
  QTextLine text = layout.createLine();
  if (text.isValid()) text.setPosition(QPointF(0, 0));
  layout.endLayout();
}

void RichTextEditor::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().brush(QPalette::Base));
  const RichTextModel& model = owner_->model_;
  const int lineHeight = LineHeight();
  const int x0 = kMargin - horizontalScrollBar()->value();
  const std::int64_t selFrom = owner_->SelStart();
  const std::int64_t selTo = selFrom + owner_->SelLength();
  const std::int64_t caretLine = model.LineOf(owner_->caret_);
  const bool focused = hasFocus();
  const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
  const QColor highlight = palette().color(group, QPalette::Highlight);
  const QColor highlighted = palette().color(group, QPalette::HighlightedText);
  painter.setPen(palette().color(QPalette::Text));
  int widest = widestPixels_;
  int y = kMargin;
  for (std::int64_t line = FirstVisibleLine(); line < model.LineCount() && y < viewport()->height();
       ++line, y += lineHeight) {
    if (y + lineHeight < event->rect().top() || y > event->rect().bottom()) continue;
    const std::int64_t start = model.LineStart(line);
    const std::int64_t end = model.LineEnd(line);
    const Piece piece = VisiblePiece(line);
    QTextLayout layout;
    LayOut(layout, piece, true);
    const std::int64_t pieceStart = start + piece.from;
    const std::int64_t pieceEnd = start + piece.to;
    const QPointF origin(x0 + piece.x, y);
    QList<QTextLayout::FormatRange> selections;
    if (selFrom < selTo && selFrom <= pieceEnd && selTo > pieceStart) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(std::max(selFrom, pieceStart) - pieceStart);
      range.length = static_cast<int>(std::min(selTo, pieceEnd) - pieceStart) - range.start;
      range.format.setBackground(highlight);
      range.format.setForeground(highlighted);
      selections.append(range);
      if (selTo > end && pieceEnd == end && line + 1 < model.LineCount()) {
        // The selected line break shows as a narrow block behind the line.
        const qreal x = layout.lineAt(0).naturalTextWidth();
        painter.fillRect(QRectF(origin.x() + x, y, fontMetrics().horizontalAdvance(QLatin1Char(' ')), lineHeight),
                         highlight);
      }
    }
    layout.draw(&painter, origin, selections);
    if (piece.from == 0 && pieceEnd == end)
      widest = std::max(widest, static_cast<int>(layout.lineAt(0).naturalTextWidth()) + 1);
    if (dropAt_ >= pieceStart && dropAt_ <= pieceEnd && model.LineOf(dropAt_) == line)
      layout.drawCursor(&painter, origin, static_cast<int>(dropAt_ - pieceStart), 2);
    if (line == caretLine && focused && caretOn_ && (preedit_.isEmpty() || preeditCaretShown_) &&
        owner_->caret_ >= pieceStart && owner_->caret_ <= pieceEnd) {
      int at = static_cast<int>(owner_->caret_ - pieceStart);
      if (PreeditAt(piece) >= 0) at += preeditCursor_;
      layout.drawCursor(&painter, origin, at, 1);
    }
  }
  if (widest > widestPixels_) {
    widestPixels_ = widest;
    QTimer::singleShot(0, this, [this] { UpdateScrollBars(); });
  }
}

void RichTextEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void RichTextEditor::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    widestPixels_ = 0;
    UpdateScrollBars();
    viewport()->update();
  }
}

void RichTextEditor::scrollContentsBy(int, int) {
  viewport()->update();
  CaretMoved();
}

int RichTextEditor::XOf(std::int64_t pos) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(pos);
  const std::int64_t offset = pos - model.LineStart(line);
  Piece piece = VisiblePiece(line);
  if (offset < piece.from || offset > piece.to) piece = PieceAround(line, offset, offset);
  QTextLayout layout;
  LayOut(layout, piece, false);
  int at = static_cast<int>(offset - piece.from);
  if (pos == owner_->caret_ && PreeditAt(piece) >= 0) at += preeditCursor_;
  return static_cast<int>(piece.x + layout.lineAt(0).cursorToX(at));
}

std::int64_t RichTextEditor::PositionAtX(std::int64_t line, int x) const {
  const RichTextModel& model = owner_->model_;
  line = std::clamp<std::int64_t>(line, 0, model.LineCount() - 1);
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  Piece piece = VisiblePiece(line);
  QTextLayout layout;
  LayOut(layout, piece, false);
  if (length > kLongLine && (x < piece.x || x > piece.x + layout.lineAt(0).naturalTextWidth())) {
    // Off the part on screen (a drag beyond the edge): near the estimated place instead.
    const std::int64_t near = OffsetAtCells(line, static_cast<std::int64_t>(std::max(0, x) / CellWidth()));
    piece = PieceAround(line, near, near);
    layout.clearLayout();
    LayOut(layout, piece, false);
  }
  int at = layout.lineAt(0).xToCursor(x - piece.x, QTextLine::CursorBetweenCharacters);
  const int preeditAt = PreeditAt(piece);
  if (preeditAt >= 0 && at > preeditAt) at = std::max(preeditAt, at - static_cast<int>(preedit_.size()));
  return start + std::clamp<std::int64_t>(piece.from + at, 0, length);
}

std::int64_t RichTextEditor::PositionAt(const QPoint& point) const {
  const std::int64_t line = FirstVisibleLine() + (point.y() - kMargin) / LineHeight() -
                            (point.y() < kMargin ? 1 : 0);
  return PositionAtX(line, point.x() - kMargin + horizontalScrollBar()->value());
}

QRect RichTextEditor::CaretRect() const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(owner_->caret_);
  const int x = kMargin - horizontalScrollBar()->value() + XOf(owner_->caret_);
  const std::int64_t y = kMargin + (line - FirstVisibleLine()) * LineHeight();
  return QRect(x, static_cast<int>(std::clamp<std::int64_t>(y, -LineHeight(), INT32_MAX / 2)), 1,
               LineHeight());
}

void RichTextEditor::RevealCaret() {
  revealPending_ = false;
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(owner_->caret_);
  const std::int64_t first = FirstVisibleLine();
  const int visible = VisibleLines();
  if (line < first) {
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::int64_t>(line, INT32_MAX)));
  } else if (line >= first + visible) {
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::int64_t>(line - visible + 1, INT32_MAX)));
  }
  // On a very long line the caret's x depends on the piece on screen, which the scroll
  // changes: a second look settles it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int x = XOf(owner_->caret_);
    if (x + 2 * kMargin > horizontalScrollBar()->maximum() + viewport()->width()) {
      widestPixels_ = std::max(widestPixels_, x + 1);
      UpdateScrollBars();
    }
    const int left = horizontalScrollBar()->value();
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    if (x < left) {
      horizontalScrollBar()->setValue(std::max(0, x - width / 4));
    } else if (x > left + width) {
      horizontalScrollBar()->setValue(x - width * 3 / 4);
    } else {
      break;
    }
  }
}

std::int64_t RichTextEditor::NextPosition(std::int64_t pos, bool word) const { return Step(pos, word, true); }

std::int64_t RichTextEditor::PreviousPosition(std::int64_t pos, bool word) const { return Step(pos, word, false); }

// One character or word on or back; a line break is one step.
std::int64_t RichTextEditor::Step(std::int64_t pos, bool word, bool forward) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(pos);
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  if (forward && pos - start >= length) return line + 1 < model.LineCount() ? model.LineStart(line + 1) : pos;
  if (!forward && pos <= start) return line > 0 ? model.LineEnd(line - 1) : 0;
  const QTextLayout::CursorMode mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
  // A word may run past the piece of a long line: the piece grows until the move ends inside it.
  for (std::int64_t slack = kSlack;; slack *= 4) {
    const Piece piece = PieceAround(line, pos - start, pos - start, slack);
    QTextLayout layout(ToQString(model.TextAt(start + piece.from, piece.to - piece.from)), font());
    const int at = static_cast<int>(pos - start - piece.from);
    const std::int64_t to =
        piece.from + (forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode));
    if (forward ? (to < piece.to || piece.to >= length) : (to > piece.from || piece.from == 0)) return start + to;
  }
}

void RichTextEditor::MoveCaret(std::int64_t pos, bool extend, bool keepColumn) {
  owner_->Select(extend ? owner_->anchor_ : pos, pos);
  if (!keepColumn) desiredX_ = -1;
  RestartBlink();
  RevealCaret();
  viewport()->update();
  if (extend) selectionToPublish_ = true;
  CaretMoved();
}

void RichTextEditor::CaretMoved() {
  updateMicroFocus();
}

// The X11 primary selection gets the selected text once the mouse button or the key is let
// go, not at every step of a drag over a long list.
void RichTextEditor::PublishSelection() {
  if (!selectionToPublish_) return;
  selectionToPublish_ = false;
  if (owner_->SelLength() > 0 && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(ForClipboard(owner_->SelText()), QClipboard::Selection);
}

void RichTextEditor::keyReleaseEvent(QKeyEvent* event) {
  PublishSelection();
  QAbstractScrollArea::keyReleaseEvent(event);
}

void RichTextEditor::SelectWordAt(std::int64_t pos) {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(pos);
  const std::int64_t lineStart = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - lineStart;
  std::int64_t start = lineStart;
  int from = 0;
  int to = 0;
  for (std::int64_t slack = kSlack;; slack *= 4) {
    const Piece piece = PieceAround(line, pos - lineStart, pos - lineStart, slack);
    start = lineStart + piece.from;
    const QString text = ToQString(model.TextAt(start, piece.to - piece.from));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    const int at = static_cast<int>(pos - start);
    finder.setPosition(at);
    from = finder.isAtBoundary() && at < text.size() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    to = finder.toNextBoundary();
    if (from < 0) from = 0;
    if (to < 0) to = static_cast<int>(text.size());
    // A word that reaches an edge of a long line's piece may go on beyond it.
    if ((from > 0 || piece.from == 0) && (to < text.size() || piece.to >= length)) break;
  }
  owner_->Select(start + from, start + to);
  desiredX_ = -1;
  RevealCaret();
  viewport()->update();
  selectionToPublish_ = true;
  PublishSelection();
  CaretMoved();
}

// ---- edits ----

void RichTextEditor::UserReplace(std::int64_t from, std::int64_t to, std::u16string_view text, bool typing) {
  if (readOnly_) return;
  RichTextBox& box = *owner_;
  RichTextModel& model = box.model_;
  model.SetSelStart(from);
  model.SetSelLength(to - from);
  from = model.SelStart();
  RichTextBox::Edit edit{from, model.SelRTF(), 0, box.caret_, typing};
  if (edit.removed.text.empty() && text.empty()) return;
  RichFragment fragment;
  fragment.text.assign(text);
  box.ReplaceRange(from, from + model.SelLength(), fragment);
  edit.inserted = model.SelStart() - from;
  // Characters typed one after another undo together.
  if (typing && edit.removed.text.empty() && !box.undo_.empty() && box.undo_.back().typing &&
      box.undo_.back().at + box.undo_.back().inserted == from) {
    box.undo_.back().inserted += edit.inserted;
  } else {
    box.undo_.push_back(std::move(edit));
    if (box.undo_.size() > kUndoLimit) box.undo_.erase(box.undo_.begin(), box.undo_.begin() + kUndoLimit / 10);
  }
  box.redo_.clear();
  MoveCaret(model.SelStart(), false);
  emit box.UserEdited();
}

void RichTextEditor::DeleteSelection() { UserReplace(owner_->SelStart(), owner_->SelStart() + owner_->SelLength(), u"", false); }

void RichTextEditor::Copy() {
  if (owner_->SelLength() == 0) return;
  QApplication::clipboard()->setText(ForClipboard(owner_->SelText()));
}

void RichTextEditor::Cut() {
  if (readOnly_ || owner_->SelLength() == 0) return;
  Copy();
  DeleteSelection();
}

void RichTextEditor::Paste() {
  if (readOnly_) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  const QString text = mime->text();
  UserReplace(owner_->SelStart(), owner_->SelStart() + owner_->SelLength(), View(text), false);
}

void RichTextEditor::Undo() {
  if (!readOnly_ && owner_->CanUndo()) Revert(owner_->undo_, owner_->redo_, true);
}

void RichTextEditor::Redo() {
  if (!readOnly_ && owner_->CanRedo()) Revert(owner_->redo_, owner_->undo_, false);
}

// Takes the last edit of `from` back and records the reverse in `to`. An undo leaves the caret
// where it stood before the edit, a redo behind the text it puts back.
void RichTextEditor::Revert(std::vector<RichTextEdit>& from, std::vector<RichTextEdit>& to, bool undo) {
  RichTextBox& box = *owner_;
  RichTextEdit edit = std::move(from.back());
  from.pop_back();
  box.model_.SetSelStart(edit.at);
  box.model_.SetSelLength(edit.inserted);
  RichFragment current = box.model_.SelRTF();
  box.ReplaceRange(edit.at, edit.at + edit.inserted, edit.removed);
  const std::int64_t end = box.model_.SelStart();
  to.push_back({edit.at, std::move(current), end - edit.at, box.caret_, false});
  MoveCaret(undo ? edit.caretBefore : end, false);
  emit box.UserEdited();
}

// ---- events ----

namespace {

bool IsEditingShortcut(QKeyEvent* event) {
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
  const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  const QChar c = text.at(0);
  if (c == QLatin1Char('\t')) return true;
  if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) return true;
  if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return c.isPrint() || c.category() == QChar::Other_Format || c.category() == QChar::Other_PrivateUse;
}

// Tab is a character of the document (a tab-separated list), not a move to the next control.
bool RichTextEditor::focusNextPrevChild(bool next) {
  if (!readOnly_) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void RichTextEditor::keyPressEvent(QKeyEvent* event) {
  RichTextBox& box = *owner_;
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    // Ctrl+letter is the control character, whatever text the platform attached to it.
    emit box.KeyPress(static_cast<char16_t>(key - Qt::Key_A + 1));
  } else if (key != Qt::Key_Delete) {
    for (const QChar ch : event->text()) emit box.KeyPress(ch.unicode());
  }

  const RichTextModel& model = box.model_;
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
    UserReplace(selFrom, selTo, View(text), true);
  } else {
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
  const bool committing = !event->commitString().isEmpty() || event->replacementLength() > 0;
  // Text composed over a selection replaces it, as typed text does.
  if ((committing || !event->preeditString().isEmpty()) && box.SelLength() > 0) DeleteSelection();
  if (committing) {
    std::int64_t from = box.caret_;
    std::int64_t to = box.caret_;
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
      from = std::clamp<std::int64_t>(box.caret_ + event->replacementStart(), 0, box.TextLength());
      to = std::clamp<std::int64_t>(from + event->replacementLength(), from, box.TextLength());
    }
    const QString commit = event->commitString();
    UserReplace(from, to, View(commit), true);
  }
  preedit_ = event->preeditString();
  preeditCursor_ = static_cast<int>(preedit_.size());
  preeditCaretShown_ = true;
  preeditFormats_.clear();
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      preeditCursor_ = std::clamp(attribute.start, 0, static_cast<int>(preedit_.size()));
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
      return CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(box.caret_ - start);
    case Qt::ImAnchorPosition:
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
    QGuiApplication::inputMethod()->commit();
  }
  MoveCaret(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
  dragging_ = true;
  event->accept();
}

void RichTextEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  const QRect area = viewport()->rect();
  if (!area.contains(dragPoint_)) {
    if (!dragScroll_.isActive()) dragScroll_.start(50, this);
  } else {
    dragScroll_.stop();
  }
  const QPoint inside(dragPoint_.x(), std::clamp(dragPoint_.y(), 0, std::max(0, area.bottom())));
  MoveCaret(PositionAt(inside), true);
}

void RichTextEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = false;
    dragScroll_.stop();
    PublishSelection();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void RichTextEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SelectWordAt(PositionAt(event->position().toPoint()));
  dragging_ = false;
}

void RichTextEditor::contextMenuEvent(QContextMenuEvent* event) {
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
    owner_->Select(0, owner_->TextLength());
    viewport()->update();
  });
  menu.exec(event->globalPos());
}

// Text dragged in from another program is inserted where it is dropped.
void RichTextEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

// While text is dragged over the document, a marker shows where it would land; the selection
// stays as it is until the drop.
void RichTextEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  event->acceptProposedAction();
  dropAt_ = PositionAt(event->position().toPoint());
  viewport()->update();
}

void RichTextEditor::dragLeaveEvent(QDragLeaveEvent* event) {
  dropAt_ = -1;
  viewport()->update();
  QAbstractScrollArea::dragLeaveEvent(event);
}

void RichTextEditor::dropEvent(QDropEvent* event) {
  dropAt_ = -1;
  viewport()->update();
  if (readOnly_ || !event->mimeData()->hasText()) return;
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  const std::int64_t at = PositionAt(event->position().toPoint());
  const QString text = event->mimeData()->text();
  UserReplace(at, at, View(text), false);
  event->acceptProposedAction();
  setFocus();
}

void RichTextEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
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
    viewport()->update(CaretRect().adjusted(-2, 0, 2, 0));
  } else if (event->timerId() == dragScroll_.timerId()) {
    const QRect area = viewport()->rect();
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
