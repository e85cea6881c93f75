#pragma once
// The search-and-replacement dialog of the replace command, with the choice of mode. Its
// outcome is its Tag: "OK" after 実行, "CANCEL" after 中止 (or Esc).

#include "ui/find/search_dialog.h"

class QComboBox;

namespace kirimo {

class XchgBox : public SearchDialog {
  Q_OBJECT

 public:
  XchgBox(QWidget* mainWindow, UserPort& port);

  QLabel* Label1_0 = nullptr;   // 検索文字列
  QComboBox* Combo1 = nullptr;  // 単純置換, 連続置換, 一括置換
  QLabel* Label1_1 = nullptr;   // 置換文字列
  QLineEdit* Text2 = nullptr;
};

}  // namespace kirimo
