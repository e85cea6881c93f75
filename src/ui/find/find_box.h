#pragma once
// The search-text dialog of the find command. Its outcome is its Tag: "OK" after 実行,
// "CANCEL" after 中止 (or Esc).

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class UserPort;

class FindBox : public QDialog {
  Q_OBJECT

 public:
  FindBox(QWidget* mainWindow, UserPort& port);

  QString Tag;
  QLabel* Label1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command1 = nullptr;  // 中止
  QPushButton* Command2 = nullptr;  // 実行

  void reject() override;  // Esc and closing: as 中止

 private:
  void OnExecute();
  UserPort& port_;
};

// 実行 of both dialogs: refuses a blank search text with a message, else true.
bool AcceptSearchText(const QString& text, UserPort& port);

}  // namespace kirimo
