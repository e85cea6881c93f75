#include "ui/find/search_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/user_port.h"
#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

QRect Place(int left, int top, int width, int height) {
  return {TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height)};
}

}  // namespace

bool AcceptSearchText(const QString& text, UserPort& port) {
  if (!Trim(ToU16(text)).empty()) return true;
  port.Message(u"検索文字列が未入力です");
  return false;
}

SearchDialog::SearchDialog(QWidget* mainWindow, UserPort& port, const QString& name, const QString& title,
                           int heightTwips)
    : QDialog(mainWindow), port_(port) {
  setObjectName(name);
  setWindowTitle(title);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(TwipsToPixels(6045, heightTwips));
}

QLabel* SearchDialog::AddTextRow(const QString& caption, int topTwips, QLineEdit*& field) {
  auto* label = new QLabel(caption, this);
  label->setFont(GothicFont(12));
  label->move(TwipsToPixelsX(120), TwipsToPixelsY(topTwips));
  label->adjustSize();

  field = new QLineEdit(this);
  field->setFont(GothicFont(12));
  field->setGeometry(Place(1440, topTwips, 2535, 375));
  WireSelectAllOnFocus(field);
  return label;
}

void SearchDialog::AddButtons(int topTwips, QWidget* lastField, QWidget* mainWindow) {
  Command1 = new QPushButton(QStringLiteral("中止"), this);
  Command1->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command1->setGeometry(Place(4080, topTwips, 855, 375));
  Command1->setAutoDefault(false);

  Command2 = new QPushButton(QStringLiteral("実行"), this);
  Command2->setFont(QFont(QString::fromUtf16(kPGothic), 12));
  Command2->setGeometry(Place(5040, topTwips, 855, 375));
  Command2->setDefault(true);

  setTabOrder(lastField, Command1);
  setTabOrder(Command1, Command2);
  connect(Command1, &QPushButton::clicked, this, &SearchDialog::reject);
  connect(Command2, &QPushButton::clicked, this, &SearchDialog::OnExecute);
  if (mainWindow != nullptr) CenterOverMain(mainWindow, this);
  Text1->setFocus();
}

void SearchDialog::OnExecute() {
  if (!AcceptSearchText(Text1->text(), port_)) return;
  Tag = QStringLiteral("OK");
  done(QDialog::Accepted);
}

void SearchDialog::reject() {
  Tag = QStringLiteral("CANCEL");
  QDialog::reject();
}

}  // namespace kirimo
