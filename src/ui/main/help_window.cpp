/*
 * A top-level help window: a text browser showing the help file at its contents anchor, above a
 * right-aligned button row whose button closes the window; plain Esc closes it too.
 */
#include "ui/main/help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/platform/platform.h"

namespace kirimo {

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)),
      closeButton_(new QPushButton(QStringLiteral("閉じる"), this)) {
  setObjectName(QStringLiteral("HelpViewer"));
  setWindowTitle(QStringLiteral("Kirimo ヘルプ"));
  browser_->setObjectName(QStringLiteral("helpText"));
  browser_->setOpenExternalLinks(false);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  const int gap = ControlSpacing(this);
  // Only the button row gets margins, on its sides and bottom, so the text reaches the window's
  // edges.
  buttons->setContentsMargins(gap, 0, gap, gap);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_, 1);
  layout->addLayout(buttons);
  setTabOrder(browser_, closeButton_);
  resize(CharacterWidth(browser_, 90), LineHeight(browser_, 30));
}

// Esc ends the viewer wherever the focus is inside it, as in a dialog; the text passes it on.
void HelpWindow::keyPressEvent(QKeyEvent* event) {
  // Only Esc without modifiers closes; any other key, and Esc with a modifier, goes on to the base
  // class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpWindow::OpenContents(const QString& path) {
  // A missing file shows its path as plain text; either way the window is shown and brought
  // forward.
  if (QFileInfo(path).isFile()) {
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("contents"));
    browser_->setSource(url, QTextDocument::HtmlResource);
  } else {
    browser_->setPlainText(QStringLiteral("ヘルプファイルが見つかりません: ") + path);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace kirimo
