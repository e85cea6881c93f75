#include "ui/dictionary/index_progress_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/platform/platform.h"

namespace kirimo {

IndexProgressDialog::IndexProgressDialog(QWidget* parent)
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
  // The window grows with a longer text: its layout keeps it no smaller than the text.
  CenterOnScreen(this);
}

void IndexProgressDialog::SetText(const QString& text) {
  progressLabel_->setText(text);
  progressLabel_->repaint();
}

}  // namespace kirimo
