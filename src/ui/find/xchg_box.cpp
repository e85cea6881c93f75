#include "ui/find/xchg_box.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/user_port.h"
#include "ui/find/find_box.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

QRect Place(int left, int top, int width, int height) {
  return {TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height)};
}

}  // namespace

XchgBox::XchgBox(QWidget* mainWindow, UserPort& port) : QDialog(mainWindow), port_(port) {
  setObjectName(QStringLiteral("XchgBox"));
  setWindowTitle(QStringLiteral("文字列の置換"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(TwipsToPixels(6045, 1095));

  Label1_0 = new QLabel(QStringLiteral("検索文字列"), this);
  Label1_0->setFont(GothicFont(12));
  Label1_0->move(TwipsToPixelsX(120), TwipsToPixelsY(120));
  Label1_0->adjustSize();

  Text1 = new QLineEdit(this);
  Text1->setFont(GothicFont(12));
  Text1->setGeometry(Place(1440, 120, 2535, 375));
  WireSelectAllOnFocus(Text1);

  Combo1 = new QComboBox(this);
  Combo1->setEditable(false);
  Combo1->setFont(GothicFont(9));
  Combo1->setGeometry(Place(4200, 120, 1575, 300));
  Combo1->addItems({QStringLiteral("単純置換"), QStringLiteral("連続置換"), QStringLiteral("一括置換")});

  Label1_1 = new QLabel(QStringLiteral("置換文字列"), this);
  Label1_1->setFont(GothicFont(12));
  Label1_1->move(TwipsToPixelsX(120), TwipsToPixelsY(600));
  Label1_1->adjustSize();

  Text2 = new QLineEdit(this);
  Text2->setFont(GothicFont(12));
  Text2->setGeometry(Place(1440, 600, 2535, 375));
  WireSelectAllOnFocus(Text2);

  Command1 = new QPushButton(QStringLiteral("中止"), this);
  Command1->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command1->setGeometry(Place(4080, 600, 855, 375));
  Command1->setAutoDefault(false);

  Command2 = new QPushButton(QStringLiteral("実行"), this);
  Command2->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command2->setGeometry(Place(5040, 600, 855, 375));
  Command2->setDefault(true);

  setTabOrder(Text1, Combo1);
  setTabOrder(Combo1, Text2);
  setTabOrder(Text2, Command1);
  setTabOrder(Command1, Command2);
  connect(Command1, &QPushButton::clicked, this, &XchgBox::reject);
  connect(Command2, &QPushButton::clicked, this, &XchgBox::OnExecute);
  if (mainWindow != nullptr) CenterOverMain(mainWindow, this);
  Text1->setFocus();
}

void XchgBox::OnExecute() {
  if (!AcceptSearchText(Text1->text(), port_)) return;
  Tag = QStringLiteral("OK");
  done(QDialog::Accepted);
}

void XchgBox::reject() {
  Tag = QStringLiteral("CANCEL");
  QDialog::reject();
}

}  // namespace kirimo
