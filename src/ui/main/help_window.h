#pragma once
// The program's own help viewer: the help file (HTML) in a browser window, opened at its
// contents. Esc and its 閉じる button close it.

#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace kirimo {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Shows `path` at its contents; a missing file is said so inside the viewer.
  void OpenContents(const QString& path);

  QTextBrowser* Browser() const { return browser_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTextBrowser* browser_;
  QPushButton* closeButton_;
};

}  // namespace kirimo
