// The document control's view: what is on screen, where each character stands, the caret.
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
// RichTextEditor: drawing, layout and the caret.

RichTextEditor::RichTextEditor(RichTextBox* owner) : QAbstractScrollArea(owner), owner_(owner) {
  // Strong focus lets both clicks and Tab give the editor the keyboard; the input method is
  // enabled here and switched with the read-only state in setReadOnly.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  // Drops are accepted on the viewport as well as on the scroll area, since the viewport is the
  // widget under the pointer.
  viewport()->setAcceptDrops(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // The vertical scroll bar counts lines, not pixels, so one step is one line and FirstVisibleLine
  // reads the value back directly.
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

void RichTextEditor::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  // A read-only editor turns the input method off, so it gets no preedit or composed text.
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

// At least 1, so the divisions by the line height in VisibleLines and PositionAt never divide by
// zero.
int RichTextEditor::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int RichTextEditor::VisibleLines() const {
  // Whole lines that fit below the top margin, at least one; e.g. a 400 px viewport with 16 px
  // lines gives (400 - 4) / 16 = 24.
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

std::int64_t RichTextEditor::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void RichTextEditor::UpdateScrollBars() {
  const RichTextModel& model = owner_->model_;
  // Scroll bars take int; a document of more lines than that scrolls through its first ones.
  const std::int64_t lines = std::min<std::int64_t>(model.LineCount(), INT32_MAX);
  const int visible = VisibleLines();
  // The range is the line count less a page, so the last line can sit at the bottom; e.g. 100
  // lines with 24 visible scroll from 0 to 76, and a document shorter than a page gets range 0.
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<std::int64_t>(0, lines - visible)));
  verticalScrollBar()->setPageStep(visible);
  // The cell width is rounded up so the cell estimate errs wide rather than cutting off the end of
  // a line.
  const int cell = std::max(1, static_cast<int>(std::ceil(CellWidth())));
  // Capped at half of int's range so that adding the margins below stays inside int.
  const std::int64_t estimate = std::min<std::int64_t>(widestCells_ * cell, INT32_MAX / 2);
  // The content width is the larger of the cell estimate and the widest line actually drawn, plus
  // a margin on both sides.
  const int content = static_cast<int>(std::max<std::int64_t>(estimate, widestPixels_)) + 2 * kMargin + 2;
  horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
  horizontalScrollBar()->setSingleStep(std::max(1, cell * 2));
}

void RichTextEditor::TextReset() {
  // A line number of -1 marks the CellSteps cache as empty, since the text it counted is gone.
  cellCache_.line = -1;
  widestPixels_ = 0;
  // -1 means no column is remembered.
  desiredX_ = -1;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

// Widens widestCells_ to cover every line from the one holding from to the one holding to; here it
// only ever grows.
void RichTextEditor::NoteWidths(std::int64_t from, std::int64_t to) {
  const RichTextModel& model = owner_->model_;
  const std::int64_t first = model.LineOf(from);
  const std::int64_t last = model.LineOf(to);
  // Short lines are measured a stretch of them at a time (WidestLineCells takes the widest of
  // the lines of a text), so that a whole document's edit copies no line on its own.
  constexpr std::int64_t kStretch = 1 << 16;
  std::int64_t stretchFrom = -1, stretchTo = -1;
  // Measures the lines gathered so far as one text and closes the stretch; with no stretch open it
  // does nothing.
  auto measureStretch = [&] {
    if (stretchFrom >= 0)
      widestCells_ = std::max(widestCells_, WidestLineCells(model.TextAt(stretchFrom, stretchTo - stretchFrom)));
    stretchFrom = -1;
  };
  for (std::int64_t line = first; line <= last; ++line) {
    const std::int64_t start = model.LineStart(line);
    const std::int64_t end = model.LineEnd(line);
    if (end - start > kLongLine) {
      // The open stretch is measured first so that a stretch is always one unbroken run of short
      // lines; the long line's width then comes from CellsBefore at its end, which reads it in
      // cached blocks.
      measureStretch();
      widestCells_ = std::max(widestCells_, CellsBefore(line, end - start));
      continue;
    }
    if (stretchFrom < 0) stretchFrom = start;
    stretchTo = end;
    // E.g. a run of 1000-character lines is measured as one text about every 65 lines.
    if (stretchTo - stretchFrom >= kStretch) measureStretch();
  }
  measureStretch();
}

void RichTextEditor::TextReplaced(std::int64_t from, std::int64_t to) {
  // An edit may have changed the cached line's text, so its cell steps are dropped before
  // NoteWidths counts again.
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
  // The flag keeps one queued reveal however many selection changes come before the event loop
  // runs; RevealCaret clears it, so a direct reveal in between makes the queued one do nothing.
  revealPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (!revealPending_) return;
    revealPending_ = false;
    RevealCaret();
  });
}

void RichTextEditor::RestartBlink() {
  // The caret is shown at once after any change, whatever phase the blink was in.
  caretOn_ = true;
  // A full blink cycle is the application's cursor flash time, so the caret toggles every half of
  // it; a time of 0 means no blinking and the timer stops.
  const int period = QApplication::cursorFlashTime() / 2;
  if (hasFocus() && period > 0) {
    blink_.start(period, this);
  } else {
    blink_.stop();
  }
}

qreal RichTextEditor::CellWidth() const {
  const QFontMetricsF metrics(font());
  // One cell is the wider of an 'M' and half of a two-cell character, matching the one and two
  // cells that Cells gives.
  return std::max(metrics.horizontalAdvance(QLatin1Char('M')), metrics.horizontalAdvance(QChar(0x3042)) / 2);
}

// IndexProgressDialog cell counts of a long line every kCellStep characters, kept until the text changes,
// so that finding the piece on screen does not read the whole line each time.
const std::vector<std::int64_t>& RichTextEditor::CellSteps(std::int64_t line) const {
  // Only one line is cached; asking for another line recounts from scratch.
  if (cellCache_.line == line) return cellCache_.steps;
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  cellCache_.line = line;
  // steps[k] holds the cells of the first k * kCellStep characters, so steps[0] is always 0.
  cellCache_.steps.assign(1, 0);
  std::int64_t cells = 0;
  for (std::int64_t at = 0; at < length; at += kCellStep) {
    const std::int64_t n = std::min(kCellStep, length - at);
    for (const char16_t c : model.TextAt(start + at, n)) cells += Cells(c);
    // Only full blocks are recorded; e.g. a 10000-character line gives entries for 0, 4096 and
    // 8192 characters, and its last 1808 characters are counted when needed.
    if (n == kCellStep) cellCache_.steps.push_back(cells);
  }
  return cellCache_.steps;
}

std::int64_t RichTextEditor::CellsBefore(std::int64_t line, std::int64_t offset) const {
  const RichTextModel& model = owner_->model_;
  const std::vector<std::int64_t>& steps = CellSteps(line);
  // The nearest recorded block at or before offset, clamped to the last entry because a partial
  // tail block has none; e.g. offset 9000 starts from steps[2] at 8192 and counts 808 characters.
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
    // Returns the character whose cells hold the wanted cell: with narrow characters and cells 5,
    // the sum first exceeds 5 at the sixth character, offset 5; a two-cell character is returned
    // whichever of its cells is asked for.
    if (sum > cells) return at;
    ++at;
  }
  // A count at or beyond the line's total cells ends the scan and gives the line length.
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
  // Lines of kLongLine characters or fewer are laid out whole.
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
  // Neither edge is left between the halves of a surrogate pair, so the layout never gets half a
  // character: the start moves back onto the high half, the end forward past the low half.
  if (lowSurrogate(piece.from)) --piece.from;
  if (lowSurrogate(piece.to)) ++piece.to;
  // The piece's x is its cell estimate turned into pixels.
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
  // The scroll value counts the left margin too, so it is taken off to get a text x.
  const qreal left = std::max(0, horizontalScrollBar()->value() - kMargin);
  const qreal right = left + viewport()->width();
  // The first character on screen stands where the cell estimate puts it; the rest of the
  // piece is placed around it with the font's own widths, and the piece is lengthened until
  // it reaches the right edge, however narrow its characters are.
  const std::int64_t first = OffsetAtCells(line, static_cast<std::int64_t>(left / cell));
  // The piece covers the offsets estimated at the viewport's left and right edges, widened by
  // PieceAround's slack.
  Piece piece = PieceAround(line, first, OffsetAtCells(line, static_cast<std::int64_t>(right / cell)) + 1);
  const qreal firstX = static_cast<qreal>(CellsBefore(line, first)) * cell;
  for (;;) {
    QTextLayout layout;
    LayOut(layout, piece, false);
    const QTextLine text = layout.lineAt(0);
    if (!text.isValid()) break;
    // x is set so that the first on-screen character lands on its estimate: e.g. if the layout
    // puts it 150 px into the piece and its estimate is 9000 px, the piece starts at 8850 px.
    piece.x = firstX - text.cursorToX(static_cast<int>(first - piece.from));
    // Stops once the piece reaches the line's end or its right edge passes the viewport's;
    // otherwise narrow characters would leave a blank gap on the right.
    if (piece.to >= length || piece.x + text.naturalTextWidth() >= right) break;
    // The next try lengthens the piece to the right by about its own length and lays it out again.
    piece = PieceAround(line, piece.from + kSlack, piece.to + (piece.to - piece.from));
  }
  return piece;
}

// Where the caret's preedit stands in a piece's layout, or -1 when it is not in the piece.
int RichTextEditor::PreeditAt(const Piece& piece) const {
  if (preedit_.isEmpty()) return -1;
  const std::int64_t at = owner_->caret_ - piece.lineStart;
  // The end of the piece counts as inside, so a caret just after its last character still shows
  // the preedit there.
  if (owner_->model_.LineOf(owner_->caret_) != piece.line || at < piece.from || at > piece.to) return -1;
  return static_cast<int>(at - piece.from);
}

void RichTextEditor::LayOut(QTextLayout& layout, const Piece& piece, bool withFormats) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t start = piece.lineStart + piece.from;
  const std::int64_t length = piece.to - piece.from;
  // The layout holds only the piece's text, so every layout index counts from piece.from.
  layout.setText(ToQString(model.TextAt(start, length)));
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabStop);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const int preeditAt = PreeditAt(piece);
  // The preedit exists only in the layout; the model never holds it.
  if (preeditAt >= 0) layout.setPreeditArea(preeditAt, preedit_);
  if (withFormats) {
    QList<QTextLayout::FormatRange> formats;
    const std::vector<Rgb> colors = model.ColorsAt(start, length);
    // Runs of equal colour become one format range; e.g. colours A A B B B give ranges 0 to 2 and
    // 2 to 5.
    for (std::size_t i = 0; i < colors.size();) {
      std::size_t j = i + 1;
      while (j < colors.size() && colors[j] == colors[i]) ++j;
      // Black runs get no format and are drawn with the painter's own pen.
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
      // An input method that sends no formats of its own gets its whole preedit underlined.
      if (preeditFormats_.isEmpty()) {
        QTextLayout::FormatRange underline;
        underline.start = preeditAt;
        underline.length = static_cast<int>(preedit_.size());
        underline.format.setFontUnderline(true);
        formats.append(underline);
      }
      for (QTextLayout::FormatRange range : preeditFormats_) {
        // The input method's formats count within the preedit, so they are shifted to where it
        // starts.
        range.start += preeditAt;
        formats.append(range);
      }
    }
    layout.setFormats(formats);
  }
  layout.beginLayout();
  // One unwrapped line at the origin; callers read it as lineAt(0) and place it through the origin
  // they draw at.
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
  // The widest line drawn is gathered while painting and applied afterwards.
  int widest = widestPixels_;
  int y = kMargin;
  for (std::int64_t line = FirstVisibleLine(); line < model.LineCount() && y < viewport()->height();
       ++line, y += lineHeight) {
    // Lines outside the damaged rectangle are skipped before any layout is built.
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
    // selFrom <= pieceEnd keeps a selection that starts right after the piece's last character,
    // for the line-break block below.
    if (selFrom < selTo && selFrom <= pieceEnd && selTo > pieceStart) {
      QTextLayout::FormatRange range;
      // Both ends are clamped to the piece and made relative to its start.
      range.start = static_cast<int>(std::max(selFrom, pieceStart) - pieceStart);
      range.length = static_cast<int>(std::min(selTo, pieceEnd) - pieceStart) - range.start;
      range.format.setBackground(highlight);
      range.format.setForeground(highlighted);
      selections.append(range);
      // Only when the selection runs past this line's end, the piece reaches that end and a next
      // line exists, that is, when the line break itself is selected.
      if (selTo > end && pieceEnd == end && line + 1 < model.LineCount()) {
        // The selected line break shows as a narrow block behind the line.
        const qreal x = layout.lineAt(0).naturalTextWidth();
        painter.fillRect(QRectF(origin.x() + x, y, fontMetrics().horizontalAdvance(QLatin1Char(' ')), lineHeight),
                         highlight);
      }
    }
    layout.draw(&painter, origin, selections);
    // Only a line laid out whole gives its true width; pieces of long lines are left to the cell
    // estimate.
    if (piece.from == 0 && pieceEnd == end)
      widest = std::max(widest, static_cast<int>(layout.lineAt(0).naturalTextWidth()) + 1);
    if (dropAt_ >= pieceStart && dropAt_ <= pieceEnd && model.LineOf(dropAt_) == line)
      layout.drawCursor(&painter, origin, static_cast<int>(dropAt_ - pieceStart), 2);
    // The caret is drawn only in the focused editor during the on phase of the blink, and during
    // composition only when the input method asks for it to be shown.
    if (line == caretLine && focused && caretOn_ && (preedit_.isEmpty() || preeditCaretShown_) &&
        owner_->caret_ >= pieceStart && owner_->caret_ <= pieceEnd) {
      int at = static_cast<int>(owner_->caret_ - pieceStart);
      // Inside a preedit, the caret's place within the composed text is added.
      if (PreeditAt(piece) >= 0) at += preeditCursor_;
      layout.drawCursor(&painter, origin, at, 1);
    }
  }
  if (widest > widestPixels_) {
    widestPixels_ = widest;
    // Deferred to the event loop so the scroll range does not change in the middle of a paint.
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
    // Pixel widths measured with the old font no longer hold; the cell estimate follows the new
    // CellWidth.
    widestPixels_ = 0;
    UpdateScrollBars();
    viewport()->update();
  }
}

void RichTextEditor::scrollContentsBy(int, int) {
  viewport()->update();
  // Scrolling moves the caret on screen, so the input method is told its new place.
  CaretMoved();
}

int RichTextEditor::XOf(std::int64_t pos) const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(pos);
  const std::int64_t offset = pos - model.LineStart(line);
  Piece piece = VisiblePiece(line);
  // The visible piece comes first so the x agrees with drawing; a position off screen gets a piece
  // of its own around it.
  if (offset < piece.from || offset > piece.to) piece = PieceAround(line, offset, offset);
  QTextLayout layout;
  LayOut(layout, piece, false);
  int at = static_cast<int>(offset - piece.from);
  if (pos == owner_->caret_ && PreeditAt(piece) >= 0) at += preeditCursor_;
  // A text x: neither margin nor scroll is applied, which CaretRect adds.
  return static_cast<int>(piece.x + layout.lineAt(0).cursorToX(at));
}

std::int64_t RichTextEditor::PositionAtX(std::int64_t line, int x) const {
  const RichTextModel& model = owner_->model_;
  // Clamping lets a drag above the first or below the last line land on them.
  line = std::clamp<std::int64_t>(line, 0, model.LineCount() - 1);
  const std::int64_t start = model.LineStart(line);
  const std::int64_t length = model.LineEnd(line) - start;
  Piece piece = VisiblePiece(line);
  QTextLayout layout;
  LayOut(layout, piece, false);
  // Only a long line can have an x outside its piece.
  if (length > kLongLine && (x < piece.x || x > piece.x + layout.lineAt(0).naturalTextWidth())) {
    // Off the part on screen (a drag beyond the edge): near the estimated place instead.
    const std::int64_t near = OffsetAtCells(line, static_cast<std::int64_t>(std::max(0, x) / CellWidth()));
    piece = PieceAround(line, near, near);
    layout.clearLayout();
    LayOut(layout, piece, false);
  }
  // Between characters, so a click lands on the nearer boundary.
  int at = layout.lineAt(0).xToCursor(x - piece.x, QTextLine::CursorBetweenCharacters);
  const int preeditAt = PreeditAt(piece);
  // A layout index past the preedit's start maps back to document text: inside the preedit it goes
  // to its start, after it moves back by its length; e.g. a two-character preedit at 3 turns index
  // 4 into 3 and index 7 into 5.
  if (preeditAt >= 0 && at > preeditAt) at = std::max(preeditAt, at - static_cast<int>(preedit_.size()));
  return start + std::clamp<std::int64_t>(piece.from + at, 0, length);
}

std::int64_t RichTextEditor::PositionAt(const QPoint& point) const {
  // Integer division truncates toward zero, so a point above the margin needs the extra -1; e.g. y
  // 1 with margin 4 gives line FirstVisibleLine() - 1.
  const std::int64_t line = FirstVisibleLine() + (point.y() - kMargin) / LineHeight() -
                            (point.y() < kMargin ? 1 : 0);
  return PositionAtX(line, point.x() - kMargin + horizontalScrollBar()->value());
}

QRect RichTextEditor::CaretRect() const {
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(owner_->caret_);
  const int x = kMargin - horizontalScrollBar()->value() + XOf(owner_->caret_);
  const std::int64_t y = kMargin + (line - FirstVisibleLine()) * LineHeight();
  // y is clamped so that a caret far off screen still fits an int, e.g. one a billion lines below
  // the view.
  return QRect(x, static_cast<int>(std::clamp<std::int64_t>(y, -LineHeight(), INT32_MAX / 2)), 1,
               LineHeight());
}

void RichTextEditor::RevealCaret() {
  revealPending_ = false;
  const RichTextModel& model = owner_->model_;
  const std::int64_t line = model.LineOf(owner_->caret_);
  const std::int64_t first = FirstVisibleLine();
  const int visible = VisibleLines();
  // Scrolls only when needed, putting the caret's line at the top when it is above the view and at
  // the bottom when it is below.
  if (line < first) {
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::int64_t>(line, INT32_MAX)));
  } else if (line >= first + visible) {
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::int64_t>(line - visible + 1, INT32_MAX)));
  }
  // On a very long line the caret's x depends on the piece on screen, which the scroll
  // changes: a second look settles it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int x = XOf(owner_->caret_);
    // A caret beyond the horizontal range, where the estimate was too narrow, widens the range
    // first so the scroll can reach it.
    if (x + 2 * kMargin > horizontalScrollBar()->maximum() + viewport()->width()) {
      widestPixels_ = std::max(widestPixels_, x + 1);
      UpdateScrollBars();
    }
    const int left = horizontalScrollBar()->value();
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    // The caret is brought back a quarter of the width inside the view; e.g. with a width of 400,
    // a caret past the left edge scrolls to x - 100 and one past the right to x - 300.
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
  // At the end of a line a forward step goes to the next line's start, crossing the line break in
  // one step; at the end of the last line it stays.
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
  // Extending keeps the anchor and moves only the caret end; otherwise both ends collapse onto
  // pos.
  owner_->Select(extend ? owner_->anchor_ : pos, pos);
  if (!keepColumn) desiredX_ = -1;
  RestartBlink();
  RevealCaret();
  viewport()->update();
  // Only an extended selection is marked for the primary selection; PublishSelection sends it
  // later.
  if (extend) selectionToPublish_ = true;
  CaretMoved();
}

void RichTextEditor::CaretMoved() {
  // Makes Qt query the input method properties again, such as where the caret stands.
  updateMicroFocus();
}

// The X11 primary selection gets the selected text once the mouse button or the key is let
// go, not at every step of a drag over a long list.
void RichTextEditor::PublishSelection() {
  if (!selectionToPublish_) return;
  selectionToPublish_ = false;
  // Nothing is sent for an empty selection or where the clipboard has no primary selection.
  if (owner_->SelLength() > 0 && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(ForClipboard(owner_->SelText()), QClipboard::Selection);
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
    // At a boundary the word starts at the given place, unless that is the end of the text;
    // elsewhere it starts at the previous boundary, where -1 means there is none.
    from = finder.isAtBoundary() && at < text.size() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    to = finder.toNextBoundary();
    if (from < 0) from = 0;
    // -1 means no next boundary, so the word runs to the end of the text.
    if (to < 0) to = static_cast<int>(text.size());
    // A word that reaches an edge of a long line's piece may go on beyond it.
    if ((from > 0 || piece.from == 0) && (to < text.size() || piece.to >= length)) break;
  }
  owner_->Select(start + from, start + to);
  desiredX_ = -1;
  RevealCaret();
  viewport()->update();
  // A double-clicked word is published at once, as there is no drag to wait for.
  selectionToPublish_ = true;
  PublishSelection();
  CaretMoved();
}

}  // namespace kirimo
