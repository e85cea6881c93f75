#include "ui/find/xchg_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

#include "ui/platform/platform.h"

namespace kirimo {

XchgBox::XchgBox(QWidget* mainWindow, MessagePort& port)
    : SearchDialog(mainWindow, port, QStringLiteral("XchgBox"), QStringLiteral("文字列の置換")) {
  // The mode stands beside the search text, over the two buttons.
  modeCombo_ = new QComboBox(this);
  modeCombo_->setObjectName(QStringLiteral("modeCombo"));
  modeCombo_->setEditable(false);
  modeCombo_->setFont(GothicFont(9));
  modeCombo_->setMinimumWidth(TwipsToPixelsX(1575));
  modeCombo_->addItems({QStringLiteral("単純置換"), QStringLiteral("連続置換"), QStringLiteral("一括置換")});
  grid_->addWidget(modeCombo_, 0, 2, 1, 2);

  replaceEdit_ = AddTextRow(1, "replaceEdit", QStringLiteral("置換文字列"));
  // Tab goes from one text to the other, then to the mode and the buttons.
  AddButtons(1, {static_cast<QWidget*>(searchEdit_), replaceEdit_, modeCombo_}, 1095, mainWindow);
}

QString XchgBox::ReplaceText() const { return replaceEdit_->text(); }

void XchgBox::SetReplaceText(const QString& text) { replaceEdit_->setText(text); }

ReplaceMode XchgBox::Mode() const { return static_cast<ReplaceMode>(modeCombo_->currentIndex()); }

void XchgBox::SetMode(ReplaceMode mode) { modeCombo_->setCurrentIndex(static_cast<int>(mode)); }

}  // namespace kirimo
