#include "ui/find/xchg_box.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/platform/platform.h"

namespace kirimo {

XchgBox::XchgBox(QWidget* mainWindow, UserPort& port)
    : SearchDialog(mainWindow, port, QStringLiteral("XchgBox"), QStringLiteral("文字列の置換"), 1095) {
  Label1_0 = AddTextRow(QStringLiteral("検索文字列"), 120, Text1);

  Combo1 = new QComboBox(this);
  Combo1->setEditable(false);
  Combo1->setFont(GothicFont(9));
  Combo1->setGeometry(TwipsToPixelsX(4200), TwipsToPixelsY(120), TwipsToPixelsX(1575), TwipsToPixelsY(300));
  Combo1->addItems({QStringLiteral("単純置換"), QStringLiteral("連続置換"), QStringLiteral("一括置換")});

  Label1_1 = AddTextRow(QStringLiteral("置換文字列"), 600, Text2);

  setTabOrder(Text1, Combo1);
  setTabOrder(Combo1, Text2);
  AddButtons(600, Text2, mainWindow);
}

}  // namespace kirimo
