#pragma once
// Window-side routines every window shares: fonts, sizes from the font, placement, focus selection.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace kirimo {

// ---- Fonts ----------------------------------------------------------------------------------
// The design names the fonts "ＭＳ ゴシック" and "ＭＳ Ｐゴシック"; they are kept and mapped to the
// IPA Gothic fonts. Call once after the application object exists.
void InstallFontSubstitutions();
inline constexpr char16_t kGothic[] = u"ＭＳ ゴシック";
inline constexpr char16_t kPGothic[] = u"ＭＳ Ｐゴシック";
QFont GothicFont(double pointSize);

// ---- Language -------------------------------------------------------------------------------
// Qt's own dialogs and standard buttons (file dialogs, はい / いいえ / キャンセル) speak Japanese,
// whatever the locale, from Debian's Qt translations. False when they are not installed: the
// program then runs with Qt's English texts. Call once after the application object exists.
bool InstallJapaneseTranslations();

// ---- Sizes from the font ---------------------------------------------------------------------
// The width of `characters` average characters of `widget`'s font, and the height of `lines`
// lines: what a field sized for its content asks for, whatever the font and the screen.
int CharacterWidth(const QWidget* widget, double characters);
int LineHeight(const QWidget* widget, double lines);
// The spacing of the style between related controls, and around a window's content.
int ControlSpacing(const QWidget* widget);

// ---- Placement (outer rectangles, frame included) -----------------------------------------------
// The window moved to the middle of `area`; its size is kept.
QRect CentredIn(const QRect& area, QRect window);
// Moves the window to the middle of its screen, its title bar kept on the screen.
void CenterOnScreen(QWidget* window);
// Moves the dialog to the middle of the main window.
void CenterOverMain(QWidget* mainWindow, QWidget* dialog);

// ---- Focus ----------------------------------------------------------------------------------
// Selects the whole text of a line edit or text edit; any other control is left alone.
void SelectAllOnFocus(QWidget* control);
// Makes `control` select its whole text whenever it gets the focus, a mouse click included.
void WireSelectAllOnFocus(QWidget* control);

// ---- Text -----------------------------------------------------------------------------------
inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace kirimo
