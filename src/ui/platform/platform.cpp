#include "ui/platform/platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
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

QScreen* Screen() { return QGuiApplication::primaryScreen(); }

// Selection must wait until the click that gave the focus has placed its caret.
class SelectAllFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      auto* w = qobject_cast<QWidget*>(watched);
      SelectAllOnFocus(w);
      QTimer::singleShot(0, w, [w] { if (w->hasFocus()) SelectAllOnFocus(w); });
    }
    return false;
  }
};

}  // namespace

int CharacterWidth(const QWidget* widget, double characters) {
  return static_cast<int>(std::lround(characters * widget->fontMetrics().averageCharWidth()));
}

int LineHeight(const QWidget* widget, double lines) {
  return static_cast<int>(std::lround(lines * widget->fontMetrics().lineSpacing()));
}

int ControlSpacing(const QWidget* widget) {
  const int spacing = widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
  return spacing > 0 ? spacing : 6;
}

bool InstallJapaneseTranslations() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Owned by the application object, which outlives every window.
  auto* translator = new QTranslator(QCoreApplication::instance());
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
  window.moveTo(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
  return window;
}

namespace {

void MoveOuterTo(QWidget* window, QPoint at) {
  // A window larger than the screen (a large font at 200%) would be centred with its title bar
  // above or left of the screen, out of reach: its top left corner stays on the screen.
  if (const QScreen* s = window->screen() ? window->screen() : Screen()) {
    const QRect screen = s->geometry();
    at.setX(std::max(at.x(), screen.left()));
    at.setY(std::max(at.y(), screen.top()));
  }
  window->move(at);
}

}  // namespace

void CenterOnScreen(QWidget* window) {
  QScreen* s = window->screen() ? window->screen() : Screen();
  if (!s) return;
  MoveOuterTo(window, CentredIn(s->geometry(), window->frameGeometry()).topLeft());
}

void CenterOverMain(QWidget* mainWindow, QWidget* dialog) {
  MoveOuterTo(dialog, CentredIn(mainWindow->frameGeometry(), dialog->frameGeometry()).topLeft());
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
  control->installEventFilter(new SelectAllFilter(control));
}

}  // namespace kirimo
