#include "ui/log/log_viewer.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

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

namespace {
constexpr int kTextTopTwips = 480;
}  // namespace

LogViewer::LogViewer(DocumentSession& session, QWidget* parent)
    // Sizable, without control box or minimise button.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session) {
  setObjectName(QStringLiteral("LogViewer"));
  setWindowTitle(QStringLiteral("変換ログ参照"));
  resize(TwipsToPixels(6495, 4935));

  Command1 = new QPushButton(QStringLiteral("ログ削除"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setFont(GothicFont(9));
  Command1->setGeometry(TwipsToPixelsX(120), TwipsToPixelsY(60), TwipsToPixelsX(975), TwipsToPixelsY(375));
  Command1->setAutoDefault(false);
  Command2 = new QPushButton(QStringLiteral("閉じる"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setFont(GothicFont(9));
  Command2->setGeometry(TwipsToPixelsX(5640), TwipsToPixelsY(60), TwipsToPixelsX(735), TwipsToPixelsY(375));
  Command2->setAutoDefault(false);
  connect(Command1, &QPushButton::clicked, this, &LogViewer::Command1Click);
  connect(Command2, &QPushButton::clicked, this, &LogViewer::Command2Click);

  Label1 = new QLabel(QStringLiteral("A:\\"), this);
  Label1->setFont(GothicFont(12));
  QPalette palette = Label1->palette();
  palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  Label1->setPalette(palette);
  Label1->move(TwipsToPixelsX(1200), TwipsToPixelsY(120));

  RichTextBox1 = new RichTextBox(this);
  RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
  RichTextBox1->setGeometry(0, TwipsToPixelsY(kTextTopTwips), TwipsToPixelsX(6495), TwipsToPixelsY(4335));
  // A fixed-pitch font keeps the log's byte-counted columns aligned.
  RichTextBox1->Editor()->setFont(GothicFont(9));

  CenterOnScreen(this);
  LoadLog();
  Label1->setText(ToQString(session_.logPath));
  Label1->adjustSize();
}

void LogViewer::LoadLog() {
  // A missing or unreadable log (deleted by hand, never written) shows an empty view.
  WholeFile read;
  if (!session_.logPath.empty()) read = ReadWholeFile(ToPath(session_.logPath));
  if (session_.logPath.empty() || read.error != 0) {
    RichTextBox1->SetText(u"");
    return;
  }
  const std::string& raw = read.bytes;
  // The log is in the encoding of its document; read it the way documents are read.
  RichTextBox1->SetText(DecodeDocument(raw, DetectFormat(raw).encoding));
}

void LogViewer::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int top = TwipsToPixelsY(kTextTopTwips);
  // A window lower than the strip above the text leaves the text control empty, never negative.
  RichTextBox1->setGeometry(0, top, width(), std::max(0, height() - top));
}

void LogViewer::Command1Click() {
  std::error_code ignored;
  std::filesystem::remove(ToPath(session_.logPath), ignored);
  session_.logPath.clear();
  accept();
}

void LogViewer::Command2Click() { reject(); }

}  // namespace kirimo
