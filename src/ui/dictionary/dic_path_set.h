#pragma once
// DicPathSet: asks for the directory of the dictionary file when start-up cannot find it.

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class UserPort;

class DicPathSet : public QDialog {
  Q_OBJECT

 public:
  DicPathSet(UserPort& port, std::u16string_view dictionaryDir, QWidget* parent = nullptr);

  // The accepted directory (ending in the separator, holding YUBINDIC.DAT), or nothing when the
  // user gave up or the dialog is still open.
  const std::optional<std::u16string>& AcceptedDirectory() const { return accepted_; }
  // The value start-up reads: 0 accepted, -1 given up.
  int Result() const { return accepted_ ? 0 : -1; }

  void Command1Click();  // 中止
  void Command2Click();  // 決定
  void Command3Click();  // 参照

  QLabel* Label1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 protected:
  // Esc is the "中止" button; the dialog has no close box.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  UserPort& port_;
  std::u16string dictionaryDir_;
  std::optional<std::u16string> accepted_;
  bool givingUp_ = false;
};

}  // namespace kirimo
