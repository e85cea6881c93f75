#include "ui/platform/file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "ui/platform/platform.h"

namespace kirimo {

namespace {

// The columns of Qt's file system model.
enum Column { kName = 0, kSize = 1, kType = 2, kTime = 3 };

}  // namespace

QString FileTypeName(const QFileInfo& file) {
  if (file.isDir()) return QStringLiteral("フォルダー");
  const QString suffix = file.suffix().toUpper();
  if (suffix == QLatin1String("TXT")) return QStringLiteral("テキスト文書");
  if (suffix == QLatin1String("LOG")) return QStringLiteral("ログ ファイル");
  if (suffix.isEmpty()) return QStringLiteral("ファイル");
  return suffix + QStringLiteral(" ファイル");
}

QString FileSizeText(qint64 bytes) {
  const qint64 kilobytes = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
  QString digits = QString::number(kilobytes);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return digits + QStringLiteral(" KB");
}

QString FileTimeText(const QDateTime& time) {
  // The format's fields are numbers, which read the same in every locale.
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}

QVariant JapaneseFileDetails::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (files == nullptr || !index.isValid() || index.column() == kName) return QIdentityProxyModel::data(index, role);
  if (role == Qt::TextAlignmentRole && index.column() == kSize)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  if (role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
  const QFileInfo file = files->fileInfo(mapToSource(index));
  switch (index.column()) {
    case kSize: return file.isDir() ? QString() : FileSizeText(file.size());
    case kType: return FileTypeName(file);
    case kTime: return FileTimeText(file.lastModified());
    default: return QIdentityProxyModel::data(index, role);
  }
}

QVariant JapaneseFileDetails::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    switch (section) {
      case kName: return QStringLiteral("名前");
      case kSize: return QStringLiteral("サイズ");
      case kType: return QStringLiteral("種類");
      case kTime: return QStringLiteral("更新日時");
      default: break;
    }
  }
  return QIdentityProxyModel::headerData(section, orientation, role);
}

DocumentFileDialog::DocumentFileDialog(QWidget* parent, Purpose purpose, const QStringList& filters)
    : QFileDialog(parent) {
  setObjectName(QStringLiteral("documentFileDialog"));
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(purpose == Purpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(purpose == Purpose::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  setViewMode(QFileDialog::Detail);
  setNameFilters(filters);
  setFilter(filter() & ~QDir::CaseSensitive);
  setProxyModel(new JapaneseFileDetails(this));

  files_ = findChild<QFileSystemModel*>();
  if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    connect(types, &QComboBox::currentIndexChanged, this, [this](int) {
      // After the dialog has applied the chosen filter itself.
      QTimer::singleShot(0, this, &DocumentFileDialog::ApplyPatterns);
    });
  }
  if (files_ != nullptr) {
    connect(files_, &QFileSystemModel::directoryLoaded, this, [this] { QTimer::singleShot(0, this, &DocumentFileDialog::FitColumns); });
  }
  // Every detail shown whole: "163…KiB" cut short tells nothing. The columns follow what they
  // show; the window is wide enough for a list's usual name beside them.
  if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView")))
    details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  resize(QSize(CharacterWidth(this, 110), LineHeight(this, 30)));
  if (parent != nullptr) CenterOverMain(parent->window(), this);
  else CenterOnScreen(this);
}

void DocumentFileDialog::showEvent(QShowEvent* event) {
  // No larger than the screen, so that its buttons stay within reach.
  if (!event->spontaneous()) resize(size().boundedTo(AvailableArea(this).size()));
  QFileDialog::showEvent(event);
  if (!event->spontaneous()) {
    QTimer::singleShot(0, this, &DocumentFileDialog::ApplyPatterns);
    QTimer::singleShot(0, this, &DocumentFileDialog::FitColumns);
  }
}

// The patterns of the chosen caption, parted by ";" as the caption shows them; "*.*" means every
// file, as its caption says, also one without a dot in its name.
void DocumentFileDialog::ApplyPatterns() {
  if (files_ == nullptr) return;
  const QString caption = selectedNameFilter();
  const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
  if (open < 0 || !caption.endsWith(QLatin1Char(')'))) return;
  QStringList patterns = caption.mid(open + 1, caption.size() - open - 2).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (patterns == QStringList{QStringLiteral("*.*")}) patterns = {QStringLiteral("*")};
  files_->setNameFilters(patterns);
}

// The places on the left as wide as their names ("コンピューター" whole).
void DocumentFileDialog::FitColumns() {
  auto* places = findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
  if (places == nullptr || splitter == nullptr || splitter->count() < 2) return;
  const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() + ControlSpacing(this);
  QList<int> sizes = splitter->sizes();
  if (sizes.size() < 2 || sizes[0] >= wanted) return;
  const int total = sizes[0] + sizes[1];
  sizes[0] = std::min(wanted, total / 3);
  sizes[1] = total - sizes[0];
  splitter->setSizes(sizes);
}

}  // namespace kirimo
