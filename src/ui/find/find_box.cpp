#include "ui/find/find_box.h"

#include <QLineEdit>

namespace kirimo {

FindBox::FindBox(QWidget* mainWindow, UserPort& port)
    : SearchDialog(mainWindow, port, QStringLiteral("FindBox"), QStringLiteral("文字列の検索"), 600) {
  Label1 = AddTextRow(QStringLiteral("検索文字列"), 120, Text1);
  AddButtons(120, Text1, mainWindow);
}

}  // namespace kirimo
