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

  // ログ削除: deletes the file (any failure ignored), forgets LogPath, accepts.
  void DeleteLog();
  // 閉じる (and Esc): rejects.
  void CloseViewer();

  RichTextBox* LogText() const { return logText_; }

 private:
  void LoadLog();

  DocumentSession& session_;
  QPushButton* deleteButton_ = nullptr;  // ログ削除
  QPushButton* closeButton_ = nullptr;   // 閉じる
  QLabel* pathLabel_ = nullptr;          // the log's path
  RichTextBox* logText_ = nullptr;
};

}  // namespace kirimo
