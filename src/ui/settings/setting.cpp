/*
 * Builds the modal settings dialog with every control at a fixed position given in twips, fills
 * the controls from the shared Settings, and writes them back when ＯＫ passes the check-range test.
 * The constructor creates the controls and then loads them. Showing the dialog starts a one-shot
 * timer whose timeout draws the first preview, and later edits to the conversion options redraw
 * it. Each redraw first stores the six conversion options into the live Settings, so those options
 * reach the settings as they are edited, not only on ＯＫ. ＯＫ and ｷｬﾝｾﾙ both play the same sound cue
 * before closing.
 */
#include "ui/settings/setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "app/common.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "text/text.h"
#include "ui/platform/platform.h"
#include "ui/settings/setting_values.h"

namespace kirimo {

namespace {

// Client area in twips. The constructor converts it to pixels and fixes the dialog at that size,
// so the dialog cannot be resized.
constexpr int kClientWidth = 8985;
constexpr int kClientHeight = 5085;
// Design size of each check box in twips. The check lambda keeps this width and only raises the
// height to the font's size hint.
constexpr int kCheckWidth = 4095;
constexpr int kCheckHeight = 210;

// Converts a twips rectangle to pixels one axis at a time, because the horizontal and vertical
// conversions are separate functions.
QRect TwipsBox(int left, int top, int width, int height) {
  return QRect(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width),
               TwipsToPixelsY(height));
}

bool Flag(const QCheckBox* box) { return box->isChecked(); }

void SetTextColor(QWidget* w, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, color);
  w->setPalette(pal);
}

}  // namespace

Setting::Setting(Settings& settings, UserPort& port, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      port_(port) {
  setObjectName(QStringLiteral("Setting"));
  setWindowTitle(QStringLiteral("設定"));
  setModal(true);
  setFixedSize(TwipsToPixels(kClientWidth, kClientHeight));
  // The controls must exist before Load writes into them, and Load centres the dialog, which needs
  // the fixed size set just above.
  CreateControls();
  Load();
}

void Setting::CreateControls() {
  const QFont frameFont = GothicFont(9);
  const QFont checkFont = GothicFont(10.5);
  const QFont labelFont = GothicFont(11.25);
  const QFont boxFont = GothicFont(12);
  const QFont smallFont = GothicFont(9);

  // Each lambda below gives its widget a parent, so the dialog owns every control through Qt's
  // parent chain. They capture the fonts above by reference.
  auto frame = [&](const QString& title, int left, int top, int width, int height) {
    auto* f = new QGroupBox(title, this);
    f->setFont(frameFont);
    f->setGeometry(TwipsBox(left, top, width, height));
    return f;
  };
  // Check boxes keep their designed top; a box too low for its font grows downwards.
  auto check = [&](QWidget* owner, const QString& caption, int left, int top) {
    auto* c = new QCheckBox(caption, owner);
    c->setFont(checkFont);
    QRect r = TwipsBox(left, top, kCheckWidth, kCheckHeight);
    r.setHeight(std::max(r.height(), c->sizeHint().height()));
    c->setGeometry(r);
    return c;
  };
  auto label = [&](QWidget* owner, const QString& caption, int left, int top,
                   const QFont& font) {
    auto* l = new QLabel(caption, owner);
    l->setFont(font);
    l->move(TwipsToPixelsX(left), TwipsToPixelsY(top));
    // Only the top-left corner comes from the design. adjustSize then fits the label to its own
    // text and font.
    l->adjustSize();
    return l;
  };
  auto box = [&](QWidget* owner, int left, int top, int width, int height) {
    auto* t = new QLineEdit(owner);
    t->setFont(boxFont);
    t->setGeometry(TwipsBox(left, top, width, height));
    return t;
  };

  // Child coordinates are relative to the owning frame, so Check1[0] at (120, 360) sits inside
  // Frame1, not at the dialog's corner.
  Frame1 = frame(QStringLiteral("変換オプション"), 120, 120, 4335, 2775);
  Check1[0] = check(Frame1, QStringLiteral("郵便番号は住所の手前に挿入する"), 120, 360);
  Label1[1] = label(Frame1, QStringLiteral("郵便番号ヘッダ"), 240, 720, labelFont);
  Text1[0] = box(Frame1, 1920, 720, 2175, 390);
  Label1[2] = label(Frame1, QStringLiteral("郵便番号フッタ"), 240, 1200, labelFont);
  Text1[1] = box(Frame1, 1920, 1200, 2175, 390);
  Check1[1] = check(Frame1, QStringLiteral("３桁目の後に - 記号を付ける"), 120, 1680);
  Check1[2] = check(Frame1, QStringLiteral("全角数字で変換"), 120, 2040);
  Check1[3] = check(Frame1, QStringLiteral("７桁郵便番号に変換"), 120, 2400);

  Frame3 = frame(QStringLiteral("実行オプション"), 4560, 120, 4335, 2295);
  Check3[0] = check(Frame3, QStringLiteral("確認しながら変換する"), 120, 240);
  Check3[1] = check(Frame3, QStringLiteral("すでに郵便番号があったら置き換える"), 120, 600);
  Label1[3] = label(Frame3, QStringLiteral("置換対象ヘッダ"), 240, 960, labelFont);
  Text3[0] = box(Frame3, 1920, 960, 2175, 390);
  Label1[4] = label(Frame3, QStringLiteral("置換対象フッタ"), 240, 1440, labelFont);
  Text3[1] = box(Frame3, 1920, 1440, 2175, 390);
  Check3[2] = check(Frame3, QStringLiteral("変換ログを作成する"), 120, 1920);

  Frame2 = frame(QStringLiteral("認識オプション"), 4560, 2520, 4335, 1935);
  Label1[0] = label(Frame2, QStringLiteral("データ境界文字"), 120, 360, labelFont);
  Text2[0] = box(Frame2, 1920, 240, 2175, 390);
  Label1[6] = label(Frame2, QStringLiteral("チェック範囲"), 120, 840, labelFont);
  Label1[7] = label(Frame2, QStringLiteral("（開始位置）"), 1800, 840, labelFont);
  Text2[1] = box(Frame2, 3240, 720, 855, 390);
  Label1[8] = label(Frame2, QStringLiteral("（終了位置）"), 1800, 1320, labelFont);
  Text2[2] = box(Frame2, 3240, 1200, 855, 390);
  Label1[9] = label(Frame2, QStringLiteral("※終了位置＝-1で行末までチェック"), 1320, 1680, smallFont);
  SetTextColor(Label1[9], QColor(0xFF, 0x00, 0xFF));
  // Both range boxes take at most five characters, for example "32767" or "-1". Five digits such
  // as "99999" still fit here, and ＯＫ refuses them later as out of range.
  for (QLineEdit* t : {Text2[1], Text2[2]}) {
    t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setMaxLength(5);
    WireSelectAllOnFocus(t);
  }

  // Recognition beyond the dictionary's own spellings, in the free space under the conversion
  // options: the recognition frame is full.
  RefineCheck = check(this, QStringLiteral("住所の表記ゆれを補正する"), 240, 3000);

  // How a conversion without confirmation answers a list of several entries, as kirimo-cli's
  // --candidates does; with confirmation the list is always shown.
  candidateRuleLabel_ = label(this, QStringLiteral("確認なしで候補が複数のとき(&W)"), 240, 3420, smallFont);
  candidateRuleBox_ = new QComboBox(this);
  candidateRuleBox_->setObjectName(QStringLiteral("candidateRuleBox"));
  candidateRuleBox_->setFont(smallFont);
  candidateRuleBox_->addItems({QStringLiteral("候補から選ぶ"), QStringLiteral("先頭の候補にする"),
                               QStringLiteral("変換しない")});
  const QSize ruleHint = candidateRuleBox_->sizeHint();
  // Each side takes the larger of the design size and the size hint, so the longest of the three
  // items is not clipped.
  candidateRuleBox_->setGeometry(TwipsToPixelsX(240), TwipsToPixelsY(3660), std::max(TwipsToPixelsX(2400), ruleHint.width()),
                                 std::max(TwipsToPixelsY(330), ruleHint.height()));
  candidateRuleLabel_->setBuddy(candidateRuleBox_);
  // The rule matters only without confirmation, so the combo and its label follow the inverse of
  // the confirm box. candidateRuleBox_ is the context object, so the connection ends when the
  // combo is destroyed.
  connect(Check3[0], &QCheckBox::toggled, candidateRuleBox_, [this](bool confirm) {
    candidateRuleBox_->setEnabled(!confirm);
    candidateRuleLabel_->setEnabled(!confirm);
  });

  Label1[5] = label(this, QStringLiteral("＜変換イメージ＞"), 120, 4320, smallFont);
  SetTextColor(Label1[5], QColor(0x80, 0x00, 0x00));

  Label2 = new QLabel(QStringLiteral("〒999-9999 "), this);
  Label2->setFont(GothicFont(18));
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setGeometry(TwipsBox(120, 4560, 6135, 420));
  Label2->setAutoFillBackground(true);
  {
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    Label2->setPalette(pal);
  }

  QFont buttonFont(QString::fromUtf16(kPGothic));
  buttonFont.setPointSizeF(12);
  Command1 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  Command1->setFont(buttonFont);
  Command1->setGeometry(TwipsBox(6480, 4560, 1095, 375));
  // With autoDefault off, giving ｷｬﾝｾﾙ focus does not make it the default button, so Enter keeps
  // pressing ＯＫ.
  Command1->setAutoDefault(false);
  Command2 = new QPushButton(QStringLiteral("ＯＫ"), this);
  Command2->setFont(buttonFont);
  Command2->setGeometry(TwipsBox(7800, 4560, 1095, 375));
  Command2->setDefault(true);

  // The values shown until loading fills them.
  Text1[0]->setText(QStringLiteral("〒"));
  Text1[1]->setText(QStringLiteral(" "));
  Text3[0]->setText(QStringLiteral("〒"));
  Text3[1]->setText(QStringLiteral(" "));
  Text2[1]->setText(QStringLiteral("1"));
  Text2[2]->setText(QStringLiteral("-1"));
  // Every conversion box starts checked except full-width digits, which the next line clears.
  for (QCheckBox* c : Check1) c->setChecked(true);
  Check1[2]->setChecked(false);
  for (QCheckBox* c : Check3) c->setChecked(true);
  RefineCheck->setChecked(true);

  // Tab order follows the frames top to bottom, then the buttons.
  QWidget* order[] = {Check1[0], Text1[0], Text1[1], Check1[1], Check1[2], Check1[3],
                      Check3[0], Check3[1], Text3[0], Text3[1], Check3[2],
                      Text2[0],  Text2[1], Text2[2], RefineCheck, candidateRuleBox_, Command1, Command2};
  // Links each neighbouring pair in turn (order[0] to order[1], then order[1] to order[2], and so
  // on) up to ＯＫ.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // These signals also fire while Load fills the controls. UpdatePreview returns early then,
  // because the dialog is not visible yet.
  for (QCheckBox* c : Check1) connect(c, &QCheckBox::toggled, this, &Setting::UpdatePreview);
  for (QLineEdit* t : Text1) connect(t, &QLineEdit::textChanged, this, &Setting::UpdatePreview);
  connect(Command1, &QPushButton::clicked, this, &Setting::Command1Click);
  connect(Command2, &QPushButton::clicked, this, &Setting::Command2Click);

  // A 1 ms single-shot timer defers the first preview to the event loop, after the show event has
  // been handled.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &Setting::UpdatePreview);
}

void Setting::Load() {
  CenterOnScreen(this);
  const Settings& s = settings_;
  Check1[0]->setChecked(s.InsertBeforeAddress);
  Text1[0]->setText(ToQString(s.CodeHeader));
  Text1[1]->setText(ToQString(s.CodeFooter));
  Check1[1]->setChecked(s.HyphenAfterThird);
  Check1[2]->setChecked(s.FullWidthDigits);
  Check1[3]->setChecked(s.SevenDigitCode);
  Text2[0]->setText(ToQString(s.BoundaryChars));
  Text2[1]->setText(QString::number(s.CheckStart));
  Text2[2]->setText(QString::number(s.CheckEnd));
  Check3[0]->setChecked(s.ConfirmEach);
  Check3[1]->setChecked(s.ReplaceExisting);
  Text3[0]->setText(ToQString(s.TargetHeader));
  Text3[1]->setText(ToQString(s.TargetFooter));
  Check3[2]->setChecked(s.WriteLog);
  RefineCheck->setChecked(s.RefineLookup);
  // The combo index is the CandidateRule value itself, in the order the three items were added.
  candidateRuleBox_->setCurrentIndex(static_cast<int>(s.CandidatesWithoutConfirm));
  // setChecked emits toggled only when the state changes. The box starts checked, so a stored
  // ConfirmEach of true sends no signal, and the enabled states must be set directly here.
  candidateRuleBox_->setEnabled(!s.ConfirmEach);
  candidateRuleLabel_->setEnabled(!s.ConfirmEach);
}

void Setting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first preview waits until the dialog is on screen and shows the loaded values.
  if (!event->spontaneous()) Timer1->start();
}

void Setting::StoreConversionOptions() {
  settings_.InsertBeforeAddress = Flag(Check1[0]);
  settings_.CodeHeader = ToU16(Text1[0]->text());
  settings_.CodeFooter = ToU16(Text1[1]->text());
  settings_.HyphenAfterThird = Flag(Check1[1]);
  settings_.FullWidthDigits = Flag(Check1[2]);
  settings_.SevenDigitCode = Flag(Check1[3]);
}

void Setting::UpdatePreview() {
  // Without this guard, the first signal during Load would store the header and footer boxes
  // before Load had filled them, overwriting the stored values.
  if (!isVisible()) return;
  StoreConversionOptions();
  // The options come from the check boxes and from the header and footer just stored.
  CodeTextOptions o;
  o.insertBeforeAddress = Check1[0]->isChecked();
  o.header = settings_.CodeHeader;
  o.footer = settings_.CodeFooter;
  o.hyphen = Check1[1]->isChecked();
  o.fullWidth = Check1[2]->isChecked();
  o.sevenDigits = Check1[3]->isChecked();
  Label2->setText(ToQString(PreviewText(o)));
}

void Setting::Command2Click() {
  // The cue sounds on every press, including one whose range is refused and leaves the dialog
  // open.
  PlaySoundCue(settings_, port_, u"DROP.WAV");
  // Both boxes are read as rounded numbers: "2.5" gives 2 and "abc" gives 0, so a start box with
  // no number is refused as Invalid.
  const double start = ReadRoundedNumber(ToU16(Text2[1]->text()));
  const double end = ReadRoundedNumber(ToU16(Text2[2]->text()));
  // Either failure returns with nothing stored and the dialog still open. For example, start 5
  // with end 3 is Invalid, and start 1 with end 40000 is OutOfRange.
  switch (CheckRecognitionRange(start, end)) {
    case RangeCheck::Invalid:
      port_.Message(kInvalidRangeMessage);
      return;
    case RangeCheck::OutOfRange:
      port_.Message(kOutOfRangeMessage);
      return;
    case RangeCheck::Accepted:
      break;
  }
  StoreConversionOptions();
  settings_.BoundaryChars = Trim(ToU16(Text2[0]->text()));
  // The range test has already confined both values to the 16-bit limits, so these casts do not
  // wrap.
  settings_.CheckStart = static_cast<std::int16_t>(start);
  settings_.CheckEnd = static_cast<std::int16_t>(end);
  settings_.ConfirmEach = Flag(Check3[0]);
  settings_.ReplaceExisting = Flag(Check3[1]);
  settings_.TargetHeader = ToU16(Text3[0]->text());
  settings_.TargetFooter = ToU16(Text3[1]->text());
  settings_.WriteLog = Flag(Check3[2]);
  settings_.RefineLookup = Flag(RefineCheck);
  // currentIndex is -1 when nothing is selected. The clamp maps that to 0 and keeps any index
  // within the three rules.
  settings_.CandidatesWithoutConfirm = static_cast<CandidateRule>(std::clamp(candidateRuleBox_->currentIndex(), 0, 2));
  QDialog::accept();
}

void Setting::Command1Click() {
  PlaySoundCue(settings_, port_, u"DROP.WAV");
  QDialog::reject();
}

// Esc reaches reject, so routing it through Command1Click plays the same cue as the button.
void Setting::reject() { Command1Click(); }

}  // namespace kirimo
