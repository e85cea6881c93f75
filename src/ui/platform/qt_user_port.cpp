#include "ui/platform/qt_user_port.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCursor>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

#include <vector>

#include "app/common.h"
#include "ui/dictionary/dictionary_folder_dialog.h"
#include "ui/dictionary/index_progress_dialog.h"
#include "ui/platform/platform.h"

namespace kirimo {

QString MessageBoxText(std::u16string_view text) {
  QString s = ToQString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QString MessageButtonCaption(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return QStringLiteral("ＯＫ");
    case QMessageBox::Yes: return QStringLiteral("はい(&Y)");
    case QMessageBox::No: return QStringLiteral("いいえ(&N)");
    case QMessageBox::Cancel: return QStringLiteral("キャンセル");
    default: return {};
  }
}

QtUserPort::QtUserPort(const ProgramPaths& paths) : paths_(paths) {}

QtUserPort::~QtUserPort() {
  while (busyDepth_ > 0) SetBusy(false);
}

MsgAnswer QtUserPort::Message(std::u16string_view text, MsgButtons buttons, int defaultButton,
                              MsgIcon icon, std::u16string_view title) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(ToQString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(MessageBoxText(text));
  box.setIcon(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);

  std::vector<QMessageBox::StandardButton> order;
  switch (buttons) {
    case MsgButtons::Ok: order = {QMessageBox::Ok}; break;
    case MsgButtons::OkCancel: order = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MsgButtons::YesNo: order = {QMessageBox::Yes, QMessageBox::No}; break;
    case MsgButtons::YesNoCancel: order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
  }
  QMessageBox::StandardButtons set;
  for (auto b : order) set |= b;
  box.setStandardButtons(set);
  // The program's questions answer in Japanese even without Qt's translations, and OK reads as
  // the program's own ＯＫ buttons do.
  for (auto b : order) box.button(b)->setText(MessageButtonCaption(b));
  const std::size_t def = defaultButton >= 0 && static_cast<std::size_t>(defaultButton) < order.size()
                              ? static_cast<std::size_t>(defaultButton) : 0;
  box.setDefaultButton(order[def]);
  // Closing the box without a button counts as the last button (Cancel or No), never as Yes/OK.
  box.setEscapeButton(order.back());

  switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
  }
}

void QtUserPort::PlayWave(std::u16string_view fileName) {
  PlayWaveFile(ToQString(paths_.resourceDir) + ToQString(fileName));
}

bool QtUserPort::PlayWaveFile(const QString& path) {
  const bool newEnough = ToQString(OsVersion()).toDouble() > 3.0;
  if (!newEnough || QMediaDevices::audioOutputs().isEmpty()) {
    QApplication::beep();
    return false;
  }
  // A missing cue sounds the system's default sound instead.
  if (!QFileInfo::exists(path)) {
    QApplication::beep();
    return false;
  }
  // One effect for all cues: a new cue cuts the one playing off.
  if (!effect_) effect_ = std::make_unique<QSoundEffect>();
  effect_->stop();
  effect_->setSource(QUrl::fromLocalFile(path));
  effect_->play();
  return effect_->status() != QSoundEffect::Error;
}

void QtUserPort::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++busyDepth_;
  } else if (busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}

std::optional<std::u16string> QtUserPort::LocateDictionary(std::u16string_view currentDir) {
  DictionaryFolderDialog dialog(*this, currentDir);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.AcceptedDirectory();
}

bool QtUserPort::RunWithProgress(const std::function<void(ProgressReport&)>& work) {
  // The window answers while the work runs: the pointer that says so, over the hourglass of the
  // whole screen, until the window closes.
  struct Pointer {
    explicit Pointer(bool isBusy) : busy(isBusy) {
      if (busy) QApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~Pointer() {
      if (busy) QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }
    bool busy;
  } pointer(busyDepth_ > 0);
  IndexProgressDialog window;
  return window.Run(work);
}

}  // namespace kirimo
