#include "ui/dictionary/running.h"

#include <QLabel>

#include "ui/platform/platform.h"

namespace kirimo {

Running::Running(QWidget* parent)
    // A tool window stays out of the task bar; no minimise, maximise or close box.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Running"));
  setWindowTitle(QStringLiteral("郵便番号辞書インデックス作成"));
  setFixedSize(TwipsToPixels(4260, 795));
  Label1 = new QLabel(QStringLiteral("実行中..."), this);
  Label1->setFont(GothicFont(24));
  Label1->move(TwipsToPixelsX(1080), TwipsToPixelsY(120));
  Label1->adjustSize();
  CenterOnScreen(this);
}

void Running::SetText(const QString& text) {
  Label1->setText(text);
  Label1->adjustSize();
  Label1->repaint();
}

}  // namespace kirimo
