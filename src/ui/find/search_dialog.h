#pragma once
// What the find and the replace dialog share: the search text, 中止 and 実行. exec() answers
// Accepted after 実行, Rejected after 中止 (or Esc).

#include <QDialog>
#include <QString>

#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class MessagePort;

class SearchDialog : public QDialog {
  Q_OBJECT

 public:
  QString SearchText() const;
  void SetSearchText(const QString& text);

 protected:
  // A fixed-size dialog without system buttons: it ends through its own two buttons. The
  // caption and text of the search are its first row.
  SearchDialog(QWidget* mainWindow, MessagePort& port, const QString& name, const QString& title);
  // A caption and its text box on `row` of the grid.
  QLineEdit* AddTextRow(int row, const char* name, const QString& caption);
  // 中止 and 実行 at the end of `row`; then the dialog takes the size its layout needs and goes
  // over the main window with the search text focused. Tab runs through `fields`, then the two
  // buttons.
  void AddButtons(int row, std::initializer_list<QWidget*> fields, QWidget* mainWindow);

  QGridLayout* grid_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;

 private:
  void Execute();

  MessagePort& port_;
  QPushButton* cancelButton_ = nullptr;   // 中止
  QPushButton* executeButton_ = nullptr;  // 実行
};

// 実行 of both dialogs: refuses a blank search text with a message, else true.
bool AcceptSearchText(const QString& text, MessagePort& port);

}  // namespace kirimo
