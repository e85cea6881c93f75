#include "ui/dictionary/running.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/platform/platform.h"

namespace kirimo {

Running::Running(QWidget* parent)
    // A tool window stays out of the task bar; no minimise, maximise or close box.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Running"));
  setWindowTitle(QStringLiteral("郵便番号辞書インデックス作成"));
  progressLabel_ = new QLabel(QStringLiteral("実行中..."), this);
  progressLabel_->setObjectName(QStringLiteral("progressLabel"));
  progressLabel_->setFont(GothicFont(24));
  progressLabel_->setAlignment(Qt::AlignCenter);
  auto* page = new QVBoxLayout(this);
  page->addWidget(progressLabel_);
  // The window grows with a longer text and never shrinks below its designed size.
  ApplyDesignedSize(this, 4260, 795, false);
  CenterOnScreen(this);
}

void Running::SetText(const QString& text) {
  progressLabel_->setText(text);
  progressLabel_->repaint();
}

}  // namespace kirimo
