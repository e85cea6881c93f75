#pragma once
// What the window tests share: a control found by its object name, the captions a layout cuts
// off, and the order Tab walks through a window.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <vector>

namespace kirimo::test {

// The control named `name` inside `window`; a missing one ends the test run loudly, since every
// later step would only dereference null.
template <class T>
T* Control(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no control named %s in %s", name, qPrintable(window.objectName()));
  return found;
}

// Labels, check boxes, radio buttons and push buttons shown smaller than their text needs:
// "name: hint WxH > shown WxH" for each. Word-wrapped labels are measured at their width.
inline QStringList CutOffCaptions(const QWidget& window) {
  QStringList cut;
  auto check = [&cut](const QWidget* w, QSize need) {
    const QSize have = w->size();
    if (need.width() > have.width() || need.height() > have.height())
      cut << QStringLiteral("%1 \"%2\": needs %3x%4, shown %5x%6")
                 .arg(w->objectName(), w->property("text").toString())
                 .arg(need.width()).arg(need.height()).arg(have.width()).arg(have.height());
  };
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      if (label->text().isEmpty()) continue;  // a picture or an empty strip
      if (label->wordWrap()) {
        check(w, QSize(0, label->heightForWidth(label->width())));
      } else {
        check(w, label->sizeHint());
      }
    } else if (qobject_cast<const QAbstractButton*>(w)) {
      if (w->property("text").toString().isEmpty()) continue;  // tool buttons of other widgets
      if (w->inherits("QToolButton")) continue;
      check(w, w->sizeHint());
    }
  }
  return cut;
}

// The controls Tab visits in turn from `first` until it comes round to it again: the focus
// chain as Qt walks it, keeping what takes the focus by Tab and is shown and enabled.
inline std::vector<QWidget*> TabChain(QWidget* first) {
  std::vector<QWidget*> chain{first};
  QWidget* window = first->window();
  QWidget* w = first;
  for (int i = 0; i < 1000; ++i) {
    w = w->nextInFocusChain();
    if (w == first) break;
    if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) &&
        w->isEnabled() && w->focusProxy() == nullptr)
      chain.push_back(w);
  }
  return chain;
}

inline QStringList Names(const std::vector<QWidget*>& widgets) {
  QStringList names;
  for (const QWidget* w : widgets) names << w->objectName();
  return names;
}

}  // namespace kirimo::test
