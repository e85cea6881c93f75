#pragma once
// LogViewer: shows the log of the last conversion run as plain text, and deletes it on request.

#include <QDialog>

class QLabel;
class QPushButton;

namespace kirimo {

struct DocumentSession;
class RichTextBox;

class LogViewer : public QDialog {
  Q_OBJECT

 public:
  explicit LogViewer(DocumentSession& session, QWidget* parent = nullptr);

  void Command1Click();  // ログ削除
  void Command2Click();  // 閉じる

  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QLabel* Label1 = nullptr;
  RichTextBox* RichTextBox1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LoadLog();

  DocumentSession& session_;
};

}  // namespace kirimo
