#pragma once
// IndexProgressDialog: the progress window shown while the dictionary's indexes are built.

#include <QDialog>

class QLabel;

namespace kirimo {

class IndexProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit IndexProgressDialog(QWidget* parent = nullptr);

  void SetText(const QString& text);

 private:
  QLabel* progressLabel_ = nullptr;
};

}  // namespace kirimo
