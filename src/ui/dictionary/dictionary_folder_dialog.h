#pragma once
// DictionaryFolderDialog: asks for the directory of the dictionary file when start-up cannot find it.

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kirimo {

class MessagePort;

class DictionaryFolderDialog : public QDialog {
  Q_OBJECT

 public:
  DictionaryFolderDialog(MessagePort& port, std::u16string_view dictionaryDir, QWidget* parent = nullptr);

  // The accepted directory (ending in the separator, holding YUBINDIC.DAT), or nothing when the
  // user gave up or the dialog is still open.
  const std::optional<std::u16string>& AcceptedDirectory() const { return accepted_; }

  // 決定: accepts a directory holding the stored dictionary, else says it is not there.
  void Decide();
  // 中止 (and Esc): after the user agrees, rejects.
  void GiveUp();
  // 参照: the directory of a file chosen in a file dialog.
  void Browse();

 protected:
  // Esc is the "中止" button; the dialog has no close box.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  MessagePort& port_;
  QLabel* directoryLabel_ = nullptr;
  QLineEdit* directoryEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;  // 参照
  QPushButton* decideButton_ = nullptr;  // 決定
  QPushButton* giveUpButton_ = nullptr;  // 中止
  std::u16string dictionaryDir_;
  std::optional<std::u16string> accepted_;
  bool givingUp_ = false;
};

}  // namespace kirimo
