// Qt's own buttons and dialogs speak Japanese once the program has loaded Debian's translations,
// whatever the locale the program was started in.

#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "ui/platform/platform.h"

namespace kirimo {

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void standardButtonsReadJapanese() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(InstallJapaneseTranslations(), "Qt's Japanese translations (qt6-translations-l10n) are not installed");
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel |
                         QDialogButtonBox::Open | QDialogButtonBox::Save);
    const struct {
      QDialogButtonBox::StandardButton button;
      const char* japanese;
    } cases[] = {
        {QDialogButtonBox::Yes, "はい"},  {QDialogButtonBox::No, "いいえ"},
        {QDialogButtonBox::Cancel, "キャンセル"}, {QDialogButtonBox::Open, "開く"},
        {QDialogButtonBox::Save, "保存"},
    };
    for (const auto& c : cases) {
      const QString text = box.button(c.button)->text();
      QVERIFY2(text.contains(QString::fromUtf8(c.japanese)), qPrintable(text));
    }
  }
};

}  // namespace kirimo

QTEST_MAIN(kirimo::TranslationTest)
#include "translation_test.moc"
