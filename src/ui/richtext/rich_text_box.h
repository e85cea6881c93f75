#pragma once
// The document control on the screen: a plain-text editor that keeps character colours,
// behind the RichText interface the engine uses.
//
// Qt's document counts a paragraph break as one character; RichText positions count it as
// CR LF. Positions are mapped through the block number of the position (a logarithmic look-up
// in the document), so no operation walks the text from its start.

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>

#include "document/rich_text.h"

namespace kirimo {

class RichTextEditor;

class RichTextBox : public QWidget, public RichText {
  Q_OBJECT

 public:
  explicit RichTextBox(QWidget* parent = nullptr);
  ~RichTextBox() override;

  // RichText
  std::u16string Text() const override;
  void SetText(std::u16string_view text) override;
  std::int64_t TextLength() const override;
  std::int64_t SelStart() const override;
  void SetSelStart(std::int64_t start) override;
  std::int64_t SelLength() const override;
  void SetSelLength(std::int64_t length) override;
  std::u16string SelText() const override;
  void SetSelText(std::u16string_view text) override;
  void SetSelColor(Rgb color) override;
  RichFragment SelRTF() const override;
  void SetSelRTF(const RichFragment& fragment) override;
  std::int64_t Find(std::u16string_view what, std::int64_t start = -1,
                    std::int64_t end = -1) override;
  void SetVisible(bool visible) override;
  void Refresh() override;

  // The inner editor, for focus, scrolling and tests that type into it. The selection set
  // through RichText reaches it when the event loop next runs (or at this call): a batch of
  // edits then scrolls the view once rather than after every step.
  QPlainTextEdit* Editor() const;
  void FlushSelection();

  // Document position <-> RichText position (line breaks as two characters).
  std::int64_t ToTextPos(int docPos) const;
  int ToDocPos(std::int64_t textPos) const;

 signals:
  // Every character typed into the control, control characters included (Enter, Backspace,
  // Ctrl+C, Ctrl+V...). Keys without a character (Delete, arrows, function keys) raise none.
  void KeyPress(char16_t character);
  // Any change of the content made by the user rather than by the program: typing, deleting,
  // pasting or dropping, undo.
  void UserEdited();

 private:
  void InsertFragment(QTextCursor& cursor, const RichFragment& fragment);
  void SetSelection(std::int64_t start, std::int64_t length);
  QTextCursor Cursor() const;
  QTextCursor Positioned(int anchor, int position);
  void SetCursor(const QTextCursor& cursor);

  RichTextEditor* editor_;
  int programmaticDepth_ = 0;
  QTextCursor selection_;  // the selection while it waits to reach the editor
  bool selectionPending_ = false;
  friend class ProgrammaticEdit;
};

}  // namespace kirimo
