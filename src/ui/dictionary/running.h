#pragma once
// Running: the progress window shown while the dictionary's indexes are built.

#include <QDialog>

class QLabel;

namespace kirimo {

class Running : public QDialog {
  Q_OBJECT

 public:
  explicit Running(QWidget* parent = nullptr);

  void SetText(const QString& text);

 private:
  QLabel* progressLabel_ = nullptr;
};

}  // namespace kirimo
