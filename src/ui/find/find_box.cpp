#include "ui/find/find_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/user_port.h"
#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

bool AcceptSearchText(const QString& text, UserPort& port) {
  if (!Trim(ToU16(text)).empty()) return true;
  port.Message(u"検索文字列が未入力です");
  return false;
}

FindBox::FindBox(QWidget* mainWindow, UserPort& port) : QDialog(mainWindow), port_(port) {
  setObjectName(QStringLiteral("FindBox"));
  setWindowTitle(QStringLiteral("文字列の検索"));
  // Fixed size, no system buttons: the dialog ends through its own two buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(TwipsToPixels(6045, 600));

  Label1 = new QLabel(QStringLiteral("検索文字列"), this);
  Label1->setFont(GothicFont(12));
  Label1->move(TwipsToPixelsX(120), TwipsToPixelsY(120));
  Label1->adjustSize();

  Text1 = new QLineEdit(this);
  Text1->setFont(GothicFont(12));
  Text1->setGeometry(TwipsToPixelsX(1440), TwipsToPixelsY(120), TwipsToPixelsX(2535), TwipsToPixelsY(375));
  WireSelectAllOnFocus(Text1);

  Command1 = new QPushButton(QStringLiteral("中止"), this);
  Command1->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command1->setGeometry(TwipsToPixelsX(4080), TwipsToPixelsY(120), TwipsToPixelsX(855), TwipsToPixelsY(375));
  Command1->setAutoDefault(false);

  Command2 = new QPushButton(QStringLiteral("実行"), this);
  Command2->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command2->setGeometry(TwipsToPixelsX(5040), TwipsToPixelsY(120), TwipsToPixelsX(855), TwipsToPixelsY(375));
  Command2->setDefault(true);

  setTabOrder(Text1, Command1);
  setTabOrder(Command1, Command2);
  connect(Command1, &QPushButton::clicked, this, &FindBox::reject);
  connect(Command2, &QPushButton::clicked, this, &FindBox::OnExecute);
  if (mainWindow != nullptr) CenterOverMain(mainWindow, this);
  Text1->setFocus();
}

void FindBox::OnExecute() {
  if (!AcceptSearchText(Text1->text(), port_)) return;
  Tag = QStringLiteral("OK");
  done(QDialog::Accepted);
}

void FindBox::reject() {
  Tag = QStringLiteral("CANCEL");
  QDialog::reject();
}

}  // namespace kirimo
