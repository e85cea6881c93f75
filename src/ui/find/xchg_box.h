#pragma once
// The search-and-replacement dialog of the replace command, with the choice of mode. exec()
// answers Accepted after 実行, Rejected after 中止 (or Esc).

#include "document/find_replace.h"
#include "ui/find/search_dialog.h"

class QComboBox;

namespace kirimo {

class XchgBox : public SearchDialog {
  Q_OBJECT

 public:
  XchgBox(QWidget* mainWindow, MessagePort& port);

  QString ReplaceText() const;
  void SetReplaceText(const QString& text);
  // 0 単純置換, 1 連続置換, 2 一括置換.
  ReplaceMode Mode() const;
  void SetMode(ReplaceMode mode);

 private:
  QComboBox* modeCombo_ = nullptr;
  QLineEdit* replaceEdit_ = nullptr;
};

}  // namespace kirimo
