#pragma once
// Window-side routines every window shares: fonts, sizes from the font, placement, focus selection.

#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QPushButton;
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

// ---- Controls -------------------------------------------------------------------------------
// A push button named `name` (for tests and the tab order) in `font`; Enter does not press it
// unless it is made the default.
QPushButton* NamedButton(QWidget* owner, const QString& caption, const char* name, const QFont& font);
// The colour `role` of the control's palette (its text, QPalette::WindowText, unless told).
void SetColour(QWidget* control, const QColor& colour, QPalette::ColorRole role = QPalette::WindowText);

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
// The window moved into `area`: wholly inside where it fits, else its top left at the area's
// top left (its title bar and first controls within reach); its size is kept.
QRect KeptInside(const QRect& area, QRect window);
// Places the window where `place` puts its outer rectangle, once the window has the size it is
// shown with: when it is shown, or at once when it is on screen already. The place is then
// kept inside the available area of the window's screen (KeptInside). A later call replaces
// an earlier one not yet carried out.
void PlaceWhenShown(QWidget* window, std::function<QRect(const QRect& outer)> place);
// The middle of the window's screen (its available area).
void CenterOnScreen(QWidget* window);
// The middle of the main window.
void CenterOverMain(QWidget* mainWindow, QWidget* dialog);
// The frame the window system draws around a shown window; none before it is shown.
QMargins FrameMargins(const QWidget* window);
// The available area of the window's screen (the primary screen before it has one).
QRect AvailableArea(const QWidget* window);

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
