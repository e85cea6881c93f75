#pragma once
// Window-side routines every window shares: twips, fonts, placement, focus selection.

#include <QFont>
#include <QPoint>
#include <QPushButton>
#include <QSize>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace kirimo {

// ---- Twips: 1440 per inch, at the screen's logical resolution --------------------------------
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);
QSize TwipsToPixels(double widthTwips, double heightTwips);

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

// ---- Placement (outer sizes, frame included; the arithmetic is common.h's, in twips) ---------
void CenterOnScreen(QWidget* window);
void CenterOverMain(QWidget* mainWindow, QWidget* dialog);

// ---- Size ---------------------------------------------------------------------------------
// A window laid out by its layout starts at its designed client size (twips), grown where the
// layout needs more so that every caption shows whole (another font, a larger font size). A
// fixed window keeps that size; any other keeps it as its minimum.
void ApplyDesignedSize(QWidget* window, double widthTwips, double heightTwips, bool fixed);

// A button at least as large as designed, larger where its caption needs it in its font.
class DesignedButton : public QPushButton {
 public:
  DesignedButton(const QString& caption, QSize designed, QWidget* parent)
      : QPushButton(caption, parent), designed_(designed) {}
  QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(designed_); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QSize designed_;
};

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
