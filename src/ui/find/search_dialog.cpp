/*
 * Builds the dialogs that ask for a search text. The constructor sets up a fixed-size grid whose
 * first row is the search caption and text box. Subclasses add rows through AddTextRow, then call
 * AddButtons once to place 中止 and 実行, set the tab order and focus. 実行 accepts only a non-blank
 * text.
 */
#include "ui/find/search_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/user_port.h"
#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

bool AcceptSearchText(const QString& text, MessagePort& port) {
  // A blank or whitespace-only text, such as "  ", trims to empty and falls through to the
  // message.
  if (!Trim(ToU16(text)).empty()) return true;
  port.Message(u"検索文字列が未入力です");
  return false;
}

SearchDialog::SearchDialog(QWidget* mainWindow, MessagePort& port, const QString& name, const QString& title)
    : QDialog(mainWindow), port_(port) {
  setObjectName(name);
  setWindowTitle(title);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  grid_ = new QGridLayout(this);
  const int margin = ControlSpacing(this);
  grid_->setContentsMargins(margin, margin, margin, margin);
  // The dialog is held at its layout's size hint, and column 1, the text boxes, takes any spare
  // width.
  grid_->setSizeConstraint(QLayout::SetFixedSize);
  grid_->setColumnStretch(1, 1);
  searchEdit_ = AddTextRow(0, "searchEdit", QStringLiteral("検索文字列"));
}

QString SearchDialog::SearchText() const { return searchEdit_->text(); }

void SearchDialog::SetSearchText(const QString& text) { searchEdit_->setText(text); }

QLineEdit* SearchDialog::AddTextRow(int row, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, this);
  // A name such as "searchEdit" gives its caption the name "searchLabel".
  label->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("Edit"), QStringLiteral("Label")));
  label->setFont(GothicFont(12));

  auto* field = new QLineEdit(this);
  field->setObjectName(QString::fromLatin1(name));
  field->setFont(GothicFont(12));
  field->setMinimumWidth(CharacterWidth(field, 24));
  WireSelectAllOnFocus(field);
  label->setBuddy(field);

  grid_->addWidget(label, row, 0);
  grid_->addWidget(field, row, 1);
  return field;
}

void SearchDialog::AddButtons(int row, std::initializer_list<QWidget*> fields, QWidget* mainWindow) {
  const QFont buttonFont(QString::fromUtf16(kPGothic), 12);
  cancelButton_ = NamedButton(this, QStringLiteral("中止"), "cancelButton", buttonFont);
  executeButton_ = NamedButton(this, QStringLiteral("実行"), "executeButton", buttonFont);
  executeButton_->setDefault(true);

  grid_->addWidget(cancelButton_, row, 2);
  grid_->addWidget(executeButton_, row, 3);

  // Chains each field to the next in the order given, then the last field to 中止.
  QWidget* previous = nullptr;
  for (QWidget* w : fields) {
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
  setTabOrder(previous, cancelButton_);
  setTabOrder(cancelButton_, executeButton_);
  connect(cancelButton_, &QPushButton::clicked, this, &SearchDialog::reject);
  connect(executeButton_, &QPushButton::clicked, this, &SearchDialog::Execute);

  adjustSize();
  if (mainWindow != nullptr) CenterOverMain(mainWindow, this);
  searchEdit_->setFocus();
}

void SearchDialog::Execute() {
  // A refused text returns without done(), so the dialog stays open for correction.
  if (!AcceptSearchText(searchEdit_->text(), port_)) return;
  done(QDialog::Accepted);
}

}  // namespace kirimo
