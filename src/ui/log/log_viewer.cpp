#include "ui/log/log_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/constants.h"
#include "document/document_file.h"
#include "document/document_session.h"
#include "text/text.h"
#include "text/whole_file.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

LogViewer::LogViewer(DocumentSession& session, QWidget* parent)
    // Sizable, without control box or minimise button.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session) {
  setObjectName(QStringLiteral("LogViewer"));
  setWindowTitle(QStringLiteral("変換ログ参照"));

  deleteButton_ = NamedButton(this, QStringLiteral("ログ削除"), "deleteButton", GothicFont(9));
  closeButton_ = NamedButton(this, QStringLiteral("閉じる"), "closeButton", GothicFont(9));
  connect(deleteButton_, &QPushButton::clicked, this, &LogViewer::DeleteLog);
  connect(closeButton_, &QPushButton::clicked, this, &LogViewer::CloseViewer);

  pathLabel_ = new QLabel(QStringLiteral("A:\\"), this);
  pathLabel_->setObjectName(QStringLiteral("pathLabel"));
  pathLabel_->setFont(GothicFont(12));
  pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetColour(pathLabel_, QColor(128, 0, 0));

  logText_ = new RichTextBox(this);
  logText_->setObjectName(QStringLiteral("logText"));
  // A fixed-pitch font keeps the log's byte-counted columns aligned.
  logText_->Editor()->setFont(GothicFont(9));

  // The buttons and the path in a strip above the text, which takes the rest of the window.
  const int gap = ControlSpacing(this);
  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(gap, gap / 2, gap, gap / 2);
  strip->addWidget(deleteButton_);
  strip->addSpacing(gap);
  strip->addWidget(pathLabel_, 1);
  strip->addWidget(closeButton_);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addLayout(strip);
  page->addWidget(logText_, 1);
  setTabOrder(deleteButton_, closeButton_);
  setTabOrder(closeButton_, logText_);

  LoadLog();
  pathLabel_->setText(ToQString(session_.logPath));
  // Wide enough for a log line of the usual 80 columns, and some 20 of them.
  resize(QSize(CharacterWidth(logText_->Editor(), 84), LineHeight(logText_->Editor(), 22)).expandedTo(sizeHint()));
  CenterOnScreen(this);
}

void LogViewer::LoadLog() {
  // A missing or unreadable log (deleted by hand, never written) shows an empty view.
  WholeFile read;
  if (!session_.logPath.empty()) {
    ReadLimits limits;
    limits.maxBytes = kMaxDocumentBytes;
    limits.regularOnly = true;  // a pipe put at the log's name is not waited on
    read = ReadWholeFile(ToPath(session_.logPath), limits);
  }
  if (session_.logPath.empty() || read.error != 0) {
    logText_->SetText(u"");
    return;
  }
  const std::string& raw = read.bytes;
  // The log is in the encoding of its document; read it the way documents are read.
  logText_->SetText(DecodeDocument(raw, DetectFormat(raw).encoding));
}

void LogViewer::DeleteLog() {
  std::error_code ignored;
  std::filesystem::remove(ToPath(session_.logPath), ignored);
  session_.logPath.clear();
  accept();
}

void LogViewer::CloseViewer() { reject(); }

}  // namespace kirimo
