#pragma once
// The search-and-replacement dialog of the replace command, with the choice of mode. Its
// outcome is its Tag: "OK" after 実行, "CANCEL" after 中止 (or Esc).

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class UserPort;

class XchgBox : public QDialog {
  Q_OBJECT

 public:
  XchgBox(QWidget* mainWindow, UserPort& port);

  QString Tag;
  QLabel* Label1_0 = nullptr;  // 検索文字列
  QLineEdit* Text1 = nullptr;
  QComboBox* Combo1 = nullptr;  // 単純置換, 連続置換, 一括置換
  QLabel* Label1_1 = nullptr;  // 置換文字列
  QLineEdit* Text2 = nullptr;
  QPushButton* Command1 = nullptr;  // 中止
  QPushButton* Command2 = nullptr;  // 実行

  void reject() override;  // Esc and closing: as 中止

 private:
  void OnExecute();
  UserPort& port_;
};

}  // namespace kirimo
