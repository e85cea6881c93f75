/*
 * Builds the find command's dialog from the shared search dialog, its buttons beside the text.
 */
#include "ui/find/find_box.h"

#include <QLineEdit>

namespace kirimo {

FindBox::FindBox(QWidget* mainWindow, MessagePort& port)
    : SearchDialog(mainWindow, port, QStringLiteral("FindBox"), QStringLiteral("文字列の検索")) {
  AddButtons(0, {searchEdit_}, 600, mainWindow);
}

}  // namespace kirimo
