#pragma once
// The search-text dialog of the find command. Its outcome is its Tag: "OK" after 実行,
// "CANCEL" after 中止 (or Esc).

#include "ui/find/search_dialog.h"

namespace kirimo {

class FindBox : public SearchDialog {
  Q_OBJECT

 public:
  FindBox(QWidget* mainWindow, UserPort& port);

  QLabel* Label1 = nullptr;
};

}  // namespace kirimo
