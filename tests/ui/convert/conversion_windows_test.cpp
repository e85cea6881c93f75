// The conversion dialog, the log viewer and the run-menu commands of the main window.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "app/constants.h"
#include "app/settings.h"
#include "dictionary/dictionary.h"
#include "dictionary/ken_all.h"
#include "document/document_file.h"
#include "fake_ports.h"
#include "conversion/document_conversion.h"
#include "document/find_replace.h"
#include "ui/find/replace_dialog.h"
#include "conversion_fixture.h"
#include "text/text.h"
#include "ui/candidates/candidate_dialog.h"
#include "ui/convert/conversion_dialog.h"
#include "ui/log/log_viewer.h"
#include "ui/main/commands.h"
#include "ui/main/main_window.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"
#include "window_checks.h"

using namespace kirimo;
using kirimo::test::Control;
using kirimo::testing::FakeUserPort;

namespace {

QPushButton* ButtonOf(QWidget& w, const char* name) { return w.findChild<QPushButton*>(QString::fromLatin1(name)); }
QLabel* LabelOf(QWidget& w, const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name)); }
RichTextBox* LineViewOf(QWidget& w) { return w.findChild<RichTextBox*>(QStringLiteral("lineView")); }

// Runs `act` on the dialog once the run has shown a line and is waiting (or yielding).
void OnEveryLine(ConversionDialog& box, std::function<void(ConversionDialog&, qint64)> act) {
  QObject::connect(&box, &ConversionDialog::LineShown, &box, [&box, act](qint64 line) {
    // Queued: the click must land inside the run's wait, not before it begins.
    QTimer::singleShot(0, &box, [&box, act, line] { act(box, line); });
  });
}

// The dialog over `source` as the window's command runs it: the text put back into `document`
// (which holds `source`) and the closing message, once the dialog has closed.
class BoxRun {
 public:
  BoxRun(const Settings& settings, const std::u16string& source, const AddressIndex& index, UserPort& port,
         RichText& document)
      : document_(document), conversion_(settings, u"", DocumentEncoding::Cp932, port),
        box(settings, source, index, port, nullptr, bounds_) {
    document_.SetText(source);
  }
  int Exec() {
    const int result = box.exec();
    conversion_.Finish(document_, 0, document_.TextLength(), box.Result());
    return result;
  }

 private:
  RichText& document_;
  DocumentConversion conversion_;
  QRect bounds_;

 public:
  ConversionDialog box;
};

// A stored dictionary in `dir` with a few places, opened as a start-up opens it.
void OpenSmallDictionary(const std::u16string& dir, Settings& settings, Dictionary& dictionary) {
  std::vector<AddressEntry> entries;
  auto add = [&](std::int32_t code7, std::int32_t code5, std::int16_t pref, std::u16string address) {
    AddressEntry e;
    e.code7 = code7;
    e.code5 = code5;
    e.prefCode = pref;
    e.address = address;
    e.matchKey = address;
    entries.push_back(e);
  };
  add(1000000, 10000, 13, u"千代田区");
  add(1000005, 10000, 13, u"千代田区丸の内");
  add(3320000, 33200, 11, u"川口市");
  add(3330866, 33308, 11, u"川口市芝中田");
  FakeUserPort quiet;
  QCOMPARE(WriteStoredDictionary(entries, dir, true, quiet), std::u16string());
  settings.dictionaryDir = dir;
  settings.documentDir = dir;
  QCOMPARE(int(PrepareDictionary(settings, quiet, quiet)), int(PrepareResult::InPlace));
  QCOMPARE(dictionary.OpenDictionary(dir, false), std::u16string());
}

std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class ConversionWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void convertBoxLayoutAndButtons();
  void convertBoxInAnyFont();
  void convertBoxShowsTheCodeEntryAndAddress();
  void selectionIsNumberedAsTheDocumentAndStaysInView();
  void convertAndSkipByButton();
  void abortQuestionCancelThenOk();
  void abortWithoutQuestionsStopsTheRun();
  void questionAndCandidateListSeeTheCurrentLine();
  void undoRestoresTextAndModified();
  void undoAndRedoTakeAConversionOrABatchReplacementAsOneStep();
  void selectionConversionAndEmptySelection();
  void logViewerShowsDeletesAndSetsTheMenu();
  void logViewerNeverGetsANegativeHeight();
  void endToEndCsvOpenedConvertedSaved();
};

// Half as large again, in the run that asks for a large font.
void EnlargeFonts(QWidget& window) {
  if (qEnvironmentVariableIsEmpty("KIRIMO_TEST_LARGE_FONT")) return;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    w->setFont(f);
  }
}

void ConversionWindowsTest::convertBoxLayoutAndButtons() {
  for (bool confirm : {true, false}) {
    Settings settings = testing::DefaultSettings();
    settings.confirmEach = confirm;
    FakeUserPort port;
    const AddressIndex index;
    QRect bounds;
    ConversionDialog box(settings, u"", index, port, nullptr, bounds);
    QCOMPARE(box.windowTitle(), QStringLiteral("変換中"));
    QCOMPARE(LabelOf(box, "lineCaption")->text(), QStringLiteral("＜変換行＞"));
    QCOMPARE(LabelOf(box, "codeCaption")->text(), QStringLiteral("＜挿入する郵便番号＞"));
    QCOMPARE(LabelOf(box, "entryCaption")->text(), QStringLiteral("＜辞書の住所＞"));
    QPushButton* convert = ButtonOf(box, "convertButton");
    QPushButton* skip = ButtonOf(box, "skipButton");
    QPushButton* abort = ButtonOf(box, "abortButton");
    QCOMPARE(convert->text(), QStringLiteral("変換する"));
    QCOMPARE(skip->text(), QStringLiteral("変換しない"));
    QCOMPARE(abort->text(), QStringLiteral("中断"));
    QVERIFY(convert->isDefault());
    QCOMPARE(convert->isEnabled(), confirm);
    QCOMPARE(skip->isEnabled(), confirm);
    // Wide enough for a line of a list.
    QVERIFY(box.width() >= 80 * box.findChild<RichTextBox*>(QStringLiteral("lineView"))->Editor()->fontMetrics().averageCharWidth());
    // Placed as it is shown (its size final then): centred, then moved up by half its height.
    box.show();
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const int centredTop = (screen.height() - box.frameGeometry().height()) / 2;
    QVERIFY(qAbs(box.frameGeometry().top() - (centredTop - box.frameGeometry().height() / 2)) <= 2);
    box.hide();
  }
}

// In any font and at any scale every caption is whole, the buttons follow the line in the
// designed order, and Tab goes 変換する → 変換しない → 中断.
void ConversionWindowsTest::convertBoxInAnyFont() {
  Settings settings = testing::DefaultSettings();
  FakeUserPort port;
  const AddressIndex index;
  QRect bounds;
  ConversionDialog box(settings, u"", index, port, nullptr, bounds);
  EnlargeFonts(box);
  // The longest entry text a match may show.
  LabelOf(box, "entryLabel")->setText(QStringLiteral("北海道札幌市中央区大通西　（１～１９丁目）"));
  LabelOf(box, "codeLabel")->setText(QStringLiteral("〒０６０－００４２ "));
  box.layout()->activate();
  for (QWidget* w : box.findChildren<QWidget*>()) {
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w)) continue;
    const QSize hint = w->sizeHint();
    QVERIFY2(w->width() >= hint.width() && w->height() >= hint.height(), qPrintable(w->objectName()));
  }
  QPushButton* convert = ButtonOf(box, "convertButton");
  QPushButton* skip = ButtonOf(box, "skipButton");
  QPushButton* abort = ButtonOf(box, "abortButton");
  RichTextBox* line = LineViewOf(box);
  QVERIFY(convert->y() > line->y() + line->height());
  QCOMPARE(skip->y(), convert->y());
  QCOMPARE(abort->y(), convert->y());
  QVERIFY(skip->x() > convert->x() && abort->x() > skip->x());
  QCOMPARE(abort->x() + abort->width(), line->x() + line->width());
  QCOMPARE(convert->nextInFocusChain(), skip);
  QCOMPARE(skip->nextInFocusChain(), abort);
}

// Before 変換する the dialog shows the code it inserts and the entry it comes from; a line far
// longer than the control is scrolled to the address, with no scroll bar over it.
void ConversionWindowsTest::convertBoxShowsTheCodeEntryAndAddress() {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  FakeUserPort port;
  RichTextBox document;
  const std::u16string filler(300, u'x');
  BoxRun run(settings, u"千代田区丸の内１\r\n" + filler + u",川口市芝中田２", index, port, document);
  ConversionDialog& box = run.box;
  std::vector<QString> codes, entries;
  bool inView = false;
  OnEveryLine(box, [&](ConversionDialog& b, qint64) {
    if (!ButtonOf(b, "convertButton")->isEnabled()) return;
    codes.push_back(LabelOf(b, "codeLabel")->text());
    entries.push_back(LabelOf(b, "entryLabel")->text());
    RichTextEditor* view = LineViewOf(b)->Editor();
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    LineViewOf(b)->Refresh();
    const QRect caret = view->CaretRect();
    inView = view->viewport()->rect().contains(caret.center());
    QTest::mouseClick(ButtonOf(b, "convertButton"), Qt::LeftButton);
  });
  run.Exec();
  QCOMPARE(codes, (std::vector<QString>{QStringLiteral("〒100-0005 "), QStringLiteral("〒333-0866 ")}));
  QCOMPARE(entries, (std::vector<QString>{QStringLiteral("東京都千代田区丸の内"), QStringLiteral("埼玉県川口市芝中田")}));
  QVERIFY(inView);
  // Nothing is asked once answered: the labels are blank again.
  QCOMPARE(LabelOf(box, "codeLabel")->text(), QString());
}

// A selection of document lines 22 to 24 of a 100-line document: the dialog counts and logs
// them as lines 22 to 24, stays off the line it asks about, and ends with the counts.
void ConversionWindowsTest::selectionIsNumberedAsTheDocumentAndStaysInView() {
  QTemporaryDir dir;
  const std::u16string dirText = ToU16(dir.path()) + u"/";
  Settings settings = testing::DefaultSettings();
  settings.writeLog = true;
  Dictionary dictionary;
  OpenSmallDictionary(dirText, settings, dictionary);
  FakeUserPort port;
  MainWindow window(settings, PortablePaths(ToU16(dir.path())), port, &dictionary);
  window.session().path = dirText + u"LIST.CSV";
  window.resize(800, 600);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  std::u16string text;
  for (int n = 1; n <= 100; ++n) {
    text += n == 23 ? u"メモ" : u"千代田区丸の内" + FromUtf8(std::to_string(n));
    text += u"\r\n";
  }
  RichTextBox& doc = *window.Document();
  doc.SetText(text);
  doc.SetVisible(true);
  window.Action(MainCommand::ConvertSelection)->setEnabled(true);
  const std::int64_t from = doc.Model().LineStart(21);
  doc.SetSelStart(from);
  doc.SetSelLength(doc.Model().LineStart(24) - from);

  std::vector<QString> numbers;
  bool covered = false;
  QTimer* driver = new QTimer(&window);
  QObject::connect(driver, &QTimer::timeout, [&] {
    auto* box = qobject_cast<ConversionDialog*>(QApplication::activeModalWidget());
    // Asked when the code to insert is on show.
    if (!box || !box->Running() || LabelOf(*box, "codeLabel")->text().isEmpty()) return;
    const QString number = LabelOf(*box, "lineNumberLabel")->text();
    numbers.push_back(number);
    // The document line asked about, on the screen.
    const std::int64_t line = number.toLongLong() - 1;
    doc.SetSelStart(doc.Model().LineStart(line));
    const QRect caret = doc.Editor()->CaretRect();
    const QRect onScreen(doc.Editor()->viewport()->mapToGlobal(QPoint(0, caret.top())),
                         QSize(doc.Editor()->viewport()->width(), caret.height()));
    if (box->frameGeometry().intersects(onScreen)) covered = true;
    ButtonOf(*box, "convertButton")->click();
  });
  driver->start(5);
  window.Action(MainCommand::ConvertSelection)->trigger();
  driver->stop();
  QCOMPARE(numbers, (std::vector<QString>{QStringLiteral("22"), QStringLiteral("24")}));
  QVERIFY(!covered);
  const std::u16string log = FromCp932(ReadBytes(ToQString(dirText + u"LIST.LOG")));
  QVERIFY(log.find(u"   22行目：千代田区丸の内") != std::u16string::npos);
  QVERIFY(log.find(u"   24行目：千代田区丸の内") != std::u16string::npos);
  QCOMPARE(port.asked.back().text, CompletionMessage({2, 0, 0, 1}));
  dictionary.CloseDictionary();
}

void ConversionWindowsTest::convertAndSkipByButton() {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  FakeUserPort port;
  RichTextBox document;
  BoxRun run(settings, u"千代田区丸の内１\r\n川口市芝中田２", index, port, document);
  ConversionDialog& box = run.box;
  std::vector<std::u16string> shown;
  OnEveryLine(box, [&](ConversionDialog& b, qint64 line) {
    if (!ButtonOf(b, "convertButton")->isEnabled()) return;
    shown.push_back(LineViewOf(b)->SelText());
    QCOMPARE(LabelOf(b, "lineNumberLabel")->text(), QString::number(line));
    // Line 1 by the default button, line 2 by 変換しない.
    if (line == 1) QTest::mouseClick(ButtonOf(b, "convertButton"), Qt::LeftButton);
    else QTest::mouseClick(ButtonOf(b, "skipButton"), Qt::LeftButton);
  });
  QCOMPARE(run.Exec(), int(QDialog::Accepted));
  QCOMPARE(document.Text(), std::u16string(u"〒100-0005 千代田区丸の内１\r\n川口市芝中田２"));
  QCOMPARE(shown, (std::vector<std::u16string>{u"千代田区丸の内", u"川口市芝中田"}));
  QCOMPARE(box.Result().converted, 1);
  QVERIFY(!ButtonOf(box, "convertButton")->isEnabled());
  QVERIFY(port.asked.back().text.starts_with(kConversionDone));
}

void ConversionWindowsTest::abortQuestionCancelThenOk() {
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  FakeUserPort port;
  port.answers = {MsgAnswer::Cancel, MsgAnswer::Ok};
  RichTextBox document;
  BoxRun run(settings, u"千代田区丸の内１\r\n川口市芝中田２\r\n千代田区丸の内３", index, port, document);
  ConversionDialog& box = run.box;
  int clicks = 0;
  OnEveryLine(box, [&](ConversionDialog& b, qint64 line) {
    if (!ButtonOf(b, "convertButton")->isEnabled()) return;
    if (line == 1) {
      QTest::mouseClick(ButtonOf(b, "convertButton"), Qt::LeftButton);
    } else {
      // Cancel keeps the run waiting on the same line; OK ends it.
      ++clicks;
      QTest::mouseClick(ButtonOf(b, "abortButton"), Qt::LeftButton);
      if (clicks == 1) {
        QVERIFY(b.Running());
        QVERIFY(ButtonOf(b, "abortButton")->isEnabled());
        QTest::mouseClick(ButtonOf(b, "abortButton"), Qt::LeftButton);
      }
    }
  });
  run.Exec();
  QCOMPARE(clicks, 1);
  QVERIFY(!box.Result().completed);
  QVERIFY(!ButtonOf(box, "abortButton")->isEnabled());
  QCOMPARE(port.asked.size(), std::size_t(3));
  for (int i : {0, 1}) {
    QCOMPARE(port.asked[i].text, std::u16string(u"変換処理を中断しますか"));
    QCOMPARE(port.asked[i].buttons, MsgButtons::OkCancel);
    QCOMPARE(port.asked[i].defaultButton, 1);
  }
  QCOMPARE(port.asked[2].text, std::u16string(kConversionAborted));
  QCOMPARE(document.Text(), std::u16string(u"〒100-0005 千代田区丸の内１\r\n川口市芝中田２\r\n千代田区丸の内３"));
}

void ConversionWindowsTest::abortWithoutQuestionsStopsTheRun() {
  // ConfirmEach off: the abort button is answered while the run goes on by itself.
  const AddressIndex index = testing::SmallIndex();
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  std::u16string source;
  for (int i = 0; i < 200000; ++i) source += u"千代田区丸の内１\r\n";
  FakeUserPort port;
  RichTextBox document;
  BoxRun run(settings, source, index, port, document);
  ConversionDialog& box = run.box;
  bool clicked = false;
  OnEveryLine(box, [&](ConversionDialog& b, qint64) {
    QVERIFY(!ButtonOf(b, "convertButton")->isEnabled());
    if (!clicked) {
      clicked = true;
      QTest::mouseClick(ButtonOf(b, "abortButton"), Qt::LeftButton);
    }
  });
  run.Exec();
  QVERIFY(clicked);
  QVERIFY(!box.Result().completed);
  QVERIFY(box.Result().lines < 200000);
  // Converted lines first, then the rest as it was: no line lost.
  const std::u16string text = document.Text();
  const std::u16string converted = u"〒100-0005 千代田区丸の内１\r\n";
  const std::size_t head = static_cast<std::size_t>(box.Result().lines) * converted.size();
  QCOMPARE(text.size(), head + (200000 - static_cast<std::size_t>(box.Result().lines)) * 10);
  QCOMPARE(text.substr(head, 10), std::u16string(u"千代田区丸の内１\r\n"));
}

void ConversionWindowsTest::questionAndCandidateListSeeTheCurrentLine() {
  // 府中市 in two prefectures: the lookup asks for a choice, and the line holds a marked text
  // that only looks like a code.
  const AddressIndex index = testing::MakeIndex({{1830000, 18300, 13, u"府中市", u""},
                                                 {1830002, 18300, 13, u"府中市多磨町", u""},
                                                 {7260000, 72600, 34, u"府中市", u""},
                                                 {7260002, 72600, 34, u"府中市多磨町", u""}});
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  FakeUserPort port;
  ConversionDialog* watched = nullptr;
  std::vector<std::u16string> selections;  // the document's selection at each message
  port.onMessage = [&](const testing::AskedMessage&) {
    if (watched) selections.push_back(LineViewOf(*watched)->SelText());
  };
  RichTextBox document;
  BoxRun run(settings, u"山田\r\n〒12A45 府中市多磨町１", index, port, document);
  ConversionDialog& box = run.box;
  watched = &box;
  std::u16string listLine;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    if (auto* list = qobject_cast<CandidateDialog*>(QApplication::activeModalWidget())) {
      listLine = LineViewOf(box)->Text();
      list->findChild<QListWidget*>(QStringLiteral("candidateList"))->setCurrentRow(1);
      ButtonOf(*list, "okButton")->click();
    }
  });
  chooser.start(5);
  run.Exec();
  QCOMPARE(listLine, std::u16string(u"〒12A45 府中市多磨町１"));
  QCOMPARE(port.asked.front().text, std::u16string(u"これは郵便番号ですか？"));
  QCOMPARE(selections.front(), std::u16string(u"〒12A45 "));
  QCOMPARE(document.Text().substr(0, 4), std::u16string(u"山田\r\n"));
  QVERIFY(document.Text().find(u"府中市多磨町１") != std::u16string::npos);
  QVERIFY(document.Text().find(u"〒12A45") == std::u16string::npos);
}

void ConversionWindowsTest::undoRestoresTextAndModified() {
  QTemporaryDir dir;
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  Dictionary dictionary;
  OpenSmallDictionary(ToU16(dir.path()) + u"/", settings, dictionary);
  const ProgramPaths paths = PortablePaths(ToU16(dir.path()));
  FakeUserPort port;
  MainWindow window(settings, paths, port, &dictionary);
  window.Action(MainCommand::ConvertAll)->setEnabled(true);
  const std::u16string opened = u"山田\r\n千代田区丸の内１";
  window.Document()->SetText(opened);
  window.MarkUnmodified();
  QVERIFY(!window.Action(MainCommand::UndoConversion)->isEnabled());
  window.Action(MainCommand::ConvertAll)->trigger();
  QVERIFY(window.Action(MainCommand::UndoConversion)->isEnabled());
  QVERIFY(window.Action(MainCommand::ViewLog)->isEnabled());
  QVERIFY(port.asked.back().text.starts_with(kConversionDone));
  QVERIFY(window.Modified());
  // Edits after the conversion are taken back too: the text before the conversion returns,
  // and it is the text that was opened.
  window.Document()->SetSelStart(0);
  window.Document()->SetSelText(u"書き換えた");
  const std::u16string edited = window.Document()->Text();
  window.Action(MainCommand::UndoConversion)->trigger();
  QCOMPARE(window.Document()->Text(), opened);
  QVERIFY(!window.Modified());
  QVERIFY(!window.Action(MainCommand::UndoConversion)->isEnabled());
  QVERIFY(window.Action(MainCommand::ViewLog)->isEnabled());
  // And it is one edit: Ctrl+Z gives back what stood before it.
  window.Document()->SetVisible(true);
  QTest::keyClick(window.Document()->Editor(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(window.Document()->Text(), edited);
  QVERIFY(window.Action(MainCommand::UndoConversion)->isEnabled());
  // Another file opened: the last conversion was of another text, nothing of it to put back.
  const QString other = dir.filePath(QStringLiteral("OTHER.TXT"));
  std::ofstream(other.toStdString(), std::ios::binary) << "other";
  OpenDocumentAtStart(window, ToU16(other));
  QCOMPARE(window.Document()->Text(), std::u16string(u"other"));
  QVERIFY(!window.Action(MainCommand::UndoConversion)->isEnabled());
  dictionary.CloseDictionary();
}

void ConversionWindowsTest::undoAndRedoTakeAConversionOrABatchReplacementAsOneStep() {
  QTemporaryDir dir;
  const std::u16string dirText = ToU16(dir.path()) + u"/";
  Settings settings = testing::DefaultSettings();
  settings.confirmEach = false;
  Dictionary dictionary;
  OpenSmallDictionary(dirText, settings, dictionary);
  const ProgramPaths paths = PortablePaths(ToU16(dir.path()));
  FakeUserPort port;
  MainWindow window(settings, paths, port, &dictionary);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  for (QAction* a : {window.Action(MainCommand::ConvertAll), window.Action(MainCommand::ConvertSelection), window.Action(MainCommand::Replace)}) a->setEnabled(true);
  // 2,400 lines: addresses, other lines and empty ones, some with colours from an earlier run.
  std::u16string opened;
  for (int n = 1; n <= 2400; ++n) {
    switch (n % 4) {
      case 0: opened += u"山田 " + FromUtf8(std::to_string(n)) + u",千代田区丸の内" + FromUtf8(std::to_string(n)); break;
      case 1: opened += u"川口市芝中田" + FromUtf8(std::to_string(n)) + u",要確認"; break;
      case 2: opened += u"メモ" + FromUtf8(std::to_string(n)); break;
      default: break;
    }
    opened += u"\r\n";
  }
  RichTextBox& doc = *window.Document();
  doc.SetText(opened);
  doc.SetVisible(true);
  window.MarkUnmodified();
  QWidget* editor = doc.Editor();
  auto whole = [&doc] { return doc.FragmentIn({0, doc.TextLength()}); };
  QAction* revert = window.Action(MainCommand::UndoConversion);
  auto undo = [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); };
  auto redo = [&] { QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier); };
  const RichFragment original = whole();

  // The whole text.
  window.Action(MainCommand::ConvertAll)->trigger();
  const RichFragment converted = whole();
  QVERIFY(converted.text.size() > opened.size() + 1000 * 10);
  undo();
  QVERIFY(whole() == original);
  QVERIFY(!window.Modified());
  redo();
  QVERIFY(whole() == converted);
  QVERIFY(window.Modified());

  // A selection in the middle: lines 1001 to 1500; the lines after it stay.
  const std::int64_t from = doc.Model().LineStart(1000);
  const std::int64_t to = doc.Model().LineStart(1500);
  doc.SetText(opened);
  window.MarkUnmodified();
  doc.SetSelStart(from);
  doc.SetSelLength(to - from);
  window.Action(MainCommand::ConvertSelection)->trigger();
  const RichFragment partly = whole();
  QVERIFY(partly.text.substr(0, static_cast<std::size_t>(from)) == opened.substr(0, static_cast<std::size_t>(from)));
  QVERIFY(partly.text.size() > opened.size());
  QCOMPARE(partly.text.substr(partly.text.size() - (opened.size() - static_cast<std::size_t>(to))),
           opened.substr(static_cast<std::size_t>(to)));
  QVERIFY(revert->isEnabled());
  undo();
  QVERIFY(whole() == original);
  QVERIFY(!revert->isEnabled());  // nothing converted to put back
  redo();
  QVERIFY(whole() == partly);
  QVERIFY(revert->isEnabled());

  // 変換前の状態に戻す after a saved conversion: one edit, and the text differs from the saved one.
  window.MarkUnmodified();
  revert->trigger();
  QVERIFY(whole() == original);
  QVERIFY(window.Modified());
  QVERIFY(!revert->isEnabled());
  // Undone, the command is there again; redone, it greys again.
  undo();
  QVERIFY(whole() == partly);
  QVERIFY(!window.Modified());
  QVERIFY(revert->isEnabled());
  redo();
  QVERIFY(whole() == original);
  QVERIFY(!revert->isEnabled());
  undo();
  QVERIFY(revert->isEnabled());
  // Given again after its undo, it does the same.
  revert->trigger();
  QVERIFY(whole() == original);
  QVERIFY(!revert->isEnabled());
  undo();
  QVERIFY(whole() == partly);
  QVERIFY(revert->isEnabled());

  // A batch replacement of the 600 hits.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<ReplaceDialog*>(QApplication::activeModalWidget());
    QVERIFY(box);
    box->SetSearchText(QStringLiteral("要確認"));
    box->SetReplaceText(QStringLiteral("確認済み"));
    box->SetMode(ReplaceMode::Batch);
    Control<QPushButton>(*box, "executeButton")->click();
  });
  window.Action(MainCommand::Replace)->trigger();
  const RichFragment replaced = whole();
  QCOMPARE(replaced.text.size(), partly.text.size() + 600);
  QCOMPARE(port.asked.back().text, std::u16string(u"置き換えが終了しました\r\n600 件置換しました。"));
  QVERIFY(revert->isEnabled());  // the conversion is still in the text
  QVERIFY(replaced.text.find(u"要確認") == std::u16string::npos);
  undo();
  QVERIFY(whole() == partly);
  redo();
  QVERIFY(whole() == replaced);
  undo();
  undo();
  QVERIFY(whole() == original);
  dictionary.CloseDictionary();
}

void ConversionWindowsTest::selectionConversionAndEmptySelection() {
  QTemporaryDir dir;
  Settings settings = testing::DefaultSettings();
  const ProgramPaths paths = PortablePaths(ToU16(dir.path()));
  FakeUserPort port;
  MainWindow window(settings, paths, port, nullptr);
  window.Action(MainCommand::ConvertSelection)->setEnabled(true);
  window.Document()->SetText(u"ab\r\ncd ab");
  window.Document()->SetSelStart(0);
  window.Action(MainCommand::ConvertSelection)->trigger();
  QCOMPARE(port.asked.size(), std::size_t(1));
  QCOMPARE(port.asked[0].text, std::u16string(u"変換対象範囲が選択されていません"));
  QVERIFY(!window.Action(MainCommand::UndoConversion)->isEnabled());

  window.Document()->SetSelStart(7);
  window.Document()->SetSelLength(2);
  window.Action(MainCommand::ConvertSelection)->trigger();
  QVERIFY(window.Action(MainCommand::UndoConversion)->isEnabled());
  QCOMPARE(window.Document()->Text(), std::u16string(u"ab\r\ncd ab"));
  // The caret stands behind the converted text.
  QCOMPARE(window.Document()->SelStart(), std::int64_t(9));
}

void ConversionWindowsTest::logViewerShowsDeletesAndSetsTheMenu() {
  QTemporaryDir dir;
  const QString logPath = dir.filePath(QStringLiteral("ADDR.LOG"));
  {
    std::ofstream out(logPath.toStdString(), std::ios::binary);
    out << ToCp932(u"[ADDR.CSV]（12-13-2026 21:05:00)\r\n\r\n    3行目：千代田区丸の内\r\n");
  }
  Settings settings = testing::DefaultSettings();
  DocumentSession session;
  session.logPath = ToU16(logPath);
  {
    LogViewer viewer(session, nullptr);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("変換ログ参照"));
    QCOMPARE(Control<QLabel>(viewer, "pathLabel")->text(), logPath);
    QCOMPARE(Control<QPushButton>(viewer, "deleteButton")->text(), QStringLiteral("ログ削除"));
    QCOMPARE(Control<QPushButton>(viewer, "closeButton")->text(), QStringLiteral("閉じる"));
    QCOMPARE(viewer.LogText()->Text(), std::u16string(u"[ADDR.CSV]（12-13-2026 21:05:00)\r\n\r\n    3行目：千代田区丸の内\r\n"));
  }

  FakeUserPort port;
  MainWindow window(settings, PortablePaths(ToU16(dir.path())), port, nullptr);
  window.session().logPath = session.logPath;
  window.Action(MainCommand::ViewLog)->setEnabled(true);
  // 閉じる keeps the log and the menu item.
  QTimer::singleShot(0, [] {
    if (auto* v = qobject_cast<LogViewer*>(QApplication::activeModalWidget())) v->CloseViewer();
  });
  window.Action(MainCommand::ViewLog)->trigger();
  QVERIFY(QFile::exists(logPath));
  QVERIFY(window.Action(MainCommand::ViewLog)->isEnabled());
  // ログ削除 removes the file, clears LogPath and disables the menu item.
  QTimer::singleShot(0, [] {
    if (auto* v = qobject_cast<LogViewer*>(QApplication::activeModalWidget())) QTest::mouseClick(Control<QPushButton>(*v, "deleteButton"), Qt::LeftButton);
  });
  window.Action(MainCommand::ViewLog)->trigger();
  QVERIFY(!QFile::exists(logPath));
  QVERIFY(window.session().logPath.empty());
  QVERIFY(!window.Action(MainCommand::ViewLog)->isEnabled());
  QVERIFY(port.asked.empty());

  // Deleting a log already removed by hand: no message, LogPath cleared all the same.
  LogViewer viewer(session, nullptr);
  QCOMPARE(viewer.LogText()->Text(), std::u16string());
  viewer.DeleteLog();
  QVERIFY(session.logPath.empty());
  QVERIFY(port.asked.empty());
}

void ConversionWindowsTest::logViewerNeverGetsANegativeHeight() {
  DocumentSession session;
  LogViewer viewer(session, nullptr);
  viewer.show();
  viewer.resize(900, 700);
  QTRY_COMPARE(viewer.LogText()->width(), viewer.width());
  // The text fills the window below the strip of buttons.
  QCOMPARE(viewer.LogText()->geometry().bottom(), viewer.height() - 1);
  QVERIFY(viewer.LogText()->y() >= Control<QPushButton>(viewer, "deleteButton")->geometry().bottom());
  viewer.resize(400, 5);
  QCoreApplication::processEvents();
  QVERIFY(viewer.LogText()->height() >= 0);
}

void ConversionWindowsTest::endToEndCsvOpenedConvertedSaved() {
  QTemporaryDir dir;
  const std::u16string dirText = ToU16(dir.path()) + u"/";
  // A small real dictionary, as a start-up prepares and opens it.
  Settings settings = testing::DefaultSettings();
  settings.writeLog = true;
  Dictionary dictionary;
  OpenSmallDictionary(dirText, settings, dictionary);

  const std::u16string csvPath = dirText + u"LIST.CSV";
  const std::u16string source = u"山田 太郎,東京都千代田区丸の内１－１,03-1234-5678\r\n"
                                u"\r\n"
                                u"佐藤 花子,川口市芝中田２－３,048-111-2222\r\n"
                                u"鈴木 一郎,〒333-0866 川口市芝中田５,048-333-4444\r\n";
  {
    std::ofstream out(ToPath(csvPath), std::ios::binary);
    out << ToCp932(source);
  }
  const ProgramPaths paths = PortablePaths(ToU16(dir.path()));
  FakeUserPort port;
  MainWindow window(settings, paths, port, &dictionary);
  const ReadResult read = ReadDocumentFile(csvPath);
  QCOMPARE(int(read.status), int(ReadStatus::Ok));
  window.Document()->SetText(read.text);
  window.session().path = csvPath;
  window.Action(MainCommand::ConvertAll)->setEnabled(true);

  // Convert line 1, skip line 3, convert line 4 (its old code replaced).
  QTimer* driver = new QTimer(&window);
  int decisions = 0;
  QObject::connect(driver, &QTimer::timeout, [&] {
    auto* box = qobject_cast<ConversionDialog*>(QApplication::activeModalWidget());
    // The buttons are enabled from the start; a decision counts only while the run waits,
    // which is when the code to insert is on show.
    if (!box || !box->Running() || LabelOf(*box, "codeLabel")->text().isEmpty()) return;
    ++decisions;
    ButtonOf(*box, decisions == 2 ? "skipButton" : "convertButton")->click();
  });
  driver->start(5);
  window.Action(MainCommand::ConvertAll)->trigger();
  driver->stop();
  QCOMPARE(decisions, 3);

  const std::u16string expected = u"山田 太郎,〒100-0005 東京都千代田区丸の内１－１,03-1234-5678\r\n"
                                  u"\r\n"
                                  u"佐藤 花子,川口市芝中田２－３,048-111-2222\r\n"
                                  u"鈴木 一郎,〒333-0866 川口市芝中田５,048-333-4444\r\n";
  const EncodedDocument saved = EncodeDocument(window.Document()->Text(), read.format);
  QCOMPARE(saved.bytes, ToCp932(expected));
  QVERIFY(window.Modified());

  const std::string log = ReadBytes(ToQString(dirText + u"LIST.LOG"));
  const std::u16string logText = FromCp932(log);
  QVERIFY(logText.find(u"    1行目：東京都千代田区丸の内          →〒100-0005 \r\n") != std::u16string::npos);
  QVERIFY(logText.find(u"    3行目：川口市芝中田                  →変換せず（〒333-0866 ）\r\n") != std::u16string::npos);
  // The line's own code is right: it stays, and the log says so.
  QVERIFY(logText.find(u"    4行目：川口市芝中田                  →書かれた番号のまま（333-0866、一致）\r\n") !=
          std::u16string::npos);
  dictionary.CloseDictionary();
}

QTEST_MAIN(ConversionWindowsTest)
#include "conversion_windows_test.moc"
