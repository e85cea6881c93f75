/*
 * Builds the find command's dialog: the shared search-text row, with 中止 and 実行 at its end.
 */
#include "ui/find/find_dialog.h"

#include <QLineEdit>

namespace kirimo {

FindDialog::FindDialog(QWidget* mainWindow, MessagePort& port)
    : SearchDialog(mainWindow, port, QStringLiteral("FindBox"), QStringLiteral("文字列の検索")) {
  AddButtons(0, {searchEdit_}, mainWindow);
}

}  // namespace kirimo
