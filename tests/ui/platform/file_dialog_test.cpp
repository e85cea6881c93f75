// The documents' file dialog shows its details in Japanese whatever the locale, and every column
// whole.

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "ui/platform/file_dialog.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

// Each QVERIFY failure returns from this helper only, so the calling test records the failure and
// carries on.
void WriteFile(const QString& path, qint64 bytes, const QDateTime& time) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(file.write(QByteArray(bytes, 'x')) == bytes);
  QVERIFY(file.flush());  // the time set below is the last change
  QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

}  // namespace

// Two checks: FileSizeText's rounding on its own, then a DocumentFileDialog's details view read
// back through its model.
class FileDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the other slots; with an English default locale, any Japanese text seen later
  // has to come from the installed substitutions and translations, not from the locale.
  void initTestCase() {
    // An English desktop, as a fresh installation has it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InstallFontSubstitutions();
    InstallJapaneseTranslations();
  }

  // Sizes round up to whole units of 1024 bytes, with thousands separators: 1025/1024 ≈ 1.001
  // gives 2 KB, 3120561/1024 ≈ 3047.4 gives 3,048 KB, and 0 stays 0 KB.
  void sizes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0 KB";
    QTest::newRow("one byte") << qint64(1) << "1 KB";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("a byte more") << qint64(1025) << "2 KB";
    QTest::newRow("office list") << qint64(3120561) << "3,048 KB";
    QTest::newRow("a gigabyte") << qint64(1234567890) << "1,205,633 KB";
  }
  void sizes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FileSizeText(bytes), text);
  }

  // The list of a folder of address lists, read from the dialog's own view.
  void detailsReadJapaneseAndWhole() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime time(QDate(2026, 12, 14), QTime(12, 48, 30));
    WriteFile(dir.filePath(QStringLiteral("顧客一覧.csv")), 166900, time);
    WriteFile(dir.filePath(QStringLiteral("MEMO.TXT")), 10, time);
    WriteFile(dir.filePath(QStringLiteral("archive.zip")), 10, time);
    WriteFile(dir.filePath(QStringLiteral("README")), 10, time);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("old lists")));

    DocumentFileDialog dialog(nullptr, DocumentFileDialog::Purpose::Open, {QStringLiteral("全てのﾌｧｲﾙ(*.*)")});
    dialog.setDirectory(dir.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(details);
    QAbstractItemModel* model = details->model();
    const QModelIndex root = details->rootIndex();
    // The model fills in after the dialog is shown, hence the retry; the five rows are four files
    // and one folder.
    QTRY_COMPARE(model->rowCount(root), 5);

    QStringList headings;
    for (int c = 0; c < 4; ++c) headings << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, QStringList({"名前", "サイズ", "種類", "更新日時"}));

    QMap<QString, QStringList> rows;
    for (int r = 0; r < model->rowCount(root); ++r) {
      QStringList row;
      for (int c = 0; c < 4; ++c) row << model->index(r, c, root).data().toString();
      // The name is taken out and used as the key, so the view's sort order does not matter to the
      // checks below.
      rows[row.takeFirst()] = row;
    }
    // Seconds are dropped: the 12:48:30 written above shows as 12:48.
    const QString when = QStringLiteral("2026/12/14 12:48");
    // 166900/1024 ≈ 162.99, rounded up to 163 KB; the 10-byte MEMO.TXT still shows 1 KB.
    QCOMPARE(rows.value(QStringLiteral("顧客一覧.csv")), QStringList({"163 KB", "CSV ファイル", when}));
    QCOMPARE(rows.value(QStringLiteral("MEMO.TXT")), QStringList({"1 KB", "テキスト文書", when}));
    QCOMPARE(rows.value(QStringLiteral("archive.zip")).value(1), QStringLiteral("ZIP ファイル"));
    QCOMPARE(rows.value(QStringLiteral("README")).value(1), QStringLiteral("ファイル"));
    // A folder shows an empty size; only the size and type are compared.
    QCOMPARE(rows.value(QStringLiteral("old lists")).mid(0, 2), QStringList({"", "フォルダー"}));

    // No column narrower than what it shows, its heading included.
    QHeaderView* header = details->header();
    for (int c = 0; c < 4; ++c) {
      // Column widths can settle after the window is exposed, so this is retried until the section
      // is at least as wide as its contents.
      QTRY_VERIFY2(header->sectionSize(c) >= static_cast<QAbstractItemView*>(details)->sizeHintForColumn(c), qPrintable(headings[c]));
      QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(headings[c]));
    }
    // The places on the left with their names whole.
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    QVERIFY(places);
    // The sidebar is retried too, until its viewport is as wide as its widest place name.
    QTRY_VERIFY(places->viewport()->width() >= places->sizeHintForColumn(0));
    // The window on the screen.
    QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
  }
};

}  // namespace kirimo

QTEST_MAIN(kirimo::FileDialogTest)
#include "file_dialog_test.moc"
