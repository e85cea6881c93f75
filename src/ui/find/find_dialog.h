#pragma once
// The search-text dialog of the find command. exec() answers Accepted after 実行, Rejected
// after 中止 (or Esc).

#include "ui/find/search_dialog.h"

namespace kirimo {

class FindDialog : public SearchDialog {
  Q_OBJECT

 public:
  FindDialog(QWidget* mainWindow, MessagePort& port);
};

}  // namespace kirimo
