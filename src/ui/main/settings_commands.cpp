#include "ui/main/commands.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <QStandardPaths>

#include "app/constants.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_update.h"
#include "ui/dictionary/dictionary_update_box.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "ui/settings/settings_dialog.h"

namespace kirimo {

namespace {

// Japan Post's downloads: ken_all.zip, utf_ken_all.zip, jigyosyo.zip, or the CSV taken out of
// one of them; one or several. Starts where downloads land.
QStringList AskDictionarySources(MainWindow& window) {
  QFileDialog dialog(&window, QStringLiteral("郵便番号データを選択"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters({QStringLiteral("郵便番号ﾃﾞｰﾀ(*.ZIP *.CSV)"), QStringLiteral("全てのﾌｧｲﾙ(*)")});
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (start.isEmpty() || !QDir(start).exists()) start = ToQString(window.settings().documentDir);
  dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return {};
  // The addresses first: the office file then goes into the dictionary they make.
  QStringList files = dialog.selectedFiles();
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return !QFileInfo(a).fileName().contains(QStringLiteral("jigyosyo"), Qt::CaseInsensitive) &&
           QFileInfo(b).fileName().contains(QStringLiteral("jigyosyo"), Qt::CaseInsensitive);
  });
  return files;
}

}  // namespace

void UpdateDictionaryFrom(MainWindow& window, const QString& sourcePath) {
  UserPort& port = window.port();
  Dictionary* dictionary = window.dictionary();
  if (!dictionary || !dictionary->IsOpen()) {
    port.Message(u"郵便番号辞書が開かれていないため更新できません");
    return;
  }
  const std::u16string dir = dictionary->Dir();
  StagedDictionary staged;
  {
    DictionaryUpdateBox box(sourcePath, ToQString(dir), &window);
    box.exec();
    staged = box.Result();
  }
  if (staged.cancelled) {
    port.Message(u"郵便番号辞書の更新を中止しました（辞書は元のままです）");
    return;
  }
  if (!staged.error.empty()) {
    port.Message(staged.error);
    return;
  }
  const std::u16string failure = InstallStagedDictionary(*dictionary, dir, staged);
  // Reopened in every case: the new file, or the old one when it could not be replaced.
  emit window.DictionaryReplaced();
  if (!failure.empty()) {
    port.Message(failure);
    return;
  }
  port.Message(u"郵便番号辞書を更新しました" + std::u16string(kCRLF) + DictionaryInfoText(staged.info));
}

void ConnectSettingsCommands(MainWindow& window) {
  QObject::connect(window.Action(MainCommand::Settings), &QAction::triggered, &window, [&window] {
    // Each showing loads the dialog afresh from the settings.
    SettingsDialog dialog(window.settings(), window.port(), &window);
    dialog.exec();
  });
  QObject::connect(window.Action(MainCommand::DictionaryUpdate), &QAction::triggered, &window, [&window] {
    for (const QString& source : AskDictionarySources(window)) UpdateDictionaryFrom(window, source);
  });
}

}  // namespace kirimo
