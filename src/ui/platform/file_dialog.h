#pragma once
// The file dialog of the documents (ﾌｧｲﾙ読込, ﾌｧｲﾙ保存): Qt's own dialog, the same on every
// desktop, with its details in Japanese whatever the system's locale and its columns as wide as
// what they show.

#include <QDateTime>
#include <QFileDialog>
#include <QIdentityProxyModel>
#include <QStringList>

class QFileInfo;
class QFileSystemModel;

namespace kirimo {

// The texts of the details columns, as a Japanese desktop shows them.
// "CSV ファイル", "テキスト文書", "フォルダー", "ZIP ファイル", "ファイル".
QString FileTypeName(const QFileInfo& file);
// Whole kilobytes, rounded up, with thousands separated: "1 KB", "3,048 KB".
QString FileSizeText(qint64 bytes);
// "2026/12/14 12:48", in the time zone of the machine.
QString FileTimeText(const QDateTime& time);

// The file system model's rows with the size, type and date columns (and their headings) in
// those texts; the rest as the model has it.
class JapaneseFileDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

class DocumentFileDialog : public QFileDialog {
 public:
  enum class Purpose { Open, Save };

  // `filters` are captions with their patterns in brackets, parted by ";" as the caption shows
  // them ("住所録(*.CSV;*.TXT)"); they match without regard to case, and "*.*" matches every
  // file, one without a dot in its name too.
  DocumentFileDialog(QWidget* parent, Purpose purpose, const QStringList& filters);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyPatterns();
  void FitColumns();

  QFileSystemModel* files_ = nullptr;
};

}  // namespace kirimo
