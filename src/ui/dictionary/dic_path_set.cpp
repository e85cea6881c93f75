/*
 * Asks at start-up for the folder that holds the stored dictionary file, with every control placed
 * at a fixed position converted from twips. 決定 normalizes the typed text, writes it back into the
 * box and accepts only when the dictionary is found there. 参照 fills the box from a file picker
 * without accepting, and 中止 or Esc rejects only after the user answers OK. accepted_ and givingUp_
 * are set before done(), so closeEvent, which otherwise refuses every close, lets the dialog end
 * and Result() reads 0 or -1.
 */
#include "ui/dictionary/dic_path_set.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/constants.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

// Each value is converted along its own axis, so a rectangle given in twips keeps its place when
// the horizontal and vertical pixel densities differ.
QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height));
}

}  // namespace

DicPathSet::DicPathSet(UserPort& port, std::u16string_view dictionaryDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      port_(port),
      dictionaryDir_(dictionaryDir) {
  setObjectName(QStringLiteral("DicPathSet"));
  // The size is fixed because the controls below sit at absolute positions and would not follow a
  // resize.
  setFixedSize(TwipsToPixels(6345, 1305));

  Label1 = new QLabel(QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）の格納ディレクトリ"), this);
  Label1->setFont(GothicFont(9));
  Label1->move(TwipsToPixelsX(120), TwipsToPixelsY(120));
  Label1->adjustSize();

  Text1 = new QLineEdit(this);
  Text1->setFont(GothicFont(12));
  Text1->setGeometry(TwipsRect(120, 360, 5535, 360));
  WireSelectAllOnFocus(Text1);

  Command3 = new QPushButton(QStringLiteral("参照"), this);
  Command3->setFont(GothicFont(12));
  Command3->setGeometry(TwipsRect(5640, 360, 615, 375));
  Command3->setAutoDefault(false);

  Command2 = new QPushButton(QStringLiteral("決定"), this);
  Command2->setFont(GothicFont(9));
  Command2->setGeometry(TwipsRect(3720, 840, 1575, 375));
  // Enter presses 決定 anywhere in the dialog, because the other two buttons never take the default
  // when they have focus.
  Command2->setDefault(true);

  Command1 = new QPushButton(QStringLiteral("中止"), this);
  Command1->setFont(GothicFont(9));
  Command1->setGeometry(TwipsRect(1080, 840, 1575, 375));
  Command1->setAutoDefault(false);

  // Tab order as the design's: the text first, then the buttons.
  setTabOrder(Text1, Command3);
  setTabOrder(Command3, Command2);
  setTabOrder(Command2, Command1);

  connect(Command1, &QPushButton::clicked, this, &DicPathSet::Command1Click);
  connect(Command2, &QPushButton::clicked, this, &DicPathSet::Command2Click);
  connect(Command3, &QPushButton::clicked, this, &DicPathSet::Command3Click);

  // Load.
  CenterOnScreen(this);
  setWindowTitle(QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）のインストール先指定"));
  // The box starts with the directory passed in, which also stays the picker's starting folder
  // whatever is typed later.
  Text1->setText(ToQString(dictionaryDir_));
}

void DicPathSet::Command2Click() {
  const std::u16string dir = NormalizeDictionaryDir(ToU16(Text1->text()));
  Text1->setText(ToQString(dir));
  // The box is repainted at once, so the normalized path shows before the check and its possible
  // message box.
  Text1->repaint();
  if (HasStoredDictionary(dir)) {
    // accepted_ is stored before done(), so AcceptedDirectory() and Result() are ready when exec()
    // returns and closeEvent sees Accepted.
    accepted_ = dir;
    done(QDialog::Accepted);
    return;
  }
  // The dialog stays open with the normalized text, for the user to correct it.
  port_.Message(u"指定のディレクトリに郵便番号辞書ファイルは存在しません");
}

void DicPathSet::Command1Click() {
  // Any answer but OK keeps the dialog open with nothing changed.
  if (port_.Message(u"辞書ファイルを設定しない場合は実行できません", MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  accepted_.reset();
  // givingUp_ is set before done(), so closeEvent lets this close through.
  givingUp_ = true;
  done(QDialog::Rejected);
}

void DicPathSet::Command3Click() {
  QFileDialog browse(this);
  browse.setObjectName(QStringLiteral("DicPathSetBrowse"));
  browse.setOption(QFileDialog::DontUseNativeDialog, true);
  browse.setAcceptMode(QFileDialog::AcceptOpen);
  browse.setFileMode(QFileDialog::ExistingFile);
  browse.setDirectory(ToQString(dictionaryDir_));
  browse.setDefaultSuffix(QStringLiteral("DAT"));
  browse.setNameFilter(QStringLiteral("辞書データ(*.DAT)"));
  // The file system is case-sensitive; the filter should still show yubindic.dat.
  browse.setFilter(browse.filter() & ~QDir::CaseSensitive);
  browse.selectFile(ToQString(dictionaryDir_) + ToQString(kStoredFileName));
  // Cancelling the picker leaves the box unchanged.
  if (browse.exec() != QDialog::Accepted) return;
  const QStringList files = browse.selectedFiles();
  if (files.isEmpty()) return;

  std::u16string chosen = Trim(ToU16(files.front()));
  const std::size_t slash = chosen.rfind(kDirSeparator);
  // The name is cut after its last separator, which is kept: a file picked in a folder yields that
  // folder ending in the separator, and a name with no separator stays whole.
  if (slash != std::u16string::npos) chosen.resize(slash + 1);
  Text1->setText(ToQString(chosen));
}

void DicPathSet::reject() { Command1Click(); }

void DicPathSet::closeEvent(QCloseEvent* event) {
  // Only the two buttons end the dialog.
  if (result() == QDialog::Accepted || givingUp_) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kirimo
