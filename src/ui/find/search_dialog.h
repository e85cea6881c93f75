#pragma once
// What the find and the replace dialog share: the search text, 中止 and 実行, and the outcome
// in Tag ("OK" after 実行, "CANCEL" after 中止 or Esc).

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class UserPort;

class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  QString Tag;
  QLineEdit* Text1 = nullptr;       // the search text
  QPushButton* Command1 = nullptr;  // 中止
  QPushButton* Command2 = nullptr;  // 実行

  void reject() override;  // Esc and closing: as 中止

 protected:
  // A fixed-size dialog without system buttons: it ends through its own two buttons.
  SearchDialog(QWidget* mainWindow, UserPort& port, const QString& name, const QString& title, int heightTwips);
  // A caption and its text field on the row at `topTwips`.
  QLabel* AddTextRow(const QString& caption, int topTwips, QLineEdit*& field);
  // 中止 and 実行 on the row at `topTwips`, after `lastField` in the tab order; then the dialog
  // goes over the main window with the search text focused.
  void AddButtons(int topTwips, QWidget* lastField, QWidget* mainWindow);

 private:
  void OnExecute();
  UserPort& port_;
};

// 実行 of both dialogs: refuses a blank search text with a message, else true.
bool AcceptSearchText(const QString& text, UserPort& port);

}  // namespace kirimo
