#pragma once
// What the document control's three parts share: sizes and the character-cell arithmetic.

#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "document/rich_text.h"
#include "ui/platform/platform.h"

namespace kirimo::rich_text_detail {

inline constexpr int kMargin = 4;            // pixels left of the text and above the first line
inline constexpr qreal kTabStop = 80;        // pixels, as Qt's own editors
// Lines longer than this are laid out only around the part on screen or at the caret.
inline constexpr std::int64_t kLongLine = 3000;
inline constexpr std::int64_t kCellStep = 4096;

inline std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Narrow characters take one cell, everything else two: an estimate of a line's width that
// needs no font, so that the whole document can be measured when it is opened.
inline int Cells(char16_t c) {
  if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) return c == u'\t' ? 8 : 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 0;  // the second half of a surrogate pair
  return 2;
}

inline std::int64_t WidestLineCells(std::u16string_view text) {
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

inline QColor ToQColor(Rgb color) { return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

// Line breaks as the clipboard and other programs on this platform expect them.
inline QString ForClipboard(std::u16string_view text) {
  QString out = ToQString(text);
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}


}  // namespace kirimo::rich_text_detail
