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
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/common.h"

namespace kirimo {

namespace {

constexpr double kTwipsPerInch = 1440.0;

QScreen* Screen() { return QGuiApplication::primaryScreen(); }

double DpiX() {
  QScreen* s = Screen();
  return s ? s->logicalDotsPerInchX() : 96.0;
}
double DpiY() {
  QScreen* s = Screen();
  return s ? s->logicalDotsPerInchY() : 96.0;
}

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

int TwipsToPixelsX(double twips) { return static_cast<int>(std::lround(twips * DpiX() / kTwipsPerInch)); }
int TwipsToPixelsY(double twips) { return static_cast<int>(std::lround(twips * DpiY() / kTwipsPerInch)); }
double PixelsToTwipsX(int pixels) { return pixels * kTwipsPerInch / DpiX(); }
double PixelsToTwipsY(int pixels) { return pixels * kTwipsPerInch / DpiY(); }
QSize TwipsToPixels(double widthTwips, double heightTwips) {
  return {TwipsToPixelsX(widthTwips), TwipsToPixelsY(heightTwips)};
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

namespace {

TwipsRect OuterTwips(const QWidget* window) {
  const QRect r = window->frameGeometry();
  return {PixelsToTwipsX(r.x()), PixelsToTwipsY(r.y()), PixelsToTwipsX(r.width()), PixelsToTwipsY(r.height())};
}

void MoveToTwips(QWidget* window, const TwipsRect& place) {
  QPoint at(TwipsToPixelsX(place.left), TwipsToPixelsY(place.top));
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
  const QRect screen = s->geometry();
  MoveToTwips(window, CenterOnScreen(OuterTwips(window), PixelsToTwipsX(screen.width()),
                                     PixelsToTwipsY(screen.height())));
}

void CenterOverMain(QWidget* mainWindow, QWidget* dialog) {
  MoveToTwips(dialog, CenterOverMain(OuterTwips(mainWindow), OuterTwips(dialog)));
}

namespace {

// Keeps a window at least as large as its designed size and as its layout asks for: a font
// changed later (the user's, or the system's) grows it rather than cutting captions off.
class DesignedSize : public QObject {
 public:
  DesignedSize(QWidget* window, QSize design, bool fixed) : QObject(window), design_(design), fixed_(fixed) {
    window->installEventFilter(this);
    Fit(window, true);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The layout answers the request after this filter; the fit follows once it has.
    if (event->type() == QEvent::LayoutRequest && !pending_) {
      pending_ = true;
      auto* window = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, this, [this, window] {
        pending_ = false;
        Fit(window, false);
      });
    }
    return false;
  }

 private:
  void Fit(QWidget* window, bool first) {
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize need = design_.expandedTo(window->sizeHint());
    if (fixed_) {
      // Never smaller once grown: the user's place for it stays as it was.
      const QSize size = first ? need : need.expandedTo(window->size());
      if (first || size != window->size()) window->setFixedSize(size);
    } else if (first || need != window->minimumSize()) {
      window->setMinimumSize(need);
      if (first) window->resize(need);
    }
  }

  QSize design_;
  bool fixed_;
  bool pending_ = false;
};

}  // namespace

void ApplyDesignedSize(QWidget* window, double widthTwips, double heightTwips, bool fixed) {
  new DesignedSize(window, TwipsToPixels(widthTwips, heightTwips), fixed);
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
