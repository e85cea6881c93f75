// The candidate list: item texts, caption, the buttons and the keys, the abort question, the
// choices for the rest of the run, placement on the first and later displays, the width its
// items need, the layout in any font, the preview, and the Qt port's seam.
//
// Run once as it comes and once with QT_SCALE_FACTOR=2 and KIRIMO_TEST_LARGE_FONT set, which
// makes every font of the windows tested half as large again.

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/settings.h"
#include "fake_ports.h"
#include "lookup/lookup.h"
#include "ui/candidates/candidate_host.h"
#include "ui/candidates/candidate_dialog.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"
#include "ui/richtext/rich_text_box.h"

using namespace kirimo;

namespace {

// A stand-in for the conversion dialog: a line, a 中断 button, a main window beside it.
class FakeCandidateHost : public QDialog, public CandidateHost {
 public:
  FakeCandidateHost(Settings& settings, QWidget* mainWindow) : settings_(settings), main_(mainWindow) {
    resize(488, 80);
    abort = new QPushButton(QStringLiteral("中断"), this);
    abort->setGeometry(392, 40, 81, 33);
  }
  QWidget* CandidateHostWindow() override { return this; }
  const QWidget* CandidateMainWindow() const override { return main_; }
  int CandidateAbortTop() const override { return abort->y(); }
  std::u16string CandidateLineText() const override { return line; }
  const Settings& CandidateSettings() const override { return settings_; }
  QRect& CandidateBounds() override { return bounds; }
  void CandidateAborted() override { aborted = true; }

  QPushButton* abort = nullptr;
  std::u16string line = u"山田太郎,東京都府中市多磨町3-1,042-000-0000";
  QRect bounds;
  bool aborted = false;

 private:
  Settings& settings_;
  QWidget* main_;
};

AddressEntry Entry(std::int32_t code7, std::int16_t pref, std::u16string address,
                   std::u16string note = u"") {
  AddressEntry e;
  e.code7 = code7;
  e.code5 = code7 / 100;
  e.prefCode = pref;
  e.address = address;
  e.note = note;
  e.matchKey = address;
  return e;
}

std::vector<AddressEntry> ThreeCandidates() {
  return {Entry(1830002, 13, u"府中市多磨町"), Entry(7260002, 34, u"府中市多磨町"),
          Entry(7260003, 34, u"府中市多磨町", u"（その他）")};
}

QListWidget* ListOf(QWidget* w) { return w->findChild<QListWidget*>(QStringLiteral("candidateList")); }
QPushButton* ButtonOf(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }
RichTextBox* PreviewOf(QWidget* w) { return w->findChild<RichTextBox*>(QStringLiteral("linePreview")); }

// Half as large again, in the run that asks for a large font.
void EnlargeFonts(QWidget* window) {
  if (qEnvironmentVariableIsEmpty("KIRIMO_TEST_LARGE_FONT")) return;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    w->setFont(f);
  }
}

// Every label and button shows its whole text, and the window is on its layout's minimum.
void CheckNothingCutOff(QWidget* window) {
  if (QLayout* layout = window->layout()) layout->activate();
  QVERIFY(window->width() >= window->minimumSizeHint().width());
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QPushButton*>(w)) continue;
    if (!w->isVisibleTo(window)) continue;
    const QSize hint = w->sizeHint();
    QVERIFY2(w->width() >= hint.width() && w->height() >= hint.height(),
             qPrintable(w->objectName() + QStringLiteral(": %1x%2 for %3x%4")
                                              .arg(w->width()).arg(w->height()).arg(hint.width()).arg(hint.height())));
  }
}


struct Fixture {
  Settings settings;
  kirimo::testing::FakeUserPort port;
  QWidget mainWindow;
  FakeCandidateHost host{settings, &mainWindow};

  Fixture() {
    settings.soundEnabled = true;
    mainWindow.setGeometry(100, 60, 640, 480);
    host.move(180, 250);
    // The conversion dialog is on screen whenever the lookup asks.
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) qWarning("the conversion stand-in was not exposed");
  }
  ~Fixture() { host.hide(); }

  // Runs ChooseCandidate; `act` gets the list once it is on screen, its preview settled.
  CandidateAnswer Choose(const std::vector<AddressEntry>& candidates, int visited, std::u16string_view s,
                         const std::function<void(CandidateDialog*)>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
      auto* list = qobject_cast<CandidateDialog*>(QApplication::activeModalWidget());
      if (!list) return;
      QVERIFY(QTest::qWaitForWindowExposed(list));
      list->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(list));
      QTest::qWait(20);
      acted = true;
      act(list);
      // A test that left it open closes it, so that the modal wait ends.
      if (list->isVisible()) ButtonOf(list, "cancelButton")->click();
    });
    const CandidateAnswer answer = ChooseCandidate(host, port, candidates, visited, s);
    if (!acted) qWarning("the candidate list was not shown");
    return answer;
  }
};

}  // namespace

class CandidateListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallFontSubstitutions(); }

  void itemTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pref");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("text");
    QTest::newRow("no note ends in a space") << 1000001 << 13 << "千代田" << "" << "100-0001 東京都千代田 ";
    QTest::newRow("leading zero") << 600042 << 1 << "札幌市中央区大通西" << "（１～１９丁目）"
                                  << "060-0042 北海道札幌市中央区大通西 （１～１９丁目）";
    QTest::newRow("own prefecture numbering") << 4000000 << 15 << "甲府市" << "" << "400-0000 山梨県甲府市 ";
  }
  void itemTexts() {
    QFETCH(int, code);
    QFETCH(int, pref);
    QFETCH(QString, address);
    QFETCH(QString, note);
    QFETCH(QString, text);
    const AddressEntry e = Entry(code, static_cast<std::int16_t>(pref), ToU16(address), ToU16(note));
    QCOMPARE(ToQString(CandidateItemText(e)), text);
  }

  void captionFollowsSelection() {
    kirimo::testing::FakeUserPort port;
    CandidateDialog list(port);
    QCOMPARE(list.windowTitle(), QStringLiteral("候補選択"));
    list.SetCandidates(std::vector<AddressEntry>(12, Entry(1000001, 13, u"千代田")), 4);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（5／12）"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QListWidget* items = ListOf(&list);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_Down);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（6／12）"));
    QTest::keyClick(items, Qt::Key_End);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（12／12）"));
    ButtonOf(&list, "cancelButton")->click();
  }

  void closingWays_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("answer");  // -1: none
    QTest::addColumn<int>("rest");    // CandidateRule
    QTest::addColumn<bool>("aborted");
    const int ask = static_cast<int>(CandidateRule::Ask);
    QTest::newRow("ＯＫ") << "ok" << 1 << ask << false;
    QTest::newRow("Enter") << "enter" << 1 << ask << false;
    QTest::newRow("double click") << "double" << 2 << ask << false;
    QTest::newRow("キャンセル") << "cancel" << -1 << ask << false;
    QTest::newRow("Esc") << "escape" << -1 << ask << false;
    QTest::newRow("中断 answered OK") << "abort" << -1 << ask << true;
    QTest::newRow("以降すべて先頭の候補") << "first" << -1 << static_cast<int>(CandidateRule::First) << false;
    QTest::newRow("以降すべて変換しない") << "skip" << -1 << static_cast<int>(CandidateRule::Skip) << false;
  }
  void closingWays() {
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(int, rest);
    QFETCH(bool, aborted);
    Fixture f;
    f.port.answers = {MsgAnswer::Ok};
    const CandidateAnswer got = f.Choose(ThreeCandidates(), 1, u"府中市たま", [&](CandidateDialog* list) {
      QListWidget* items = ListOf(list);
      QCOMPARE(items->currentRow(), 1);
      if (way == "ok") ButtonOf(list, "okButton")->click();
      if (way == "enter") QTest::keyClick(items, Qt::Key_Return);
      if (way == "escape") QTest::keyClick(items, Qt::Key_Escape);
      if (way == "cancel") ButtonOf(list, "cancelButton")->click();
      if (way == "abort") ButtonOf(list, "abortButton")->click();
      if (way == "first") ButtonOf(list, "firstForRestButton")->click();
      if (way == "skip") ButtonOf(list, "skipForRestButton")->click();
      if (way == "double") {
        QListWidgetItem* item = items->item(2);
        const QPoint at = items->visualItemRect(item).center();
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, at);
      }
      QVERIFY(!list->isVisible());
    });
    QCOMPARE(got.chosen.value_or(-1), answer);
    QCOMPARE(static_cast<int>(got.rest), rest);
    QCOMPARE(f.host.aborted, aborted);
    // Every way of closing keeps the bounds for the next display.
    QVERIFY(f.host.bounds.width() > 0);
    QCOMPARE(f.port.played, std::vector<std::u16string>{u"MAGIC.WAV"});
  }

  void abortAnsweredCancelKeepsTheListOpen() {
    Fixture f;
    f.port.answers = {MsgAnswer::Cancel};
    const CandidateAnswer got = f.Choose(ThreeCandidates(), 0, u"府中市", [&](CandidateDialog* list) {
      ButtonOf(list, "abortButton")->click();
      QVERIFY(list->isVisible());
      QVERIFY(!f.host.aborted);
      ButtonOf(list, "okButton")->click();
    });
    QCOMPARE(got.chosen, std::optional<int>(0));
    QCOMPARE(f.port.messages, std::vector<std::u16string>{u"変換処理を中断しますか"});
    QCOMPARE(f.port.asked.back().buttons, MsgButtons::OkCancel);
    QCOMPARE(f.port.asked.back().defaultButton, 1);  // Cancel is the default
    QCOMPARE(f.port.asked.back().title, std::u16string(u"Kirimo"));
  }

  void initialSelectionFromVisitedCount_data() {
    QTest::addColumn<int>("visited");
    QTest::addColumn<int>("row");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("equal to the count") << 3 << 2;
    QTest::newRow("beyond the count") << 85 << 2;
  }
  void initialSelectionFromVisitedCount() {
    QFETCH(int, visited);
    QFETCH(int, row);
    Fixture f;
    f.Choose(ThreeCandidates(), visited, u"府中市", [&](CandidateDialog* list) {
      QCOMPARE(ListOf(list)->currentRow(), row);
      QCOMPARE(list->windowTitle(), QStringLiteral("選択候補（%1／3）").arg(row + 1));
      QCOMPARE(ListOf(list)->item(row)->data(Qt::UserRole).toInt(), row);
    });
  }

  void placedOverTheConversionThenWhereItWasLeft() {
    Fixture f;
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QRect first;
    f.Choose(ThreeCandidates(), 0, u"府中市", [&](CandidateDialog* list) {
      first = list->OuterBounds();
      list->move(list->pos() + QPoint(-30, 45));
      list->resize(list->width() + 60, list->height() + 15);
      ButtonOf(list, "okButton")->click();
    });
    // From the main window's middle, unless that would reach past its right edge.
    const QRect main = f.mainWindow.frameGeometry();
    int left = std::min(main.x() + main.width() / 2, main.x() + main.width() - first.width());
    left = std::min(left, screen->geometry().width() - first.width());
    QCOMPARE(first.x(), left);
    QCOMPARE(first.y(), std::min(f.host.frameGeometry().y() + (f.host.frameGeometry().height() - f.host.height()) +
                                     f.host.abort->y(),
                                 screen->geometry().height() - first.height()));
    // At least the first size of the list: some 40 characters of an item and 8 items.
    QVERIFY(first.width() >= kCandidateListColumns * QFontMetrics(GothicFont(9)).averageCharWidth());
    QVERIFY(first.height() >= kCandidateListRows * QFontMetrics(GothicFont(9)).height());

    const QRect kept = f.host.bounds;
    QCOMPARE(kept.x(), first.x() - 30);
    QCOMPARE(kept.y(), first.y() + 45);
    QCOMPARE(kept.width(), first.width() + 60);

    // The second display takes the kept bounds, moved onto the screen where they reach past it
    // (here the left edge of a list dragged there, then the right edge), its size kept as far as
    // the screen allows.
    const QRect available = screen->availableGeometry();
    const QSize size = kept.size().boundedTo(available.size());
    f.host.move(10, 10);
    for (const int left : {kept.x(), available.right() - kept.width() / 2}) {
      f.host.bounds.moveLeft(left);
      const QRect asked = f.host.bounds;
      f.Choose(ThreeCandidates(), 0, u"府中市", [&](CandidateDialog* list) {
        const QRect shown = list->OuterBounds();
        QCOMPARE(shown.size(), size);
        QVERIFY(available.contains(shown));
        if (asked.left() < available.left()) QCOMPARE(shown.left(), available.left());
        if (asked.right() > available.right()) QCOMPARE(shown.right(), available.right());
        if (asked.top() >= available.top() && asked.top() + size.height() - 1 <= available.bottom())
          QCOMPARE(shown.top(), asked.top());
      });
    }
  }

  // The longest item is shown whole: on the first display, and on a later one whose kept
  // bounds are too narrow for it; an item longer than the screen is wide gets the screen.
  void wideEnoughForItsLongestItem() {
    Fixture f;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<AddressEntry> wide = ThreeCandidates();
    wide[1].note = u"（次のビルを除く・地階・階層不明・１～２０階・その他の番地は別に掲げる）";
    // Unless the screen is narrower than the item.
    auto itemFits = [&](CandidateDialog* list) {
      QListWidget* items = ListOf(list);
      QVERIFY(items->sizeHintForColumn(0) <= items->viewport()->width() ||
              list->frameGeometry().width() >= screen.width() - 2);
    };
    f.Choose(wide, 0, u"府中市", [&](CandidateDialog* list) {
      itemFits(list);
      QVERIFY(list->frameGeometry().right() <= screen.right() + 1);
    });
    f.host.bounds.setWidth(260);  // kept narrower than the items need
    f.Choose(wide, 0, u"府中市", [&](CandidateDialog* list) { itemFits(list); });

    wide[2].note = std::u16string(400, u'長');
    f.host.bounds = {};
    f.Choose(wide, 0, u"府中市", [&](CandidateDialog* list) {
      QVERIFY(list->frameGeometry().width() <= screen.width() + 1);
      QVERIFY(list->frameGeometry().left() >= screen.left());
      // It can be resized.
      QVERIFY(list->minimumWidth() < list->maximumWidth());
      QVERIFY(list->minimumHeight() < list->maximumHeight());
    });
  }

  void firstBoundsStayOnScreen_data() {
    QTest::addColumn<int>("mainLeft");
    QTest::addColumn<int>("hostTop");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    // Screen 15000 x 12000, list 4725 x 3600, main window 9001 wide, abort button at 600
    // below a client offset of 300. The list ends at the main window's right edge.
    QTest::newRow("inside") << 1500 << 3000 << 1500 + 9001 - 4725 << 3900;
    QTest::newRow("main off the left edge") << -6000 << 3000 << 0 << 3900;
    QTest::newRow("past the right edge") << 9000 << 3000 << 10275 << 3900;
    QTest::newRow("above the top") << 1500 << -2000 << 1500 + 9001 - 4725 << 0;
    QTest::newRow("past the bottom") << 1500 << 9000 << 1500 + 9001 - 4725 << 8400;
  }
  void firstBoundsStayOnScreen() {
    QFETCH(int, mainLeft);
    QFETCH(int, hostTop);
    QFETCH(int, left);
    QFETCH(int, top);
    const QRect b = FirstCandidateBounds({mainLeft, 500, 9001, 7000}, {2000, hostTop, 7500, 1500},
                                         300, 600, 4725, 3600, 15000, 12000);
    QCOMPARE(b, QRect(left, top, 4725, 3600));
    // A narrow list keeps the main window's middle.
    QCOMPARE(FirstCandidateBounds({1500, 500, 9001, 7000}, {2000, 3000, 7500, 1500}, 300, 600, 3000, 3600,
                                  15000, 12000).x(), 1500 + 4500);
  }

  // The designed order: list, preview, ＯＫ キャンセル … 中断 with 中断 at the list's right
  // edge, the choices for the rest below; at any size and font every caption whole, and Tab
  // going through the controls in that order.
  void layoutInAnyFont() {
    kirimo::testing::FakeUserPort port;
    CandidateDialog list(port);
    list.SetCandidates(ThreeCandidates(), 0);
    EnlargeFonts(&list);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QListWidget* items = ListOf(&list);
    RichTextBox* preview = PreviewOf(&list);
    QPushButton* ok = ButtonOf(&list, "okButton");
    QPushButton* cancel = ButtonOf(&list, "cancelButton");
    QPushButton* abort = ButtonOf(&list, "abortButton");
    QPushButton* first = ButtonOf(&list, "firstForRestButton");
    QPushButton* skip = ButtonOf(&list, "skipForRestButton");
    QVERIFY(items && preview && ok && cancel && abort && first && skip);
    QCOMPARE(ok->text(), QStringLiteral("ＯＫ"));
    QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
    QCOMPARE(abort->text(), QStringLiteral("中断"));
    QCOMPARE(first->text(), QStringLiteral("以降すべて先頭の候補(&F)"));
    QCOMPARE(skip->text(), QStringLiteral("以降すべて変換しない(&S)"));
    // Their access keys.
    QCOMPARE(first->shortcut(), QKeySequence(QStringLiteral("Alt+F")));
    QCOMPARE(skip->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
    QVERIFY(ok->isDefault());
    CheckNothingCutOff(&list);
    auto order = [&] {
      QVERIFY(preview->y() >= items->y() + items->height());
      QVERIFY(ok->y() >= preview->y() + preview->height());
      QCOMPARE(cancel->y(), ok->y());
      QCOMPARE(abort->y(), ok->y());
      QVERIFY(cancel->x() > ok->x());
      QCOMPARE(abort->x() + abort->width(), items->x() + items->width());
      QVERIFY(first->y() >= ok->y() + ok->height());
      QCOMPARE(skip->y(), first->y());
    };
    order();

    // Made smaller than anything: it stays at what the controls need.
    list.resize(40, 30);
    QVERIFY(list.width() >= list.layout()->minimumSize().width());
    CheckNothingCutOff(&list);
    order();
    list.resize(900, 600);
    QCOMPARE(preview->width(), items->width());
    order();

    items->setFocus();
    const std::vector<QWidget*> tabs = {ok, cancel, abort, first, skip, items};
    for (QWidget* next : tabs) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    cancel->click();
  }

  void previewShowsTheLineWithTheCaretInTheAddress_data() {
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<int>("caret");
    // "山田太郎,東京都府中市多磨町3-1": 府中市多磨 starts at 8.
    QTest::newRow("found") << "府中市多磨町" << 8 + 4;
    QTest::newRow("shorter than six") << "府中市" << 8 + 4;
    // -1: the caret stays where setting the text left it.
    QTest::newRow("changed by normalisation") << "ふちゆうし" << -1;
    QTest::newRow("at the line start") << "山田太郎" << -1;
  }
  void previewShowsTheLineWithTheCaretInTheAddress() {
    QFETCH(QString, normalized);
    QFETCH(int, caret);
    Fixture f;
    if (caret < 0) {
      RichTextBox untouched;
      untouched.SetText(f.host.line);
      caret = static_cast<int>(untouched.SelStart());
    }
    f.Choose(ThreeCandidates(), 0, ToU16(normalized), [&](CandidateDialog* list) {
      QCOMPARE(PreviewOf(list)->Text(), f.host.line);
      QCOMPARE(static_cast<int>(PreviewOf(list)->SelStart()), caret);
    });
  }

  void noCueWithSoundOff() {
    Fixture f;
    f.settings.soundEnabled = false;
    f.Choose(ThreeCandidates(), 0, u"府中市", [](CandidateDialog* list) { ButtonOf(list, "okButton")->click(); });
    QVERIFY(f.port.played.empty());
  }

  void aLookupsChoiceIsOfferedOverTheModalConversion() {
    Fixture f;
    f.settings.soundEnabled = false;
    f.host.hide();
    f.host.setWindowModality(Qt::ApplicationModal);
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    ProgramPaths paths;
    QtUserPort port(paths);

    // Two entries share the key: the lookup answers with both, and the list asks.
    std::vector<IndexedEntry> records;
    for (const AddressEntry& e : {Entry(1830002, 13, u"府中市多磨町"), Entry(7260002, 34, u"府中市多磨町")})
      records.push_back({e.matchKey, e});
    const AddressIndex index(std::move(records));

    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* list = qobject_cast<CandidateDialog*>(QApplication::activeModalWidget());
      QVERIFY(list);
      shown = true;
      QCOMPARE(ListOf(list)->count(), 2);
      // The walk meets the later record first.
      QVERIFY(ListOf(list)->item(1)->text().startsWith(QStringLiteral("183-0002 東京都")));
      ListOf(list)->setCurrentRow(1);
      ButtonOf(list, "okButton")->click();
    });
    const LookupAnswer answer = LookupAddress(index, u"府中市多磨町1-2");
    QCOMPARE(answer.entries.size(), std::size_t{2});
    const CandidateAnswer chosen = ChooseCandidate(f.host, port, answer.entries, answer.preselected, answer.normalized);
    QVERIFY(shown);
    QVERIFY(chosen.chosen.has_value());
    QCOMPARE(answer.entries[static_cast<std::size_t>(*chosen.chosen)].code7, 1830002);
    f.host.hide();
  }
};

QTEST_MAIN(CandidateListTest)
#include "candidate_list_test.moc"
