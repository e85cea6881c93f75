/*
 * Builds the settings dialog from Qt layouts rather than fixed positions, fills it from the shared
 * Settings, and commits it back only when ＯＫ passes the check-range test. Edits to the code
 * options redraw the preview by running StoreControls into draft_. Confirm runs the same
 * StoreControls into settings_ and then adds the range values. The constructor must create, then
 * arrange, then fix the size and load: the size constraint needs the layout that ArrangeControls
 * installs, and Load writes into widgets that already exist. A one-shot timer draws the first
 * preview once the dialog is shown.
 */
#include "ui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common.h"
#include "app/settings.h"
#include "app/user_port.h"
#include "text/text.h"
#include "ui/platform/platform.h"
#include "ui/settings/setting_values.h"

namespace kirimo {

namespace {

bool Flag(const QCheckBox* box) { return box->isChecked(); }

}  // namespace

SettingsDialog::SettingsDialog(Settings& settings, UserPort& port, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      draft_(settings),
      port_(port) {
  setObjectName(QStringLiteral("Setting"));
  setWindowTitle(QStringLiteral("設定"));
  setModal(true);
  CreateControls();
  ArrangeControls();
  // SetFixedSize makes the dialog take its layout's size hint and prevents resizing. layout() is
  // non-null here only because ArrangeControls has installed the page layout on the dialog.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  Load();
}

void SettingsDialog::CreateControls() {
  const QFont frameFont = GothicFont(9);
  const QFont checkFont = GothicFont(10.5);
  const QFont labelFont = GothicFont(11.25);
  const QFont boxFont = GothicFont(12);
  const QFont smallFont = GothicFont(9);

  // Every control gets an object name, so each can be looked up by name.
  auto frame = [&](const char* name, const QString& title) {
    auto* f = new QGroupBox(title, this);
    f->setObjectName(QString::fromLatin1(name));
    f->setFont(frameFont);
    return f;
  };
  auto check = [&](QWidget* owner, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, owner);
    c->setObjectName(QString::fromLatin1(name));
    c->setFont(checkFont);
    return c;
  };
  auto label = [&](QWidget* owner, const char* name, const QString& caption, const QFont& font) {
    auto* l = new QLabel(caption, owner);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    return l;
  };
  // Text boxes are at least `characters` wide in their font; the layout gives them more where
  // there is room.
  auto box = [&](QWidget* owner, const char* name, int characters) {
    auto* t = new QLineEdit(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setFont(boxFont);
    t->setMinimumWidth(CharacterWidth(t, characters));
    return t;
  };

  // Parents are given here, but positions are not. ArrangeControls places everything through
  // layouts.
  conversionFrame_ = frame("conversionFrame", QStringLiteral("変換オプション"));
  insertBeforeCheck_ = check(conversionFrame_, "insertBeforeCheck", QStringLiteral("郵便番号は住所の手前に挿入する"));
  codeHeaderLabel_ = label(conversionFrame_, "codeHeaderLabel", QStringLiteral("郵便番号ヘッダ"), labelFont);
  codeHeaderEdit_ = box(conversionFrame_, "codeHeaderEdit", 12);
  codeFooterLabel_ = label(conversionFrame_, "codeFooterLabel", QStringLiteral("郵便番号フッタ"), labelFont);
  codeFooterEdit_ = box(conversionFrame_, "codeFooterEdit", 12);
  hyphenCheck_ = check(conversionFrame_, "hyphenCheck", QStringLiteral("３桁目の後に - 記号を付ける"));
  fullWidthCheck_ = check(conversionFrame_, "fullWidthCheck", QStringLiteral("全角数字で変換"));
  sevenDigitCheck_ = check(conversionFrame_, "sevenDigitCheck", QStringLiteral("７桁郵便番号に変換"));

  runFrame_ = frame("runFrame", QStringLiteral("実行オプション"));
  confirmEachCheck_ = check(runFrame_, "confirmEachCheck", QStringLiteral("確認しながら変換する"));
  replaceExistingCheck_ = check(runFrame_, "replaceExistingCheck", QStringLiteral("すでに郵便番号があったら置き換える"));
  targetHeaderLabel_ = label(runFrame_, "targetHeaderLabel", QStringLiteral("置換対象ヘッダ"), labelFont);
  targetHeaderEdit_ = box(runFrame_, "targetHeaderEdit", 12);
  targetFooterLabel_ = label(runFrame_, "targetFooterLabel", QStringLiteral("置換対象フッタ"), labelFont);
  targetFooterEdit_ = box(runFrame_, "targetFooterEdit", 12);
  writeLogCheck_ = check(runFrame_, "writeLogCheck", QStringLiteral("変換ログを作成する"));
  // As kirimo-cli's --candidates; with confirmation every list is shown.
  candidateRuleLabel_ = label(runFrame_, "candidateRuleLabel", QStringLiteral("複数候補の扱い(&W)"), labelFont);
  candidateRuleBox_ = new QComboBox(runFrame_);
  candidateRuleBox_->setObjectName(QStringLiteral("candidateRuleBox"));
  candidateRuleBox_->setFont(smallFont);
  candidateRuleBox_->addItems({QStringLiteral("候補から選ぶ"), QStringLiteral("先頭の候補にする"),
                               QStringLiteral("変換しない")});
  candidateRuleBox_->setToolTip(QStringLiteral("確認しながら変換しないとき、候補が複数ある住所をどうするか"));
  candidateRuleLabel_->setBuddy(candidateRuleBox_);
  // The rule applies only without confirmation, so the label and combo follow the inverse of the
  // confirm box. Load sets the starting state directly, because setChecked sends no signal when
  // the state is unchanged.
  connect(confirmEachCheck_, &QCheckBox::toggled, this, [this](bool confirm) {
    candidateRuleLabel_->setEnabled(!confirm);
    candidateRuleBox_->setEnabled(!confirm);
  });

  // Lists with columns: the code into its own column; offices' own codes.
  codePlaceLabel_ = label(this, "codePlaceLabel", QStringLiteral("郵便番号の入れ方(&K)"), labelFont);
  codePlaceBox_ = new QComboBox(this);
  codePlaceBox_->setObjectName(QStringLiteral("codePlaceBox"));
  codePlaceBox_->setFont(smallFont);
  // Index 0 inserts the code next to the address, and index 1 puts it in its own column. Load and
  // StoreControls map codeInColumn to and from index 1.
  codePlaceBox_->addItems({QStringLiteral("住所の前後に挿入する"), QStringLiteral("郵便番号の列に入れる")});
  codePlaceBox_->setToolTip(QStringLiteral("CSV やタブ区切りの一覧で、郵便番号を住所の列とは別の列に入れる"));
  codePlaceLabel_->setBuddy(codePlaceBox_);
  officesCheck_ = check(this, "officesCheck", QStringLiteral("事業所の個別番号を使う"));
  officesCheck_->setToolTip(QStringLiteral("事業所の名称と住所が書かれた行には、その事業所の個別の郵便番号を入れる"));

  recognitionFrame_ = frame("recognitionFrame", QStringLiteral("認識オプション"));
  boundaryLabel_ = label(recognitionFrame_, "boundaryLabel", QStringLiteral("データ境界文字"), labelFont);
  boundaryEdit_ = box(recognitionFrame_, "boundaryEdit", 12);
  checkRangeLabel_ = label(recognitionFrame_, "checkRangeLabel", QStringLiteral("チェック範囲"), labelFont);
  checkStartLabel_ = label(recognitionFrame_, "checkStartLabel", QStringLiteral("（開始位置）"), labelFont);
  checkStartEdit_ = box(recognitionFrame_, "checkStartEdit", 5);
  checkEndLabel_ = label(recognitionFrame_, "checkEndLabel", QStringLiteral("（終了位置）"), labelFont);
  checkEndEdit_ = box(recognitionFrame_, "checkEndEdit", 5);
  checkEndNote_ = label(recognitionFrame_, "checkEndNote", QStringLiteral("※終了位置＝-1で行末までチェック"), smallFont);
  SetColour(checkEndNote_, QColor(0xFF, 0x00, 0xFF));
  // Both range boxes take at most five characters, such as "32767" or "-1". "99999" still fits and
  // is refused by ＯＫ as out of range.
  for (QLineEdit* t : {checkStartEdit_, checkEndEdit_}) {
    t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setMaxLength(5);
    WireSelectAllOnFocus(t);
  }

  // Recognition beyond the dictionary's own spellings, under the conversion options: the
  // recognition frame is full.
  refineCheck_ = check(this, "refineCheck", QStringLiteral("住所の表記ゆれを補正する"));

  previewHeading_ = label(this, "previewHeading", QStringLiteral("＜変換イメージ＞"), smallFont);
  SetColour(previewHeading_, QColor(0x80, 0x00, 0x00));

  // This sample text is shown only until the first preview replaces it.
  preview_ = label(this, "preview", QStringLiteral("〒999-9999 "), GothicFont(18));
  preview_->setAlignment(Qt::AlignCenter);
  // Like the text boxes, the preview is at least 24 characters of its font wide.
  preview_->setMinimumWidth(CharacterWidth(preview_, 24));
  preview_->setAutoFillBackground(true);
  SetColour(preview_, QColor(0xC0, 0xC0, 0xC0), QPalette::Window);
  SetColour(preview_, QColor(0x00, 0x00, 0x80));

  QFont buttonFont(QString::fromUtf16(kPGothic));
  buttonFont.setPointSizeF(12);
  cancelButton_ = NamedButton(this, QStringLiteral("ｷｬﾝｾﾙ"), "cancelButton", buttonFont);
  okButton_ = NamedButton(this, QStringLiteral("ＯＫ"), "okButton", buttonFont);
  // The default button answers Enter, so Enter commits through Confirm.
  okButton_->setDefault(true);

  // The values shown until loading fills them.
  codeHeaderEdit_->setText(QStringLiteral("〒"));
  codeFooterEdit_->setText(QStringLiteral(" "));
  targetHeaderEdit_->setText(QStringLiteral("〒"));
  targetFooterEdit_->setText(QStringLiteral(" "));
  checkStartEdit_->setText(QStringLiteral("1"));
  checkEndEdit_->setText(QStringLiteral("-1"));
  // Every box starts checked except full-width digits. Load then overwrites all of them.
  for (QCheckBox* c : {insertBeforeCheck_, hyphenCheck_, sevenDigitCheck_, confirmEachCheck_,
                       replaceExistingCheck_, writeLogCheck_, refineCheck_})
    c->setChecked(true);
  fullWidthCheck_->setChecked(false);

  // Tab order follows the frames top to bottom, then the buttons.
  QWidget* order[] = {insertBeforeCheck_, codeHeaderEdit_, codeFooterEdit_, hyphenCheck_,
                      fullWidthCheck_, sevenDigitCheck_, refineCheck_, confirmEachCheck_,
                      replaceExistingCheck_, targetHeaderEdit_, targetFooterEdit_, writeLogCheck_,
                      candidateRuleBox_, boundaryEdit_, checkStartEdit_, checkEndEdit_, codePlaceBox_,
                      officesCheck_, cancelButton_, okButton_};
  // Links each neighbouring pair in turn, from the first check box up to ＯＫ.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // These signals also fire while Load fills the controls. UpdatePreview returns early then,
  // because the dialog is still hidden.
  for (QCheckBox* c : {insertBeforeCheck_, hyphenCheck_, fullWidthCheck_, sevenDigitCheck_})
    connect(c, &QCheckBox::toggled, this, &SettingsDialog::UpdatePreview);
  for (QLineEdit* t : {codeHeaderEdit_, codeFooterEdit_})
    connect(t, &QLineEdit::textChanged, this, &SettingsDialog::UpdatePreview);
  connect(cancelButton_, &QPushButton::clicked, this, &SettingsDialog::Cancel);
  connect(okButton_, &QPushButton::clicked, this, &SettingsDialog::Confirm);

  // A 1 ms single-shot timer defers the first preview to the event loop, after the show event has
  // been handled.
  firstPreviewTimer_ = new QTimer(this);
  firstPreviewTimer_->setObjectName(QStringLiteral("firstPreviewTimer"));
  firstPreviewTimer_->setSingleShot(true);
  firstPreviewTimer_->setInterval(1);
  connect(firstPreviewTimer_, &QTimer::timeout, this, &SettingsDialog::UpdatePreview);
}

// Two columns as designed: the conversion options (with the refinement under them) on the
// left, the run and recognition options on the right; the preview and the buttons below.
void SettingsDialog::ArrangeControls() {
  // The same spacing later serves as the page margin, so captions and the dialog edge share one
  // step.
  const int indent = ControlSpacing(this);  // captions of text boxes stand in from the check boxes
  for (QLabel* l : {codeHeaderLabel_, codeFooterLabel_, targetHeaderLabel_, targetFooterLabel_})
    l->setIndent(indent);

  auto* conversion = new QGridLayout(conversionFrame_);
  conversion->addWidget(insertBeforeCheck_, 0, 0, 1, 2);
  conversion->addWidget(codeHeaderLabel_, 1, 0);
  conversion->addWidget(codeHeaderEdit_, 1, 1);
  conversion->addWidget(codeFooterLabel_, 2, 0);
  conversion->addWidget(codeFooterEdit_, 2, 1);
  conversion->addWidget(hyphenCheck_, 3, 0, 1, 2);
  conversion->addWidget(fullWidthCheck_, 4, 0, 1, 2);
  conversion->addWidget(sevenDigitCheck_, 5, 0, 1, 2);
  // Row 6 is empty and stretches, so spare height gathers below the check boxes instead of
  // spreading the rows apart.
  conversion->setRowStretch(6, 1);

  // Unlike the other grids, this one is kept in a member after construction.
  runGrid_ = new QGridLayout(runFrame_);
  runGrid_->addWidget(confirmEachCheck_, 0, 0, 1, 2);
  runGrid_->addWidget(replaceExistingCheck_, 1, 0, 1, 2);
  runGrid_->addWidget(targetHeaderLabel_, 2, 0);
  runGrid_->addWidget(targetHeaderEdit_, 2, 1);
  runGrid_->addWidget(targetFooterLabel_, 3, 0);
  runGrid_->addWidget(targetFooterEdit_, 3, 1);
  runGrid_->addWidget(writeLogCheck_, 4, 0, 1, 2);
  runGrid_->addWidget(candidateRuleLabel_, 5, 0);
  runGrid_->addWidget(candidateRuleBox_, 5, 1);

  auto* recognition = new QGridLayout(recognitionFrame_);
  recognition->addWidget(boundaryLabel_, 0, 0);
  // The boundary box spans columns 1 and 2, so its right edge lines up with the start and end
  // boxes in column 2.
  recognition->addWidget(boundaryEdit_, 0, 1, 1, 2);
  recognition->addWidget(checkRangeLabel_, 1, 0);
  recognition->addWidget(checkStartLabel_, 1, 1, Qt::AlignRight);
  recognition->addWidget(checkStartEdit_, 1, 2);
  recognition->addWidget(checkEndLabel_, 2, 1, Qt::AlignRight);
  recognition->addWidget(checkEndEdit_, 2, 2);
  // The note spans all three columns and sits at the right, under the range boxes.
  recognition->addWidget(checkEndNote_, 3, 0, 1, 3, Qt::AlignRight);
  // Column 1 absorbs extra width, which pushes the right-aligned start and end captions against
  // their boxes in column 2.
  recognition->setColumnStretch(1, 1);

  auto* left = new QVBoxLayout;
  left->addWidget(conversionFrame_);
  left->addWidget(refineCheck_);
  auto* codePlace = new QHBoxLayout;
  codePlace->addWidget(codePlaceLabel_);
  // Stretch 1 gives the combo whatever width the caption leaves in the row.
  codePlace->addWidget(codePlaceBox_, 1);
  left->addLayout(codePlace);
  left->addWidget(officesCheck_);
  // The trailing stretches keep the frames at the top of each column when the other column is
  // taller.
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(runFrame_);
  right->addWidget(recognitionFrame_);
  right->addStretch(1);
  auto* columns = new QHBoxLayout;
  // Equal stretch factors split the width evenly between the two columns.
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(preview_, 1);
  bottom->addSpacing(ControlSpacing(this));
  bottom->addWidget(cancelButton_, 0, Qt::AlignBottom);
  bottom->addWidget(okButton_, 0, Qt::AlignBottom);

  auto* page = new QVBoxLayout(this);
  // Uses the same spacing for all four margins as the caption indent above.
  page->setContentsMargins(indent, indent, indent, indent);
  page->addLayout(columns, 1);
  page->addWidget(previewHeading_);
  page->addLayout(bottom);
}

void SettingsDialog::Load() {
  CenterOnScreen(this);
  const Settings& s = settings_;
  insertBeforeCheck_->setChecked(s.insertBeforeAddress);
  codeHeaderEdit_->setText(ToQString(s.codeHeader));
  codeFooterEdit_->setText(ToQString(s.codeFooter));
  hyphenCheck_->setChecked(s.hyphenAfterThird);
  fullWidthCheck_->setChecked(s.fullWidthDigits);
  sevenDigitCheck_->setChecked(s.sevenDigitCode);
  boundaryEdit_->setText(ToQString(s.boundaryChars));
  checkStartEdit_->setText(QString::number(s.checkStart));
  checkEndEdit_->setText(QString::number(s.checkEnd));
  confirmEachCheck_->setChecked(s.confirmEach);
  replaceExistingCheck_->setChecked(s.replaceExisting);
  targetHeaderEdit_->setText(ToQString(s.targetHeader));
  targetFooterEdit_->setText(ToQString(s.targetFooter));
  writeLogCheck_->setChecked(s.writeLog);
  refineCheck_->setChecked(s.refineLookup);
  // A stored codeInColumn selects index 1, and StoreControls reads index 1 back as true.
  codePlaceBox_->setCurrentIndex(s.codeInColumn ? 1 : 0);
  officesCheck_->setChecked(s.useOfficeCodes);
  candidateRuleBox_->setCurrentIndex(static_cast<int>(s.candidatesWithoutConfirm));
  // Set directly, since setChecked above emits toggled only on a change. With confirmEach true the
  // box was already checked, so no signal would disable these.
  candidateRuleLabel_->setEnabled(!s.confirmEach);
  candidateRuleBox_->setEnabled(!s.confirmEach);
}

void SettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first preview waits until the dialog is on screen and shows the loaded values.
  if (!event->spontaneous()) firstPreviewTimer_->start();
}

// Every option as the controls show it, but the recognition range, which ＯＫ checks first.
void SettingsDialog::StoreControls(Settings& into) const {
  // Each write reads straight from its control, so the result depends only on what the dialog
  // shows, not on which settings object receives it.
  into.insertBeforeAddress = Flag(insertBeforeCheck_);
  into.codeHeader = ToU16(codeHeaderEdit_->text());
  into.codeFooter = ToU16(codeFooterEdit_->text());
  into.hyphenAfterThird = Flag(hyphenCheck_);
  into.fullWidthDigits = Flag(fullWidthCheck_);
  into.sevenDigitCode = Flag(sevenDigitCheck_);
  into.boundaryChars = Trim(ToU16(boundaryEdit_->text()));
  into.confirmEach = Flag(confirmEachCheck_);
  into.replaceExisting = Flag(replaceExistingCheck_);
  into.targetHeader = ToU16(targetHeaderEdit_->text());
  into.targetFooter = ToU16(targetFooterEdit_->text());
  into.writeLog = Flag(writeLogCheck_);
  into.refineLookup = Flag(refineCheck_);
  // Any index other than 1, including -1 for no selection, stores false.
  into.codeInColumn = codePlaceBox_->currentIndex() == 1;
  into.useOfficeCodes = Flag(officesCheck_);
  // currentIndex is -1 with no selection. The clamp maps that to 0 and keeps any index within the
  // three rules.
  into.candidatesWithoutConfirm = static_cast<CandidateRule>(std::clamp(candidateRuleBox_->currentIndex(), 0, 2));
}

// The preview shows the dialog's own copy of the settings: the live ones change on ＯＫ alone,
// so that ｷｬﾝｾﾙ leaves every one as it was.
void SettingsDialog::UpdatePreview() {
  // Skips redraws while hidden, such as the signals Load causes. The timer started in showEvent
  // supplies the first one.
  if (!isVisible()) return;
  StoreControls(draft_);
  preview_->setText(ToQString(PreviewText(draft_)));
}

void SettingsDialog::Confirm() {
  // The cue sounds on every press, even when the range is refused and the dialog stays open.
  PlaySoundCue(settings_, port_, u"DROP.WAV");
  // Both boxes are read as rounded numbers: "2.5" gives 2 and text with no leading number gives 0,
  // which the range test refuses as a start.
  const double start = ReadRoundedNumber(ToU16(checkStartEdit_->text()));
  const double end = ReadRoundedNumber(ToU16(checkEndEdit_->text()));
  // Either failure returns before anything is stored. For example, start 5 with end 3 is Invalid,
  // and start 1 with end 40000 is OutOfRange.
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
  // Only what the dialog shows is committed: the window's place and folders stay as they are.
  StoreControls(settings_);
  // Both values are whole after rounding and lie within the 16-bit limits, so the conversion to
  // int keeps them exactly.
  settings_.checkStart = static_cast<int>(start);
  settings_.checkEnd = static_cast<int>(end);
  // Closes only after every value has been written into the live settings.
  QDialog::accept();
}

void SettingsDialog::Cancel() {
  // The same cue as ＯＫ. Nothing is written to settings_ on this path.
  PlaySoundCue(settings_, port_, u"DROP.WAV");
  QDialog::reject();
}

// Esc reaches reject, so routing it through Cancel plays the same cue as the button.
void SettingsDialog::reject() { Cancel(); }

}  // namespace kirimo
