// The settings dialog: number reading and range check, the preview, what ＯＫ and ｷｬﾝｾﾙ store.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "fake_ports.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/setting_values.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;

namespace {

// The defaults of a first start.
Settings DefaultSettings() {
  // Empty program paths and two zero arguments, then one comma as the boundary list, so every test
  // starts from the same settings.
  Settings s = kirimo::DefaultSettings(ProgramPaths{}, 0, 0);
  s.boundaryChars = u",";
  return s;
}

// Shorthand that turns the program's UTF-16 strings into QString, so QCOMPARE can show both sides
// when they differ.
QString U(std::u16string_view s) { return ToQString(s); }

// The dialog on screen with its first preview drawn.
void ShowAndSettle(SettingsDialog& dialog) {
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The dialog draws its first preview from a timer once shown; until that timer stops, the
  // preview label still holds its designed text. QTRY_VERIFY polls until then, so later checks see
  // the computed preview.
  QTRY_VERIFY(!Control<QTimer>(dialog, "firstPreviewTimer")->isActive());
}

}  // namespace

// QTEST_MAIN runs each private slot as one test; a slot named X_data supplies the rows for X,
// which runs once per row.
class SettingTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before the first test slot.
  void initTestCase() { InstallFontSubstitutions(); }

  // The rows trace ReadRoundedNumber. Leading blanks are skipped, and reading stops at the first
  // character that cannot continue a number ("3x" and "1 2" give their first digits). An exponent
  // counts only with digits after it. A half rounds to the even neighbour (2.5 to 2, 3.5 to 4,
  // -2.5 to -2), anything above a half rounds up (2.51 to 3), and text with no number gives 0.
  void readsNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("leading blank") << " 3" << 3.0;
    QTest::newRow("half rounds down to even") << "2.5" << 2.0;
    QTest::newRow("half rounds up to even") << "3.5" << 4.0;
    QTest::newRow("negative half") << "-2.5" << -2.0;
    QTest::newRow("not a half") << "2.51" << 3.0;
    QTest::newRow("trailing letters") << "3x" << 3.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("five digits") << "99999" << 99999.0;
    QTest::newRow("minus one") << "-1" << -1.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent without digits") << "4e" << 4.0;
    QTest::newRow("blank inside stops") << "1 2" << 1.0;
    // ".5" reads as 0.5, a half, which rounds to the even 0, not to 1.
    QTest::newRow("fraction only") << ".5" << 0.0;
  }
  void readsNumbers() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // An exact double compare works here because every expected value is a whole number.
    QCOMPARE(ReadRoundedNumber(ToU16(text)), value);
  }

  // The rows give the rules of CheckRecognitionRange. The start must be at least 1. The end must
  // be -1 (to line end) or greater than the start. A start or end above 32767 gives OutOfRange
  // instead of Invalid. The verdict travels as int, so the column needs no metatype for the enum.
  void checksRange_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("verdict");
    const int ok = static_cast<int>(RangeCheck::Accepted);
    const int bad = static_cast<int>(RangeCheck::Invalid);
    const int wide = static_cast<int>(RangeCheck::OutOfRange);
    QTest::newRow("1 to line end") << 1.0 << -1.0 << ok;
    QTest::newRow("1 to 2") << 1.0 << 2.0 << ok;
    QTest::newRow("start 0") << 0.0 << -1.0 << bad;
    QTest::newRow("start negative") << -3.0 << -1.0 << bad;
    QTest::newRow("end equals start") << 5.0 << 5.0 << bad;
    QTest::newRow("end before start") << 5.0 << 4.0 << bad;
    QTest::newRow("end 0") << 5.0 << 0.0 << bad;
    QTest::newRow("end -2") << 5.0 << -2.0 << bad;
    // 32767 is the largest signed 16-bit value and is still accepted; the next two rows go one
    // step past it on either side.
    QTest::newRow("largest start") << 32767.0 << -1.0 << ok;
    QTest::newRow("start beyond 16 bits") << 99999.0 << -1.0 << wide;
    QTest::newRow("end beyond 16 bits") << 1.0 << 32768.0 << wide;
  }
  void checksRange() {
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, verdict);
    QCOMPARE(static_cast<int>(CheckRecognitionRange(start, end)), verdict);
  }

  void emptyNumberFieldIsRefused() {
    // An empty start reads as 0, which the range check refuses.
    QCOMPARE(CheckRecognitionRange(ReadRoundedNumber(u""), -1), RangeCheck::Invalid);
  }

  // Each row sets the six settings that shape the code text. The sample code is 999-0000, and the
  // sample address starts 東京都 and ends ３番地. With insertBeforeAddress off, the code follows the end
  // of the address instead of preceding its start.
  void previewTexts_data() {
    QTest::addColumn<bool>("before");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<bool>("hyphen");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("seven");
    QTest::addColumn<QString>("preview");
    // Defaults: header 〒, blank footer, hyphen after the third digit, narrow digits, seven digits,
    // code before the address.
    QTest::newRow("defaults") << true << "〒" << " " << true << false << true << "〒999-0000 東京都..";
    QTest::newRow("plain behind") << false << "〒" << "" << false << false << false << "..３番地〒99900";
    QTest::newRow("full width") << true << "〒" << " " << true << true << true << "〒９９９－００００ 東京都..";
    // Full width changes only the digits, so "(" and ")" stay narrow; with no hyphen the seven
    // digits run together.
    QTest::newRow("header kept narrow") << true << "(" << ")" << false << true << true << "(９９９００００)東京都..";
  }
  void previewTexts() {
    QFETCH(bool, before);
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(bool, hyphen);
    QFETCH(bool, wide);
    QFETCH(bool, seven);
    QFETCH(QString, preview);
    Settings s = DefaultSettings();
    s.insertBeforeAddress = before;
    s.codeHeader = ToU16(header);
    s.codeFooter = ToU16(footer);
    s.hyphenAfterThird = hyphen;
    s.fullWidthDigits = wide;
    s.sevenDigitCode = seven;
    // Options outside the code text leave it alone.
    s.targetHeader = u"X";
    s.confirmEach = !s.confirmEach;
    // PreviewText is a plain function of Settings, so the rows are checked without any dialog.
    QCOMPARE(U(PreviewText(s)), preview);
  }

  // The dialog fills its controls from the settings it is given. The preview, however, is computed
  // only after it is shown.
  void loadsAndPreviewsTheSettings() {
    Settings settings = DefaultSettings();
    settings.checkStart = 3;
    settings.checkEnd = 40;
    settings.boundaryChars = u",\t";
    settings.replaceExisting = false;
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("設定"));
    // Until the dialog is on screen the preview keeps its designed text.
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("〒999-9999 "));
    QCOMPARE(Control<QLineEdit>(dialog, "checkStartEdit")->text(), QStringLiteral("3"));
    QCOMPARE(Control<QLineEdit>(dialog, "checkEndEdit")->text(), QStringLiteral("40"));
    // A tab in the boundary list reaches the edit as it is.
    QCOMPARE(Control<QLineEdit>(dialog, "boundaryEdit")->text(), QStringLiteral(",\t"));
    QVERIFY(!Control<QCheckBox>(dialog, "replaceExistingCheck")->isChecked());
    QVERIFY(Control<QCheckBox>(dialog, "confirmEachCheck")->isChecked());
    ShowAndSettle(dialog);
    // Once settled, the dialog shows the same text as the "defaults" row of previewTexts.
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("〒999-0000 東京都.."));
    // Opening and showing the dialog plays no sound.
    QVERIFY(port.played.empty());
  }

  // The preview follows the controls at once; the settings stay as they are until ＯＫ.
  void clicksUpdateThePreviewOnly() {
    Settings settings = DefaultSettings();
    // An empty footer makes the preview end right at the code.
    settings.codeFooter = u"";
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    // These three options are on by default, so these clicks turn them off and give the "plain
    // behind" row's text.
    Control<QCheckBox>(dialog, "hyphenCheck")->click();
    Control<QCheckBox>(dialog, "sevenDigitCheck")->click();
    Control<QCheckBox>(dialog, "insertBeforeCheck")->click();
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("..３番地〒99900"));
    // The dialog works on its own copy of the values; the caller's settings keep their defaults
    // after each click.
    QVERIFY(settings.hyphenAfterThird);
    QVERIFY(settings.sevenDigitCode);
    QVERIFY(settings.insertBeforeAddress);

    // Hyphen and seven digits come back on, and full width is turned on: a full-width hyphenated
    // code after the address.
    Control<QCheckBox>(dialog, "hyphenCheck")->click();
    Control<QCheckBox>(dialog, "sevenDigitCheck")->click();
    Control<QCheckBox>(dialog, "fullWidthCheck")->click();
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("..３番地〒９９９－００００"));
    QVERIFY(!settings.fullWidthDigits);

    // keyClicks types one key at a time, and the preview already shows the typed footer character.
    QTest::keyClicks(Control<QLineEdit>(dialog, "codeFooterEdit"), "]");
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("..３番地〒９９９－００００]"));
    QCOMPARE(settings.codeFooter, std::u16string(u""));
  }

  // Confirmation, logging and the target header are run options. Changing them must leave the
  // preview text exactly as it was.
  void runOptionLeavesThePreviewAlone() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    const QString before = Control<QLabel>(dialog, "preview")->text();
    Control<QCheckBox>(dialog, "confirmEachCheck")->click();
    Control<QCheckBox>(dialog, "writeLogCheck")->click();
    QTest::keyClicks(Control<QLineEdit>(dialog, "targetHeaderEdit"), "X");
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), before);
    QVERIFY(settings.confirmEach);
    QVERIFY(settings.writeLog);
    // The typed "X" stays in the dialog; the stored target header is still the default 〒.
    QCOMPARE(settings.targetHeader, std::u16string(u"〒"));
  }

  // ｷｬﾝｾﾙ after every option was changed, the preview's six among them: every setting as it
  // was, so that the file written at exit is the one that was read.
  void cancelLeavesEverySettingAsItWas() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    // Both a copy of the struct and its file text are kept, so the check covers equality and the
    // exact bytes that would be written.
    const Settings before = settings;
    const auto fileBefore = FormatSettingsFile(settings);
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    // Every check box is flipped, the refinement and confirmation options among them.
    for (QCheckBox* check : dialog.findChildren<QCheckBox*>()) check->click();
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) QTest::keyClicks(edit, "7");
    // Each combo box is set to its last entry.
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) box->setCurrentIndex(box->count() - 1);
    // All six preview options have changed: before-address, hyphen and seven digits are off, full
    // width is on, and the typed 7 shows, narrow, after the header 〒 and after the footer's blank.
    QCOMPARE(Control<QLabel>(dialog, "preview")->text(), QStringLiteral("..３番地〒7９９９００ 7"));
    Control<QPushButton>(dialog, "cancelButton")->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(settings == before);
    QCOMPARE(FormatSettingsFile(settings), fileBefore);
    // With the default settings, ｷｬﾝｾﾙ plays DROP.WAV once through the port.
    QCOMPARE(port.played, std::vector<std::u16string>{u"DROP.WAV"});
  }

  // Esc closes the dialog like ｷｬﾝｾﾙ: the changed flag is dropped and one sound is played.
  void escapeIsCancel() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    Control<QCheckBox>(dialog, "replaceExistingCheck")->click();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(settings.replaceExisting);
    QCOMPARE(port.played.size(), std::size_t(1));
  }

  void refusedOkPlaysTheCueAndStoresNothing_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    const QString invalid = U(kInvalidRangeMessage);
    QTest::newRow("start 0") << "0" << "-1" << invalid;
    // An empty start reads as 0, which the range check refuses.
    QTest::newRow("empty start") << "" << "-1" << invalid;
    QTest::newRow("end below start") << "5" << "4" << invalid;
    // 99999 fits the five-character boxes but is above 32767, so it gets the out-of-range message,
    // not the invalid one.
    QTest::newRow("start too large") << "99999" << "-1" << U(kOutOfRangeMessage);
    QTest::newRow("end too large") << "2" << "40000" << U(kOutOfRangeMessage);
  }
  // A refused ＯＫ keeps the dialog open, plays DROP.WAV and shows exactly one message. It also
  // discards the two ticked options along with the range: the caller's settings receive nothing.
  void refusedOkPlaysTheCueAndStoresNothing() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    Control<QCheckBox>(dialog, "writeLogCheck")->click();
    Control<QCheckBox>(dialog, "fullWidthCheck")->click();
    Control<QLineEdit>(dialog, "checkStartEdit")->setText(start);
    Control<QLineEdit>(dialog, "checkEndEdit")->setText(end);
    Control<QPushButton>(dialog, "okButton")->click();

    QVERIFY(dialog.isVisible());
    QCOMPARE(port.played, std::vector<std::u16string>{u"DROP.WAV"});
    QCOMPARE(port.messages.size(), std::size_t(1));
    QCOMPARE(U(port.messages[0]), message);
    // 1 and -1 are the default range, unchanged by the refused ＯＫ.
    QCOMPARE(int(settings.checkStart), 1);
    QCOMPARE(int(settings.checkEnd), -1);
    QVERIFY(settings.writeLog);
    QVERIFY(!settings.fullWidthDigits);
  }

  void okStoresEveryOption() {
    Settings settings = DefaultSettings();
    // Sound is off here, so a successful ＯＫ must play nothing.
    settings.soundEnabled = false;
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    Control<QLineEdit>(dialog, "boundaryEdit")->setText(QStringLiteral("  ,; "));
    // " 2.5" and "3.5" go through the same reading as readsNumbers: the blank is skipped and
    // halves round to even, giving 2 and 4.
    Control<QLineEdit>(dialog, "checkStartEdit")->setText(QStringLiteral(" 2.5"));
    Control<QLineEdit>(dialog, "checkEndEdit")->setText(QStringLiteral("3.5"));
    Control<QCheckBox>(dialog, "confirmEachCheck")->click();
    Control<QCheckBox>(dialog, "replaceExistingCheck")->click();
    Control<QCheckBox>(dialog, "writeLogCheck")->click();
    // Blanks in the target and code headers and footers are stored as typed, unlike those in the
    // boundary list.
    Control<QLineEdit>(dialog, "targetHeaderEdit")->setText(QStringLiteral(" ["));
    Control<QLineEdit>(dialog, "targetFooterEdit")->setText(QStringLiteral("] "));
    Control<QLineEdit>(dialog, "codeHeaderEdit")->setText(QStringLiteral("〒 "));
    Control<QPushButton>(dialog, "okButton")->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(port.messages.empty());
    QVERIFY(port.played.empty());  // sound off
    // The blanks around ",;" in the boundary edit are not stored.
    QCOMPARE(settings.boundaryChars, std::u16string(u",;"));
    QCOMPARE(int(settings.checkStart), 2);
    QCOMPARE(int(settings.checkEnd), 4);
    QVERIFY(!settings.confirmEach);
    QVERIFY(!settings.replaceExisting);
    QVERIFY(!settings.writeLog);
    QCOMPARE(settings.targetHeader, std::u16string(u" ["));
    QCOMPARE(settings.targetFooter, std::u16string(u"] "));
    QCOMPARE(settings.codeHeader, std::u16string(u"〒 "));
  }

  // A hand-edited KIRIMO.INI may hold 1 (or any number but 0) for a flag: it is set for the
  // conversion, ticked in the dialog, and ＯＫ writes it back as -1.
  void anyNonZeroFlagIsTickedAndWrittenBackAsMinusOne() {
    Settings written = DefaultSettings();
    // The default settings are written to file text, and the dialog's seven flag lines are then
    // replaced by hand-edited values.
    std::string file = FormatSettingsFile(written);
    // Lines 10, 11, 14, 15, 18, 19, 20: the dialog's flags, each given as 1 or 2.
    std::vector<std::string> lines;
    // Splits the text at each CRLF into lines, without the separators.
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t end = file.find("\r\n", at);
      lines.push_back(file.substr(at, end - at));
      at = end + 2;
    }
    // Lines count from 1, hence n - 1. Each value gets a leading blank, as a hand edit might
    // leave.
    for (int n : {10, 11, 14, 15, 18, 20}) lines[static_cast<std::size_t>(n - 1)] = " 1";
    lines[19 - 1] = " 2";
    file.clear();
    for (const std::string& line : lines) file += line + "\r\n";
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kirimo-flags-test.ini";
    {
      // Binary mode writes the CRLF pairs unchanged; closing the inner scope flushes the file
      // before it is read.
      std::ofstream out(path, std::ios::binary);
      out << file;
    }
    Settings settings = DefaultSettings();
    QVERIFY(ReadSettingsFile(path, settings));
    // The temporary file is removed right after the read, before the flag checks.
    std::filesystem::remove(path);
    // Every value other than 0, here 1 and 2, reads as a set flag.
    QVERIFY(settings.confirmEach && settings.replaceExisting && settings.writeLog && settings.insertBeforeAddress);
    QVERIFY(settings.hyphenAfterThird && settings.fullWidthDigits && settings.sevenDigitCode);

    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    // QVERIFY2 reports the control's name when one of the seven boxes is not ticked.
    for (const char* name : {"insertBeforeCheck", "hyphenCheck", "fullWidthCheck", "sevenDigitCheck",
                             "confirmEachCheck", "replaceExistingCheck", "writeLogCheck"})
      QVERIFY2(Control<QCheckBox>(dialog, name)->isChecked(), name);
    Control<QPushButton>(dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const std::string after = FormatSettingsFile(settings);
    lines.clear();
    for (std::size_t at = 0; at < after.size();) {
      const std::size_t end = after.find("\r\n", at);
      lines.push_back(after.substr(at, end - at));
      at = end + 2;
    }
    // Guards the line indexes used below.
    QVERIFY(lines.size() >= std::size_t(22));
    // ＯＫ writes every flag back as "-1", with no blank, whatever value was read.
    for (int n : {10, 11, 14, 15, 18, 19, 20}) QCOMPARE(lines[static_cast<std::size_t>(n - 1)], std::string("-1"));
  }

  void refinementCheckShowsAndStoresTheSetting() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    {
      // Each dialog lives in its own scope and is destroyed before the next one reads the same
      // settings.
      SettingsDialog dialog(settings, port);
      ShowAndSettle(dialog);
      QVERIFY(Control<QCheckBox>(dialog, "refineCheck")->isChecked());  // on by default
      Control<QCheckBox>(dialog, "refineCheck")->click();
      // ｷｬﾝｾﾙ after unticking leaves refineLookup on.
      Control<QPushButton>(dialog, "cancelButton")->click();  // cancelled: unchanged
    }
    QVERIFY(settings.refineLookup);
    {
      SettingsDialog dialog(settings, port);
      ShowAndSettle(dialog);
      Control<QCheckBox>(dialog, "refineCheck")->click();
      Control<QPushButton>(dialog, "okButton")->click();
    }
    QVERIFY(!settings.refineLookup);
    // A third dialog shows the stored state, so the check box reflects refineLookup.
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    QVERIFY(!Control<QCheckBox>(dialog, "refineCheck")->isChecked());
    // The refinement box must sit wholly above the preview heading.
    QVERIFY(Control<QCheckBox>(dialog, "refineCheck")->geometry().bottom() < Control<QLabel>(dialog, "previewHeading")->geometry().top());
  }

  // The answer to lists of candidates in runs without confirmation: shown, usable only while
  // 確認しながら変換する is off, stored on ＯＫ alone.
  void candidateRuleShowsAndStoresTheSetting() {
    Settings settings = DefaultSettings();
    settings.confirmEach = false;
    // With confirmation off, the combo box is enabled; Skip is its third entry, index 2.
    settings.candidatesWithoutConfirm = CandidateRule::Skip;
    kirimo::testing::FakeUserPort port;
    {
      SettingsDialog dialog(settings, port);
      ShowAndSettle(dialog);
      auto* rule = dialog.findChild<QComboBox*>(QStringLiteral("candidateRuleBox"));
      QVERIFY(rule);
      QCOMPARE(rule->count(), 3);
      QCOMPARE(rule->currentIndex(), 2);
      QVERIFY(rule->isEnabled());
      // The box is no narrower than its size hint.
      QVERIFY(rule->width() >= rule->sizeHint().width());
      QVERIFY(Control<QLabel>(dialog, "candidateRuleLabel")->isEnabled());
      QCheckBox* confirmEach = Control<QCheckBox>(dialog, "confirmEachCheck");
      confirmEach->click();  // confirming each: the lists are always shown
      QVERIFY(!rule->isEnabled());
      // Unticking confirmation enables the box again, so choosing index 1 goes through before the
      // cancel.
      confirmEach->click();
      rule->setCurrentIndex(1);
      Control<QPushButton>(dialog, "cancelButton")->click();  // cancelled: unchanged
    }
    QCOMPARE(settings.candidatesWithoutConfirm, CandidateRule::Skip);
    {
      SettingsDialog dialog(settings, port);
      ShowAndSettle(dialog);
      // Index 1 stores CandidateRule::First, but only through ＯＫ.
      dialog.findChild<QComboBox*>(QStringLiteral("candidateRuleBox"))->setCurrentIndex(1);
      Control<QPushButton>(dialog, "okButton")->click();
    }
    QCOMPARE(settings.candidatesWithoutConfirm, CandidateRule::First);
  }

  void rangeBoxesSelectAllOnFocus() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    ShowAndSettle(dialog);
    dialog.activateWindow();
    // Focus changes reach the line edits only while the dialog is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    Control<QLineEdit>(dialog, "boundaryEdit")->setText(QStringLiteral(",;"));
    Control<QLineEdit>(dialog, "boundaryEdit")->setCursorPosition(1);
    Control<QLineEdit>(dialog, "boundaryEdit")->setFocus();
    QTRY_VERIFY(Control<QLineEdit>(dialog, "boundaryEdit")->hasFocus());
    // The boundary edit is not a range box: after a short wait it still has no selection, and its
    // cursor stays where it was set.
    QTest::qWait(20);
    QVERIFY(!Control<QLineEdit>(dialog, "boundaryEdit")->hasSelectedText());
    Control<QLineEdit>(dialog, "checkEndEdit")->setFocus();
    // The range boxes select their whole text after gaining focus; QTRY waits for that selection
    // to appear. "-1" is the default end.
    QTRY_COMPARE(Control<QLineEdit>(dialog, "checkEndEdit")->selectedText(), QStringLiteral("-1"));
    // Typing replaces the whole value.
    QTest::keyClicks(Control<QLineEdit>(dialog, "checkEndEdit"), "9");
    QCOMPARE(Control<QLineEdit>(dialog, "checkEndEdit")->text(), QStringLiteral("9"));
    Control<QLineEdit>(dialog, "checkStartEdit")->setFocus();
    QTRY_COMPARE(Control<QLineEdit>(dialog, "checkStartEdit")->selectedText(), QStringLiteral("1"));
  }

  void rangeBoxesTakeFiveCharacters() {
    Settings settings = DefaultSettings();
    kirimo::testing::FakeUserPort port;
    SettingsDialog dialog(settings, port);
    // Five characters admit 99999, so too-large values reach the range check instead of being cut
    // off while typing.
    QCOMPARE(Control<QLineEdit>(dialog, "checkStartEdit")->maxLength(), 5);
    QCOMPARE(Control<QLineEdit>(dialog, "checkEndEdit")->maxLength(), 5);
    // The start box aligns its text to the right.
    QVERIFY(Control<QLineEdit>(dialog, "checkStartEdit")->alignment() & Qt::AlignRight);
  }

  void mainWindowMenuShowsTheDialog() {
    Settings settings = DefaultSettings();
    ProgramPaths paths;
    kirimo::testing::FakeUserPort port;
    MainWindow window(settings, paths, port, nullptr);
    bool seen = false;
    // The zero-time timer fires inside the modal dialog's event loop, because triggering the menu
    // action returns only after the dialog closes; so seen is already set when checked below.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      seen = true;
      Control<QCheckBox>(*dialog, "insertBeforeCheck")->click();
      Control<QPushButton>(*dialog, "okButton")->click();
    });
    // The menu command opens the dialog modally on the window's own settings.
    window.Action(MainCommand::Settings)->trigger();
    QVERIFY(seen);
    // The window's own settings, changed by ＯＫ.
    QVERIFY(!settings.insertBeforeAddress);
  }
};

// QTEST_MAIN creates the application and runs every test slot. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingTest)
#include "setting_test.moc"
