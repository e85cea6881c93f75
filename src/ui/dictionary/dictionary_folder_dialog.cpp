/*
 * Asks at start-up for the folder that holds the stored dictionary file, with box layouts that
 * size the window from its contents. 決定 normalizes the typed text, writes it back into the box and
 * accepts only when the dictionary is found there. 参照 puts the folder of a file picked in a file
 * dialog into the box without accepting. 中止 and Esc reject only after the user answers OK to the
 * port's question. accepted_ and givingUp_ are set before done(), and closeEvent refuses every
 * close unless one of these two paths has set them.
 */
#include "ui/dictionary/dictionary_folder_dialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "text/text.h"
#include "ui/platform/platform.h"

namespace kirimo {

DictionaryFolderDialog::DictionaryFolderDialog(MessagePort& port, std::u16string_view dictionaryDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      port_(port),
      dictionaryDir_(dictionaryDir) {
  setObjectName(QStringLiteral("DicPathSet"));

  directoryLabel_ = new QLabel(QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）の格納ディレクトリ"), this);
  directoryLabel_->setObjectName(QStringLiteral("directoryLabel"));
  directoryLabel_->setFont(GothicFont(9));

  directoryEdit_ = new QLineEdit(this);
  directoryEdit_->setObjectName(QStringLiteral("directoryEdit"));
  directoryEdit_->setFont(GothicFont(12));
  directoryEdit_->setMinimumWidth(CharacterWidth(directoryEdit_, 40));  // a path of some depth
  WireSelectAllOnFocus(directoryEdit_);
  directoryLabel_->setBuddy(directoryEdit_);

  browseButton_ = NamedButton(this, QStringLiteral("参照"), "browseButton", GothicFont(12));
  decideButton_ = NamedButton(this, QStringLiteral("決定"), "decideButton", GothicFont(9));
  // Enter presses 決定.
  decideButton_->setDefault(true);
  giveUpButton_ = NamedButton(this, QStringLiteral("中止"), "giveUpButton", GothicFont(9));

  // The directory with 参照 beside it; 中止 and 決定 spread below, as designed.
  auto* pathRow = new QHBoxLayout;
  // Stretch factor 1 gives the edit all the spare width of the row, so 参照 keeps its own size.
  pathRow->addWidget(directoryEdit_, 1);
  pathRow->addWidget(browseButton_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(2);
  buttonRow->addWidget(giveUpButton_);
  buttonRow->addStretch(3);
  buttonRow->addWidget(decideButton_);
  buttonRow->addStretch(2);
  auto* page = new QVBoxLayout(this);
  const int margin = ControlSpacing(this);
  page->setContentsMargins(margin, margin, margin, margin);
  // The window takes the layout's size and cannot be resized by the user; it changes size only
  // when its contents' size hints change.
  page->setSizeConstraint(QLayout::SetFixedSize);
  page->addWidget(directoryLabel_);
  page->addLayout(pathRow);
  page->addLayout(buttonRow);

  // Tab order as the design's: the text first, then the buttons.
  setTabOrder(directoryEdit_, browseButton_);
  setTabOrder(browseButton_, decideButton_);
  setTabOrder(decideButton_, giveUpButton_);

  connect(giveUpButton_, &QPushButton::clicked, this, &DictionaryFolderDialog::GiveUp);
  connect(decideButton_, &QPushButton::clicked, this, &DictionaryFolderDialog::Decide);
  connect(browseButton_, &QPushButton::clicked, this, &DictionaryFolderDialog::Browse);

  // Load.
  adjustSize();
  CenterOnScreen(this);
  setWindowTitle(QStringLiteral("郵便番号辞書ファイル（YUBINDIC.DAT）のインストール先指定"));
  // The box starts with the directory passed in, which also stays the picker's starting folder
  // whatever is typed later.
  directoryEdit_->setText(ToQString(dictionaryDir_));
}

void DictionaryFolderDialog::Decide() {
  const std::u16string dir = NormalizeDictionaryDir(ToU16(directoryEdit_->text()));
  directoryEdit_->setText(ToQString(dir));
  // The box is repainted at once, so the normalized path shows before the check and its possible
  // message box.
  directoryEdit_->repaint();
  if (HasStoredDictionary(dir)) {
    // accepted_ is stored before done(), so AcceptedDirectory() holds the folder when exec()
    // returns and closeEvent sees Accepted.
    accepted_ = dir;
    done(QDialog::Accepted);
    return;
  }
  // The dialog stays open with the normalized text, for the user to correct it.
  port_.Message(u"指定のディレクトリに郵便番号辞書ファイルは存在しません");
}

void DictionaryFolderDialog::GiveUp() {
  // Any answer but OK keeps the dialog open with nothing changed.
  if (port_.Message(u"辞書ファイルを設定しない場合は実行できません", MsgButtons::OkCancel) != MsgAnswer::Ok)
    return;
  accepted_.reset();
  // givingUp_ is set before done(), so closeEvent lets this close through.
  givingUp_ = true;
  done(QDialog::Rejected);
}

void DictionaryFolderDialog::Browse() {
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
  // Cancelling the picker, or ending it with no file selected, leaves the box unchanged.
  if (browse.exec() != QDialog::Accepted) return;
  const QStringList files = browse.selectedFiles();
  if (files.isEmpty()) return;

  std::u16string chosen = Trim(ToU16(files.front()));
  const std::size_t slash = chosen.rfind(kDirSeparator);
  // The name is cut after its last separator, which is kept, so a file picked in a folder yields
  // that folder ending in the separator. A name with no separator stays whole.
  if (slash != std::u16string::npos) chosen.resize(slash + 1);
  directoryEdit_->setText(ToQString(chosen));
}

void DictionaryFolderDialog::reject() { GiveUp(); }

void DictionaryFolderDialog::closeEvent(QCloseEvent* event) {
  // Only the two buttons end the dialog.
  if (result() == QDialog::Accepted || givingUp_) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kirimo
