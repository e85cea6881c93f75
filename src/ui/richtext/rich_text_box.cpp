#include "ui/richtext/rich_text_box.h"

#include <QKeyEvent>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "document/text_search.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// RichText text (any line ends) -> what the Qt document inserts: one '\n' per line break.
QString ToDocumentText(std::u16string_view text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  char16_t* to = reinterpret_cast<char16_t*>(out.data());
  char16_t* const begin = to;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      *to++ = u'\n';
    } else {
      *to++ = c;
    }
  }
  out.truncate(static_cast<qsizetype>(to - begin));
  return out;
}

// Qt document text (paragraph separators) -> RichText text (CR LF).
std::u16string FromDocumentText(const QString& text) {
  const std::u16string_view in = View(text);
  std::size_t breaks = 0;
  for (const char16_t c : in)
    if (c == kParagraphSeparator || c == u'\n') ++breaks;
  std::u16string out(in.size() + breaks, u'\0');
  std::size_t at = 0;
  for (const char16_t c : in) {
    if (c == kParagraphSeparator || c == u'\n') {
      out[at++] = u'\r';
      out[at++] = u'\n';
    } else {
      out[at++] = c;
    }
  }
  return out;
}

Rgb ColorOf(const QTextCharFormat& format) {
  if (!format.hasProperty(QTextFormat::ForegroundBrush)) return kBlack;
  const QColor color = format.foreground().color();
  return (static_cast<Rgb>(color.red()) << 16) | (static_cast<Rgb>(color.green()) << 8) |
         static_cast<Rgb>(color.blue());
}

QTextCharFormat FormatOf(Rgb color) {
  QTextCharFormat format;
  if (color != kBlack) format.setForeground(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  return format;
}

}  // namespace

// The editor itself: reports typed characters and keeps line breaks as paragraph breaks.
class RichTextEditor : public QPlainTextEdit {
 public:
  explicit RichTextEditor(RichTextBox* owner) : QPlainTextEdit(owner), owner_(owner) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    owner_->FlushSelection();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
      // Ctrl+letter is the control character, whatever text the platform attached to it.
      emit owner_->KeyPress(static_cast<char16_t>(key - Qt::Key_A + 1));
    } else if (key != Qt::Key_Delete) {
      for (const QChar ch : event->text()) emit owner_->KeyPress(ch.unicode());
    }
    // Shift+Enter would insert a line separator inside the paragraph, a break that Text()
    // could not show as CR LF; it makes an ordinary line break instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
      QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                      event->text(), event->isAutoRepeat(), static_cast<quint16>(event->count()));
      QPlainTextEdit::keyPressEvent(&plain);
      event->setAccepted(plain.isAccepted());
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    owner_->FlushSelection();
    QPlainTextEdit::mousePressEvent(event);
  }
  void inputMethodEvent(QInputMethodEvent* event) override {
    owner_->FlushSelection();
    QPlainTextEdit::inputMethodEvent(event);
  }

 private:
  RichTextBox* owner_;
};

// Marks document changes made through the RichText members, so that only the user's own
// edits raise UserEdited.
class ProgrammaticEdit {
 public:
  explicit ProgrammaticEdit(RichTextBox& box) : box_(box) { ++box_.programmaticDepth_; }
  ~ProgrammaticEdit() { --box_.programmaticDepth_; }
  ProgrammaticEdit(const ProgrammaticEdit&) = delete;
  ProgrammaticEdit& operator=(const ProgrammaticEdit&) = delete;

 private:
  RichTextBox& box_;
};

RichTextBox::RichTextBox(QWidget* parent) : QWidget(parent), editor_(new RichTextEditor(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  setFocusProxy(editor_);
  editor_->setFont(GothicFont(9));
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  connect(editor_->document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) {
            if (programmaticDepth_ != 0 || (removed == 0 && added == 0)) return;
            // Text still being composed in an input method is shown, not yet part of the text.
            const QTextBlock block = editor_->document()->findBlock(position);
            if (block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty()) return;
            emit UserEdited();
          });
}

RichTextBox::~RichTextBox() = default;

QPlainTextEdit* RichTextBox::Editor() const {
  const_cast<RichTextBox*>(this)->FlushSelection();
  return editor_;
}

QTextCursor RichTextBox::Cursor() const { return selectionPending_ ? selection_ : editor_->textCursor(); }

void RichTextBox::SetCursor(const QTextCursor& cursor) {
  selection_ = cursor;
  if (selectionPending_) return;
  selectionPending_ = true;
  QTimer::singleShot(0, this, [this] { FlushSelection(); });
}

void RichTextBox::FlushSelection() {
  if (!selectionPending_) return;
  selectionPending_ = false;
  ProgrammaticEdit guard(*this);
  // Placed again outside an edit block, so that the caret knows its column for the arrow keys.
  QTextCursor cursor = selection_;
  const int anchor = cursor.anchor();
  const int position = cursor.position();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
}

std::int64_t RichTextBox::ToTextPos(int docPos) const {
  const QTextBlock block = editor_->document()->findBlock(docPos);
  return static_cast<std::int64_t>(docPos) + (block.isValid() ? block.blockNumber() : editor_->document()->blockCount() - 1);
}

int RichTextBox::ToDocPos(std::int64_t textPos) const {
  QTextDocument* doc = editor_->document();
  if (textPos <= 0) return 0;
  const std::int64_t total = TextLength();
  if (textPos >= total) return doc->characterCount() - 1;
  // The last block whose first character in Text() is at or before textPos.
  int lo = 0;
  int hi = doc->blockCount() - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    const QTextBlock b = doc->findBlockByNumber(mid);
    if (static_cast<std::int64_t>(b.position()) + mid <= textPos) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  const QTextBlock block = doc->findBlockByNumber(lo);
  const std::int64_t offset = textPos - (static_cast<std::int64_t>(block.position()) + lo);
  // An offset on the LF of a line's CR LF falls back onto the CR: the end of the line.
  return block.position() + static_cast<int>(std::min<std::int64_t>(offset, block.length() - 1));
}

std::u16string RichTextBox::Text() const { return FromDocumentText(editor_->document()->toRawText()); }

void RichTextBox::SetText(std::u16string_view text) {
  ProgrammaticEdit guard(*this);
  selectionPending_ = false;
  editor_->setPlainText(ToDocumentText(text));
  editor_->setCurrentCharFormat(QTextCharFormat());
}

std::int64_t RichTextBox::TextLength() const {
  const QTextDocument* doc = editor_->document();
  return static_cast<std::int64_t>(doc->characterCount() - 1) + (doc->blockCount() - 1);
}

std::int64_t RichTextBox::SelStart() const {
  return ToTextPos(Cursor().selectionStart());
}

void RichTextBox::SetSelStart(std::int64_t start) {
  const int pos = ToDocPos(start);
  SetCursor(Positioned(pos, pos));
}

// Outside an edit block, placing a cursor lays out its line to find the caret's x position;
// for the many selections of a search that costs more than the search itself. The editor
// works the position out when it needs it.
QTextCursor RichTextBox::Positioned(int anchor, int position) {
  QTextCursor cursor = Cursor();
  cursor.beginEditBlock();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  cursor.endEditBlock();
  return cursor;
}

std::int64_t RichTextBox::SelLength() const {
  const QTextCursor cursor = Cursor();
  return ToTextPos(cursor.selectionEnd()) - ToTextPos(cursor.selectionStart());
}

void RichTextBox::SetSelLength(std::int64_t length) { SetSelection(SelStart(), length); }

void RichTextBox::SetSelection(std::int64_t start, std::int64_t length) {
  const int docStart = ToDocPos(start);
  const int docEnd = ToDocPos(ToTextPos(docStart) + std::max<std::int64_t>(length, 0));
  SetCursor(Positioned(docStart, docEnd));
}

std::u16string RichTextBox::SelText() const {
  return FromDocumentText(Cursor().selectedText());
}

void RichTextBox::SetSelText(std::u16string_view text) {
  ProgrammaticEdit guard(*this);
  QTextCursor cursor = Cursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  cursor.insertText(ToDocumentText(text), QTextCharFormat());
  cursor.endEditBlock();
  SetCursor(cursor);
}

void RichTextBox::SetSelColor(Rgb color) {
  ProgrammaticEdit guard(*this);
  QTextCursor cursor = Cursor();
  if (!cursor.hasSelection()) {
    FlushSelection();
    editor_->setCurrentCharFormat(FormatOf(color));
    return;
  }
  // mergeCharFormat cannot remove a property, so black is set as an explicit colour.
  QTextCharFormat format;
  format.setForeground(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  cursor.mergeCharFormat(format);
}

RichFragment RichTextBox::SelRTF() const {
  RichFragment fragment;
  const QTextCursor cursor = Cursor();
  const int from = cursor.selectionStart();
  const int to = cursor.selectionEnd();
  if (from == to) return fragment;
  QTextDocument* doc = editor_->document();
  for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (block.position() > from) fragment.text += u"\r\n";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment piece = it.fragment();
      const int a = std::max(piece.position(), from);
      const int b = std::min(piece.position() + piece.length(), to);
      if (a >= b) continue;
      const QString text = piece.text().mid(a - piece.position(), b - a);
      const Rgb color = ColorOf(piece.charFormat());
      const auto at = static_cast<std::int64_t>(fragment.text.size());
      fragment.text += View(text);
      if (color == kBlack) continue;
      if (!fragment.runs.empty() && fragment.runs.back().color == color &&
          fragment.runs.back().start + fragment.runs.back().length == at) {
        fragment.runs.back().length += b - a;
      } else {
        fragment.runs.push_back({at, b - a, color});
      }
    }
  }
  return fragment;
}

void RichTextBox::InsertFragment(QTextCursor& cursor, const RichFragment& fragment) {
  // One colour per character first, so that a run edge inside a CR LF cannot split the break.
  const std::u16string_view in = fragment.text;
  std::vector<Rgb> source(in.size(), kBlack);
  for (const ColorRun& run : fragment.runs) {
    const auto size = static_cast<std::int64_t>(source.size());
    const std::int64_t a = std::clamp<std::int64_t>(run.start, 0, size);
    const std::int64_t b = std::clamp<std::int64_t>(run.start + run.length, a, size);
    std::fill(source.begin() + a, source.begin() + b, run.color);
  }
  QString piece;
  Rgb pieceColor = kBlack;
  auto flush = [&] {
    if (!piece.isEmpty()) cursor.insertText(piece, FormatOf(pieceColor));
    piece.clear();
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    Rgb color = source[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') ++i;
      c = u'\n';
      color = pieceColor;  // a break carries no colour of its own
    }
    if (color != pieceColor) {
      flush();
      pieceColor = color;
    }
    piece += QChar(c);
  }
  flush();
}

void RichTextBox::SetSelRTF(const RichFragment& fragment) {
  ProgrammaticEdit guard(*this);
  QTextCursor cursor = Cursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  InsertFragment(cursor, fragment);
  cursor.endEditBlock();
  SetCursor(cursor);
}

std::int64_t RichTextBox::Find(std::u16string_view what, std::int64_t start, std::int64_t end) {
  const std::u16string needle = FoldCase(NormalizeLineEnds(what));
  if (needle.empty()) return -1;
  const std::int64_t total = TextLength();
  if (start < 0) start = SelStart() + SelLength();
  if (end < 0 || end > total) end = total;
  if (start > end) return -1;
  std::int64_t hit = -1;
  if (needle.find(u'\n') != std::u16string::npos) {
    // A search across lines is rare: it works on the whole text.
    hit = FindFolded(Text(), needle, start, end);
  } else {
    QTextDocument* doc = editor_->document();
    for (QTextBlock block = doc->findBlock(ToDocPos(start)); block.isValid(); block = block.next()) {
      const std::int64_t lineStart = static_cast<std::int64_t>(block.position()) + block.blockNumber();
      if (lineStart >= end) break;
      const QString line = block.text();
      const std::int64_t found = FindFolded(View(line), needle, start - lineStart, end - lineStart);
      if (found >= 0) {
        hit = lineStart + found;
        break;
      }
    }
  }
  if (hit >= 0) SetSelection(hit, static_cast<std::int64_t>(what.empty() ? 0 : NormalizeLineEnds(what).size()));
  return hit;
}

void RichTextBox::SetVisible(bool visible) {
  FlushSelection();
  setVisible(visible);
}

void RichTextBox::Refresh() {
  FlushSelection();
  repaint();
}

}  // namespace kirimo
