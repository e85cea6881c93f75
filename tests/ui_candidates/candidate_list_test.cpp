// The candidate list: item texts, caption, the three buttons and the keys, the abort question,
// placement on the first and later displays, the layout, the preview, and the Qt port's seam.

#include <QApplication>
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
#include "app/user_port.h"
#include "lookup/lookup.h"
#include "ui/candidates/candidate_host.h"
#include "ui/candidates/candidate_list.h"
#include "ui/platform/platform.h"
#include "ui/platform/qt_user_port.h"
#include "ui/richtext/rich_text_box.h"

using namespace kirimo;

namespace {

// Records every message and sound request instead of showing or playing them, so a test can check
// afterwards what the candidate list asked of its port and in what order.
class RecordingPort : public UserPort {
 public:
  // Each call stores its text, buttons, default and title, overwriting the previous call's last
  // values, then answers from the queue in order; an empty queue answers Ok. With answers
  // {Cancel}, the first call answers Cancel and any later call Ok.
  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int defaultButton, MsgIcon,
                    std::u16string_view title) override {
    messages.emplace_back(text);
    lastButtons = buttons;
    lastDefault = defaultButton;
    lastTitle.assign(title);
    if (answers.empty()) return MsgAnswer::Ok;
    const MsgAnswer a = answers.front();
    // Erasing the front keeps the queue first in, first out, so queued answers are consumed in the
    // order a test lists them.
    answers.erase(answers.begin());
    return a;
  }
  // Only the file name is kept, one entry per call, so a test can count cues and check which file
  // was asked for.
  void PlayWave(std::u16string_view fileName) override { played.emplace_back(fileName); }

  std::vector<std::u16string> messages;
  std::vector<MsgAnswer> answers;
  std::vector<std::u16string> played;
  MsgButtons lastButtons = MsgButtons::Ok;
  // Stays -1 until Message has been called at least once.
  int lastDefault = -1;
  std::u16string lastTitle;
};

// A stand-in for the conversion dialog: a line, a 中断 button, a main window beside it.
class FakeConvertBox : public QDialog, public CandidateHost {
 public:
  // The 488 x 80 client area and the abort button at y = 40 give fixed numbers for the placement
  // test: the button's top is what CandidateAbortTop reports.
  FakeConvertBox(Settings& settings, QWidget* mainWindow) : settings_(settings), main_(mainWindow) {
    resize(488, 80);
    abort = new QPushButton(QStringLiteral("中断"), this);
    abort->setGeometry(392, 40, 81, 33);
  }
  // The host window is the dialog itself; the main window is kept separate so placement can be
  // measured against both.
  QWidget* CandidateHostWindow() override { return this; }
  const QWidget* CandidateMainWindow() const override { return main_; }
  int CandidateAbortTop() const override { return abort->y(); }
  std::u16string CandidateLineText() const override { return line; }
  const Settings& CandidateSettings() const override { return settings_; }
  // Returns a reference to the member, so whatever the list stores here on closing is what the
  // next display reads back.
  Bounds& CandidateBounds() override { return bounds; }
  // Only sets a flag; the tests read it to see whether the abort question was answered OK.
  void CandidateAborted() override { aborted = true; }

  QPushButton* abort = nullptr;
  std::u16string line = u"山田太郎,東京都府中市多磨町3-1,042-000-0000";
  Bounds bounds;
  bool aborted = false;

 private:
  // Held by reference: a change made through the Fixture's settings after construction, such as
  // switching sound off, reaches the list.
  Settings& settings_;
  QWidget* main_;
};

// Code5 is the seven-digit code divided by 100, e.g. 1830002 gives 18300; the match key is the
// address itself, so entries with the same address share a key.
AddressEntry Entry(std::int32_t code7, std::int16_t pref, std::u16string address,
                   std::u16string note = u"") {
  AddressEntry e;
  e.Code7 = code7;
  e.Code5 = code7 / 100;
  e.PrefCode = pref;
  e.Address = address;
  e.Note = note;
  e.MatchKey = address;
  return e;
}

// All three share one address and key; two share prefecture 34 and the last adds a note, so only
// the code, prefecture and note tell them apart.
std::vector<AddressEntry> ThreeCandidates() {
  return {Entry(1830002, 13, u"府中市多磨町"), Entry(7260002, 34, u"府中市多磨町"),
          Entry(7260003, 34, u"府中市多磨町", u"（その他）")};
}

// Pixel positions are converted to twips and rounded to the nearest whole twip, matching the units
// Bounds and the layout use.
int Tx(int px) { return static_cast<int>(std::lround(PixelsToTwipsX(px))); }
int Ty(int px) { return static_cast<int>(std::lround(PixelsToTwipsY(px))); }

// Members are built in declaration order, so settings and mainWindow exist before host takes
// references to them and are destroyed after it.
struct Fixture {
  Settings settings;
  RecordingPort port;
  QWidget mainWindow;
  FakeConvertBox host{settings, &mainWindow};

  Fixture() {
    // Sound on by default, so each display is expected to request its cue.
    settings.SoundEnabled = 1;
    mainWindow.setGeometry(100, 60, 640, 480);
    host.move(180, 250);
    // The conversion dialog is on screen whenever the lookup asks.
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) qWarning("the conversion stand-in was not exposed");
  }
  // Hiding the host before destruction keeps a shown window from outliving the test body.
  ~Fixture() { host.hide(); }

  // Runs ChooseCandidate; `act` gets the list once it is on screen, its preview timer done.
  std::optional<int> Choose(const std::vector<AddressEntry>& candidates, int visited,
                            std::u16string_view s, const std::function<void(AdrList*)>& act) {
    // The zero-delay timer fires inside the modal loop that ChooseCandidate runs, which is how the
    // test reaches a list whose call has not yet returned.
    bool acted = false;
    QTimer::singleShot(0, [&] {
      auto* list = qobject_cast<AdrList*>(QApplication::activeModalWidget());
      // If something other than the candidate list is the active modal widget, nothing is done and
      // the warning after the call reports it.
      if (!list) return;
      QVERIFY(QTest::qWaitForWindowExposed(list));
      // Waits for the preview timer to stop, so `act` sees the preview already filled.
      QTRY_VERIFY(!list->Timer1->isActive());
      acted = true;
      act(list);
      // A test that left it open closes it, so that the modal wait ends.
      if (list->isVisible()) list->Command1->click();
    });
    // Blocks until the list closes; the result is the chosen entry's index, or empty when nothing
    // was chosen.
    const std::optional<int> answer = ChooseCandidate(host, port, candidates, visited, s);
    if (!acted) qWarning("the candidate list was not shown");
    return answer;
  }
};

}  // namespace

class CandidateListTest : public QObject {
  Q_OBJECT

 private slots:
  // Fonts are substituted once for the whole run so item and caption sizes do not depend on the
  // machine's fonts.
  void initTestCase() { InstallFontSubstitutions(); }

  void itemTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pref");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("text");
    // An empty note still leaves the separating space at the end of the text.
    QTest::newRow("no note ends in a space") << 1000001 << 13 << "千代田" << "" << "100-0001 東京都千代田 ";
    // 600042 is padded to seven digits before the hyphen goes in after the third, giving 060-0042.
    QTest::newRow("leading zero") << 600042 << 1 << "札幌市中央区大通西" << "（１～１９丁目）"
                                  << "060-0042 北海道札幌市中央区大通西 （１～１９丁目）";
    // Prefecture code 15 names 山梨県 here.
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

  // The caption reads 候補選択 until a row is current, then shows a one-based position: row 4 of 12
  // reads 5／12, Down makes it 6／12 and End 12／12.
  void captionFollowsSelection() {
    RecordingPort port;
    AdrList list(port);
    QCOMPARE(list.windowTitle(), QStringLiteral("候補選択"));
    for (int i = 0; i < 12; ++i) list.List1->addItem(QString::number(i));
    list.List1->setCurrentRow(4);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（5／12）"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.List1->setFocus();
    QTest::keyClick(list.List1, Qt::Key_Down);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（6／12）"));
    QTest::keyClick(list.List1, Qt::Key_End);
    QCOMPARE(list.windowTitle(), QStringLiteral("選択候補（12／12）"));
    list.Command1->click();
  }

  // The answer is the chosen row: visited 1 preselects row 1, which OK and Enter return; the
  // double click picks row 2; Cancel, Esc and an abort answered OK return nothing.
  void closingWays_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("answer");  // -1: none
    QTest::addColumn<bool>("aborted");
    QTest::newRow("ＯＫ") << "ok" << 1 << false;
    QTest::newRow("Enter") << "enter" << 1 << false;
    QTest::newRow("double click") << "double" << 2 << false;
    QTest::newRow("キャンセル") << "cancel" << -1 << false;
    QTest::newRow("Esc") << "escape" << -1 << false;
    QTest::newRow("中断 answered OK") << "abort" << -1 << true;
  }
  void closingWays() {
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(bool, aborted);
    Fixture f;
    // This Ok answers only the abort question; the other ways of closing never ask one.
    f.port.answers = {MsgAnswer::Ok};
    const std::optional<int> got = f.Choose(ThreeCandidates(), 1, u"府中市たま", [&](AdrList* list) {
      QCOMPARE(list->List1->currentRow(), 1);
      if (way == "ok") list->Command2->click();
      if (way == "enter") QTest::keyClick(list->List1, Qt::Key_Return);
      if (way == "escape") QTest::keyClick(list->List1, Qt::Key_Escape);
      if (way == "cancel") list->Command1->click();
      if (way == "abort") list->Command3->click();
      if (way == "double") {
        QListWidgetItem* item = list->List1->item(2);
        const QPoint at = list->List1->visualItemRect(item).center();
        // A single click first makes row 2 current, so the double click lands on a selected item.
        QTest::mouseClick(list->List1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->List1->viewport(), Qt::LeftButton, {}, at);
      }
      QVERIFY(!list->isVisible());
    });
    QCOMPARE(got.value_or(-1), answer);
    QCOMPARE(f.host.aborted, aborted);
    // Every way of closing keeps the bounds for the next display.
    QVERIFY(f.host.bounds.width > 0);
    // With sound on, each way of closing leaves exactly one MAGIC.WAV request.
    QCOMPARE(f.port.played, std::vector<std::u16string>{u"MAGIC.WAV"});
  }

  // Answering Cancel to the abort question leaves the list open and the host not aborted; OK then
  // returns row 0, preselected because visited is 0. The question offers OK and Cancel, with
  // Cancel (button 1) as the default, under the title Kirimo.
  void abortAnsweredCancelKeepsTheListOpen() {
    Fixture f;
    f.port.answers = {MsgAnswer::Cancel};
    const std::optional<int> got = f.Choose(ThreeCandidates(), 0, u"府中市", [&](AdrList* list) {
      list->Command3->click();
      QVERIFY(list->isVisible());
      QVERIFY(!f.host.aborted);
      list->Command2->click();
    });
    QCOMPARE(got, std::optional<int>(0));
    QCOMPARE(f.port.messages, std::vector<std::u16string>{u"変換処理を中断しますか"});
    QCOMPARE(f.port.lastButtons, MsgButtons::OkCancel);
    QCOMPARE(f.port.lastDefault, 1);  // Cancel is the default
    QCOMPARE(f.port.lastTitle, std::u16string(u"Kirimo"));
  }

  // The visited count picks the first current row, limited to the last row: with three candidates,
  // 3 and 85 both select row 2.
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
    f.Choose(ThreeCandidates(), visited, u"府中市", [&](AdrList* list) {
      QCOMPARE(list->List1->currentRow(), row);
      QCOMPARE(list->windowTitle(), QStringLiteral("選択候補（%1／3）").arg(row + 1));
      // Each item keeps the candidate's original index under Qt::UserRole.
      QCOMPARE(list->List1->item(row)->data(Qt::UserRole).toInt(), row);
    });
  }

  // The first display opens at half the main window's width to the right of its left edge, its top
  // level with the host's abort button; moves and resizes are written back and used as they are
  // the next time.
  void placedOverTheConversionThenWhereItWasLeft() {
    Fixture f;
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    Bounds first;
    f.Choose(ThreeCandidates(), 0, u"府中市", [&](AdrList* list) {
      first = list->OuterBounds();
      list->move(list->pos() + QPoint(-30, 45));
      list->resize(list->width() + 60, list->height() + 15);
      list->Command2->click();
    });
    const QRect main = f.mainWindow.frameGeometry();
    // Twips of the width are halved with integer division, so an odd twip count drops its
    // remainder.
    QCOMPARE(first.left, Tx(main.x()) + Tx(main.width()) / 2);
    // Host frame top, plus the frame's height above the client area, plus the abort button's y
    // inside it.
    QCOMPARE(first.top, Ty(f.host.frameGeometry().y()) +
                            Ty(f.host.frameGeometry().height() - f.host.height()) +
                            Ty(f.host.abort->y()));
    // The outer size: the designed client area in the frame the conversion dialog has.
    const QSize frame = f.host.frameGeometry().size() - f.host.size();
    // The designed client size in twips, converted to pixels, plus the frame the host has, back in
    // twips.
    QCOMPARE(first.width, Tx(TwipsToPixelsX(kAdrListClientWidth) + frame.width()));
    QCOMPARE(first.height, Ty(TwipsToPixelsY(kAdrListClientHeight) + frame.height()));

    // Moving by (-30, 45) and widening by 60 pixels shows up in the kept bounds by the same
    // amounts in twips.
    const Bounds kept = f.host.bounds;
    QCOMPARE(kept.left, first.left + Tx(-30));
    QCOMPARE(kept.top, first.top + Ty(45));
    QCOMPARE(kept.width, first.width + Tx(60));

    // The second display takes the kept bounds, also where they reach past the screen.
    f.host.bounds.left =
        Tx(screen->geometry().width() - TwipsToPixelsX(kept.width) / 2);
    // The kept left edge was set so half the list lies past the screen's right side; the host
    // moved to 10,10 shows the second display follows the kept bounds, not the host, and is not
    // pulled back onto the screen.
    const Bounds wanted = f.host.bounds;
    f.host.move(10, 10);
    f.Choose(ThreeCandidates(), 0, u"府中市", [&](AdrList* list) {
      const Bounds now = list->OuterBounds();
      QCOMPARE(list->pos(), QPoint(TwipsToPixelsX(wanted.left), TwipsToPixelsY(wanted.top)));
      QCOMPARE(now.left, wanted.left);
      QCOMPARE(now.top, wanted.top);
      QCOMPARE(now.width, wanted.width);
      QCOMPARE(now.height, wanted.height);
    });
  }

  void firstBoundsStayOnScreen_data() {
    QTest::addColumn<int>("mainLeft");
    QTest::addColumn<int>("hostTop");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    // Screen 15000 x 12000, list 4725 x 3600, main window 9000 wide, abort button at 600
    // below a client offset of 300.
    QTest::newRow("inside") << 1500 << 3000 << 6000 << 3900;
    // Worked through: left is the main window's left plus 9001 / 2 = 4500, so 1500 gives 6000 and
    // -6000 gives -1500, raised to 0; 9000 gives 13500, whose right edge passes 15000, so left
    // becomes 15000 - 4725 = 10275. Top is host top + 300 + 600: 3000 gives 3900, -2000 gives
    // -1100, raised to 0, and 9000 gives 9900, lowered to 12000 - 3600 = 8400.
    QTest::newRow("main off the left edge") << -6000 << 3000 << 0 << 3900;
    QTest::newRow("past the right edge") << 9000 << 3000 << 10275 << 3900;
    QTest::newRow("above the top") << 1500 << -2000 << 6000 << 0;
    QTest::newRow("past the bottom") << 1500 << 9000 << 6000 << 8400;
  }
  void firstBoundsStayOnScreen() {
    QFETCH(int, mainLeft);
    QFETCH(int, hostTop);
    QFETCH(int, left);
    QFETCH(int, top);
    const Bounds b = FirstCandidateBounds({mainLeft, 500, 9001, 7000}, {2000, hostTop, 7500, 1500},
                                          300, 600, 4725, 3600, 15000, 12000);
    QCOMPARE(b.left, left);
    QCOMPARE(b.top, top);
    QCOMPARE(b.width, 4725);
    QCOMPARE(b.height, 3600);
  }

  // LayoutAdrList updates the rectangles and also clamps the width and height passed to it by
  // reference.
  void layoutAtDesignedSizeAndBelowMinimum() {
    AdrListLayout l = DesignedAdrListLayout(4725, 3600);
    int w = 4725, h = 3600;
    LayoutAdrList(l, w, h);
    QCOMPARE(l.preview.top, 2295);
    QCOMPARE(l.ok.top, 2790);
    QCOMPARE(l.cancel.top, 2790);
    QCOMPARE(l.abort.top, 2790);
    QCOMPARE(l.abort.left, 3480);
    QCOMPARE(l.ok.left, 120);
    QCOMPARE(l.cancel.left, 1560);

    // Growing by 1500 x 500 adds all of it to the list; the preview matches the list's width, the
    // buttons move down 500, and the 975-wide abort button stays aligned with the list's right
    // edge.
    w = 6225;
    h = 4100;
    LayoutAdrList(l, w, h);
    QCOMPARE(l.list.width, 4335 + 1500);
    QCOMPARE(l.list.height, 2055 + 500);
    QCOMPARE(l.preview.width, l.list.width);
    QCOMPARE(l.abort.left, 120 + 5835 - 975);
    QCOMPARE(l.ok.top, 2790 + 500);

    // Below the minimum the size is raised to it; the list then loses 225 twips of width and 1800
    // of height, leaving 255, and the preview sits 120 below the list.
    w = 1000;
    h = 500;
    LayoutAdrList(l, w, h);
    QCOMPARE(w, kAdrListMinWidth);
    QCOMPARE(h, kAdrListMinHeight);
    QCOMPARE(l.list.width, 4335 - 225);
    QCOMPARE(l.list.height, 2055 - 1800);
    QCOMPARE(l.preview.top, 120 + 255 + 120);
    QCOMPARE(l.abort.left, 120 + 4110 - 975);
  }

  // Checks that the real widget positions, measured in twips, follow the computed layout, and that
  // resizing below the minimum snaps the window back to the minimum size.
  void windowFollowsItsLayout() {
    RecordingPort port;
    AdrList list(port);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(Ty(list.RichTextBox1->y()), 2295);
    QCOMPARE(Ty(list.Command2->y()), 2790);
    QCOMPARE(Tx(list.Command3->x() + list.Command3->width()),
             Tx(list.List1->x() + list.List1->width()));

    list.resize(40, 30);
    QCOMPARE(list.size(), TwipsToPixels(kAdrListMinWidth, kAdrListMinHeight));
    QCOMPARE(Tx(list.List1->width()), 4335 - (kAdrListClientWidth - kAdrListMinWidth));
    QCOMPARE(list.Command2->y(),
             list.RichTextBox1->y() + list.RichTextBox1->height() + TwipsToPixelsY(120));
    list.Command1->click();
  }

  // A key found in the line puts the caret at the same place whether it is six characters or
  // three; a key not found, or found at the line start, leaves the caret where setting the text
  // put it.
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
    // The expected position is measured on a separate box given the same text, so the check does
    // not depend on where SetText places the caret.
    if (caret < 0) {
      RichTextBox untouched;
      untouched.SetText(f.host.line);
      caret = static_cast<int>(untouched.SelStart());
    }
    f.Choose(ThreeCandidates(), 0, ToU16(normalized), [&](AdrList* list) {
      QCOMPARE(list->RichTextBox1->Text(), f.host.line);
      QCOMPARE(static_cast<int>(list->RichTextBox1->SelStart()), caret);
      QCOMPARE(list->PreviewOffset, 0);
    });
  }

  // The setting is changed after the Fixture is built; the list sees it through the host's
  // reference, so no cue is requested.
  void noCueWithSoundOff() {
    Fixture f;
    f.settings.SoundEnabled = false;
    f.Choose(ThreeCandidates(), 0, u"府中市", [](AdrList* list) { list->Command2->click(); });
    QVERIFY(f.port.played.empty());
  }

  // With the host application-modal, the real Qt port must still bring the candidate list up above
  // it when a lookup has more than one match.
  void qtPortOffersTheListOverTheModalConversion() {
    Fixture f;
    f.settings.SoundEnabled = 0;
    f.host.hide();
    f.host.setWindowModality(Qt::ApplicationModal);
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    ProgramPaths paths;
    QtUserPort port(paths);

    // Two entries share the key: the lookup has to ask.
    std::vector<IndexedEntry> records;
    for (const AddressEntry& e : {Entry(1830002, 13, u"府中市多磨町"), Entry(7260002, 34, u"府中市多磨町")})
      records.push_back({e.MatchKey, e});
    // Both records share one match key, so a lookup of that key cannot pick one without asking.
    const AddressIndex index(std::move(records));

    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* list = qobject_cast<AdrList*>(QApplication::activeModalWidget());
      QVERIFY(list);
      shown = true;
      QCOMPARE(list->List1->count(), 2);
      // The walk meets the later record first.
      QVERIFY(list->List1->item(1)->text().startsWith(QStringLiteral("183-0002 東京都")));
      // Picking row 1, the Tokyo entry, has to come back as code 1830002 in `current`.
      list->List1->setCurrentRow(1);
      list->Command2->click();
    });
    AddressEntry current;
    // Blocks while the list is open; the zero-delay timer above answers it.
    QVERIFY(LookupAddress(index, u"府中市多磨町1-2", port, current));
    QVERIFY(shown);
    QCOMPARE(current.Code7, 1830002);
    // Hidden so the Fixture does not destroy a still-modal window that is on screen.
    f.host.hide();
  }
};

QTEST_MAIN(CandidateListTest)
#include "candidate_list_test.moc"
