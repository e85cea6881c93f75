/*
 * A separate top-level window that shows the help file in a text browser at its contents anchor,
 * or a message naming the path when the file is missing.
 */
#include "ui/main/help_viewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/platform/platform.h"

namespace kirimo {

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpViewer"));
  setWindowTitle(QStringLiteral("Kirimo ヘルプ"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  // External links are not opened through the desktop.
  browser_->setOpenExternalLinks(false);
  resize(TwipsToPixels(9000, 8000));
}

void HelpViewer::OpenContents(const QString& path) {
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
