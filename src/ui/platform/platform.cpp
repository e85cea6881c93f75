/*
 * Helpers the windows share: buttons, colours, sizes counted in the font's characters and lines,
 * Qt's Japanese translations, font substitutions, window placement and select-on-focus for text
 * controls. Placement works on the outer rectangle, which is the window plus the frame the window
 * system draws; until the window has a frame of its own, it borrows the frame of another visible
 * window. A placement asked for before showing waits in an event filter for the Show event, and a
 * later request replaces any earlier one that is still waiting.
 */
#include "ui/platform/platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>


namespace kirimo {

namespace {

// Used when a widget has no screen of its own; it can be null when no screen exists.
QScreen* Screen() { return QGuiApplication::primaryScreen(); }

// Selection must wait until the click that gave the focus has placed its caret.
class SelectAllFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // It selects at once, then again after the event loop turns if the control still has focus, so
    // the caret a mouse click places does not undo the selection. Returning false lets the focus
    // event go on as usual.
    if (event->type() == QEvent::FocusIn) {
      auto* w = qobject_cast<QWidget*>(watched);
      SelectAllOnFocus(w);
      QTimer::singleShot(0, w, [w] { if (w->hasFocus()) SelectAllOnFocus(w); });
    }
    return false;
  }
};

}  // namespace

QPushButton* NamedButton(QWidget* owner, const QString& caption, const char* name, const QFont& font) {
  auto* button = new QPushButton(caption, owner);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(font);
  // With auto-default off, a button does not become the dialog's Enter button just because it has
  // focus.
  button->setAutoDefault(false);
  return button;
}

void SetColour(QWidget* control, const QColor& colour, QPalette::ColorRole role) {
  QPalette palette = control->palette();
  palette.setColor(role, colour);
  control->setPalette(palette);
}

int CharacterWidth(const QWidget* widget, double characters) {
  // For example, 110 characters at an average width of 7 px gives 770 px; lround rounds halves
  // away from zero.
  return static_cast<int>(std::lround(characters * widget->fontMetrics().averageCharWidth()));
}

int LineHeight(const QWidget* widget, double lines) {
  return static_cast<int>(std::lround(lines * widget->fontMetrics().lineSpacing()));
}

int ControlSpacing(const QWidget* widget) {
  const int spacing = widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
  // A style that reports no spacing (a value of zero or less) gets 6 px.
  return spacing > 0 ? spacing : 6;
}

bool InstallJapaneseTranslations() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Owned by the application object, which outlives every window.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // If the file does not load, the translator is deleted and false is returned; Qt's dialogs then
  // keep their built-in texts.
  if (!translator->load(QStringLiteral("qtbase_ja"), folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

void InstallFontSubstitutions() {
  QFont::insertSubstitution(QString::fromUtf16(kGothic), QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(QString::fromUtf16(kPGothic), QStringLiteral("IPAPGothic"));
}

QFont GothicFont(double pointSize) {
  QFont f(QString::fromUtf16(kGothic));
  f.setPointSizeF(pointSize);
  return f;
}

QRect CentredIn(const QRect& area, QRect window) {
  // Integer halving: a window 100 wide in an area 301 wide starting at x 0 lands at x 100. A
  // window larger than the area gets a negative offset.
  window.moveTo(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
  return window;
}

QRect KeptInside(const QRect& area, QRect window) {
  // Right and bottom are pulled in first, then left and top, so a window larger than the area
  // keeps its top-left corner visible. An area spanning x 0..799 and a window at x 700 that is 200
  // wide end with the window at x 600.
  window.moveRight(std::min(window.right(), area.right()));
  window.moveBottom(std::min(window.bottom(), area.bottom()));
  window.moveLeft(std::max(window.left(), area.left()));
  window.moveTop(std::max(window.top(), area.top()));
  return window;
}

QMargins FrameMargins(const QWidget* window) {
  // Before the window system has framed the window, the two rectangles are equal and the margins
  // are zero.
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

QRect AvailableArea(const QWidget* window) {
  const QScreen* s = window->screen() ? window->screen() : Screen();
  return s ? s->availableGeometry() : QRect();
}

namespace {

// The frame the window system will draw around `window`: known once it is on screen; before
// that, the frame another window of the program already has (the main window's), as the
// window manager gives them all the same.
QMargins ExpectedFrame(const QWidget* window) {
  const QMargins own = FrameMargins(window);
  // A window that is already visible keeps its own frame even when it is zero (frameless). Popups
  // never lend their frame.
  if (!own.isNull() || window->isVisible()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible() || other->windowType() == Qt::Popup) continue;
    const QMargins frame = FrameMargins(other);
    if (!frame.isNull()) return frame;
  }
  return own;
}

void PlaceNow(QWidget* window, const std::function<QRect(const QRect&)>& place) {
  const QMargins frame = ExpectedFrame(window);
  // For a top-level widget, pos() and move() both refer to the frame's top-left corner, so only
  // the size needs growing by the frame.
  const QRect outer(window->pos(), window->size().grownBy(frame));
  const QRect area = AvailableArea(window);
  QRect wanted = place(outer);
  // With no valid screen area, the wanted place is used as it is.
  if (area.isValid()) wanted = KeptInside(area, wanted);
  window->move(wanted.topLeft());
}

// Carries out a placement when its window is shown: the size is final then (the layout has
// been activated), and the move comes before the window is mapped and before QDialog would
// place it on its own.
class PlacementOnShow : public QObject {
 public:
  PlacementOnShow(QWidget* window, std::function<QRect(const QRect&)> place)
      : QObject(window), window_(window), place_(std::move(place)) {
    setObjectName(QStringLiteral("placementOnShow"));
  }
  // Replaced by a later placement: it is deleted once the current event is over.
  void Cancel() { place_ = nullptr; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter removes itself before placing, so only the first Show is handled. A cancelled
    // filter (place_ null) does nothing while it waits for deletion.
    if (watched == window_ && event->type() == QEvent::Show && place_) {
      window_->removeEventFilter(this);
      PlaceNow(window_, place_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<QRect(const QRect&)> place_;
};

}  // namespace

void PlaceWhenShown(QWidget* window, std::function<QRect(const QRect& outer)> place) {
  // A pending placement is unhooked, queued for deletion and cancelled, so the event being
  // delivered now cannot run it either.
  for (QObject* child : window->children()) {
    if (auto* earlier = dynamic_cast<PlacementOnShow*>(child)) {
      window->removeEventFilter(earlier);
      earlier->deleteLater();
      earlier->Cancel();
    }
  }
  // A window already shown is placed at once.
  if (window->isVisible()) {
    PlaceNow(window, place);
    return;
  }
  window->installEventFilter(new PlacementOnShow(window, std::move(place)));
}

void CenterOnScreen(QWidget* window) {
  PlaceWhenShown(window, [window](const QRect& outer) { return CentredIn(AvailableArea(window), outer); });
}

void CenterOverMain(QWidget* mainWindow, QWidget* dialog) {
  // Through the QPointer, a main window gone by show time means centring on the dialog's screen
  // area instead.
  PlaceWhenShown(dialog, [main = QPointer<QWidget>(mainWindow), dialog](const QRect& outer) {
    return CentredIn(main ? main->frameGeometry() : AvailableArea(dialog), outer);
  });
}

void SelectAllOnFocus(QWidget* control) {
  if (auto* line = qobject_cast<QLineEdit*>(control)) {
    line->selectAll();
  } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
    text->selectAll();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    plain->selectAll();
  }
}

void WireSelectAllOnFocus(QWidget* control) {
  // The filter is the control's child, so it is deleted with the control.
  control->installEventFilter(new SelectAllFilter(control));
}

}  // namespace kirimo
