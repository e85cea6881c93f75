/*
 * Runs the candidate list: the pure functions size and place its controls in twips, and AdrList
 * turns those boxes into pixels whenever the window is built or resized. ChooseCandidate fills the
 * list with one item per candidate, each holding its vector index, and places it at the host's
 * kept bounds, computing them once with FirstCandidateBounds when their width is 0. It then loads
 * the preview and runs the dialog modally. The buttons write their answer into the host's AppState
 * (DialogResult, AbortRequested), done() stores the outer bounds back for the next list, and
 * ChooseCandidate reads the answer from that state once exec returns.
 */
#include "ui/candidates/candidate_list.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/common.h"
#include "app/user_port.h"
#include "conversion/code_text.h"
#include "lookup/normalize.h"
#include "ui/candidates/candidate_host.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// Vertical space in twips that LayoutAdrList leaves between the list, the preview and the button
// row.
constexpr int kGap = 120;

// Left and width convert on the X scale, top and height on the Y scale, each on its own.
QRect ToPixels(const TwipsBox& b) {
  return QRect(TwipsToPixelsX(b.left), TwipsToPixelsY(b.top), TwipsToPixelsX(b.width),
               TwipsToPixelsY(b.height));
}

// Rounded to the nearest twip, so the same pixel size gives the same twips both ways through
// OuterBounds and SetOuterBounds.
int RoundTwipsX(int pixels) { return static_cast<int>(std::lround(PixelsToTwipsX(pixels))); }
int RoundTwipsY(int pixels) { return static_cast<int>(std::lround(PixelsToTwipsY(pixels))); }

TwipsBox FrameTwips(const QWidget* w) {
  const QRect r = w->frameGeometry();
  return {RoundTwipsX(r.x()), RoundTwipsY(r.y()), RoundTwipsX(r.width()), RoundTwipsY(r.height())};
}

// The frame the platform draws around a shown window; none before it is shown.
QMargins FrameMargins(const QWidget* w) {
  const QRect outer = w->frameGeometry();
  const QRect inner = w->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

}  // namespace

// Fixed designed boxes; `width` and `height` record the outer size these boxes fit, and
// LayoutAdrList resizes relative to that size.
AdrListLayout DesignedAdrListLayout(int outerWidth, int outerHeight) {
  AdrListLayout l;
  l.list = {120, 120, 4335, 2055};
  l.preview = {120, 2280, 4335, 375};
  l.ok = {120, 2760, 1335, 375};
  l.cancel = {1560, 2760, 1335, 375};
  l.abort = {3480, 2760, 975, 375};
  l.width = outerWidth;
  l.height = outerHeight;
  return l;
}

// Only the list absorbs the size change, and everything below follows it. For example, with 600
// wider and 300 taller from the designed boxes, the list becomes 4935 x 2355, the preview top is
// 2595, the button row is at 3090, and 中断 is at left 4080 (120 + 4935 - 975). The new size is
// stored at the end so the next call changes sizes by the new difference only.
void LayoutAdrList(AdrListLayout& l, int& width, int& height) {
  width = std::max(width, kAdrListMinWidth);
  height = std::max(height, kAdrListMinHeight);
  const int dw = width - l.width;
  const int dh = height - l.height;
  l.list.width += dw;
  l.list.height += dh;
  l.preview.width = l.list.width;
  l.preview.top = l.list.top + l.list.height + kGap;
  l.cancel.top = l.preview.top + l.preview.height + kGap;
  l.ok.top = l.cancel.top;
  l.abort.top = l.cancel.top;
  l.abort.left = l.list.left + l.list.width - l.abort.width;
  l.width = width;
  l.height = height;
}

// With an empty note the text still ends in the space.
std::u16string CandidateItemText(const AddressEntry& e) {
  std::u16string text = Code7Hyphenated(e.Code7);
  text += u' ';
  text += PrefectureName(e.PrefCode);
  text += e.Address;
  text += u' ';
  text += e.Note;
  return text;
}

// An empty looked-up text gives an empty head, which find matches at 0.
int FindPreviewOffset(std::u16string_view line, std::u16string_view s) {
  const std::u16string_view head = s.substr(0, std::min<std::size_t>(s.size(), 6));
  const std::size_t at = line.find(head);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

// Each edge is first kept at 0 or more, then pulled back inside the screen. For example, left
// 17000 with width 4605 on a 19200-wide screen becomes 14595; a list wider than the screen ends
// with a negative left.
Bounds FirstCandidateBounds(const TwipsBox& main, const TwipsBox& host, int hostClientOffset,
                            int abortTop, int width, int height, int screenWidth,
                            int screenHeight) {
  Bounds b;
  b.left = std::max(main.left + main.width / 2, 0);
  b.top = std::max(host.top + hostClientOffset + abortTop, 0);
  b.width = width;
  b.height = height;
  if (b.left + b.width > screenWidth) b.left = screenWidth - b.width;
  if (b.top + b.height > screenHeight) b.top = screenHeight - b.height;
  return b;
}

// ---- AdrList ----------------------------------------------------------------------------------

AdrList::AdrList(AppState& state, UserPort& port, QWidget* parent, QMargins frame)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      state_(state),
      port_(port),
      frame_(frame) {
  setObjectName(QStringLiteral("AdrList"));
  setWindowTitle(QStringLiteral("候補選択"));
  setModal(true);
  setSizeGripEnabled(true);

  // Without auto-fill the palette's Window colour would not be painted behind the controls.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xE0, 0xC0));
  setPalette(pal);
  setAutoFillBackground(true);

  // The minimum is the outer minimum less the estimated frame, so that frame plus client meets
  // kAdrListMinWidth/Height. It is kept at least 1 pixel.
  const QSize client = TwipsToPixels(kAdrListClientWidth, kAdrListClientHeight);
  resize(client);
  // The platform keeps the window from shrinking below the minimum; the layout snaps as well.
  setMinimumSize(std::max(TwipsToPixelsX(kAdrListMinWidth) - frame_.left() - frame_.right(), 1),
                 std::max(TwipsToPixelsY(kAdrListMinHeight) - frame_.top() - frame_.bottom(), 1));

  List1 = new QListWidget(this);
  List1->setSelectionMode(QAbstractItemView::SingleSelection);
  List1->setFont(GothicFont(9));
  List1->setUniformItemSizes(true);

  RichTextBox1 = new RichTextBox(this);
  // A preview: the caret shows where the address is, typing has nothing to change.
  RichTextBox1->Editor()->setReadOnly(true);
  RichTextBox1->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichTextBox1->Editor()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  const QFont buttonFont = GothicFont(9.75);
  Command2 = new QPushButton(QStringLiteral("ＯＫ"), this);
  Command2->setFont(buttonFont);
  // Default, so Enter in the list answers as ＯＫ.
  Command2->setDefault(true);
  Command1 = new QPushButton(QStringLiteral("キャンセル"), this);
  Command1->setFont(buttonFont);
  Command3 = new QPushButton(QStringLiteral("中断"), this);
  Command3->setFont(buttonFont);

  setTabOrder(List1, RichTextBox1);
  setTabOrder(RichTextBox1, Command2);
  setTabOrder(Command2, Command1);
  setTabOrder(Command1, Command3);

  // The recorded size is the starting point for resizeEvent's differences, so it must be the outer
  // size these boxes are placed for.
  layout_ = DesignedAdrListLayout(RoundTwipsX(client.width() + frame_.left() + frame_.right()),
                                  RoundTwipsY(client.height() + frame_.top() + frame_.bottom()));
  for (auto [w, box] : {std::pair<QWidget*, TwipsBox>{List1, layout_.list},
                        {RichTextBox1, layout_.preview},
                        {Command2, layout_.ok},
                        {Command1, layout_.cancel},
                        {Command3, layout_.abort}}) {
    w->setGeometry(ToPixels(box));
  }

  connect(List1, &QListWidget::currentRowChanged, this, [this] { UpdateCaption(); });
  // A double-click answers like ＯＫ with the clicked, now current, item.
  connect(List1, &QListWidget::itemDoubleClicked, this, [this] { Command2Click(); });
  connect(Command2, &QPushButton::clicked, this, &AdrList::Command2Click);
  connect(Command1, &QPushButton::clicked, this, &AdrList::Command1Click);
  connect(Command3, &QPushButton::clicked, this, &AdrList::Command3Click);

  // Ticks every millisecond until the list is on screen, then runs once and stops.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &AdrList::Timer1Tick);
  Timer1->start();
}

QSize AdrList::OuterPixels() const {
  // The frame is the estimate given at construction, not measured from this window.
  return size().grownBy(frame_);
}

Bounds AdrList::OuterBounds() const {
  const QSize outer = OuterPixels();
  const QPoint at = frameGeometry().topLeft();
  return {RoundTwipsX(at.x()), RoundTwipsY(at.y()), RoundTwipsX(outer.width()),
          RoundTwipsY(outer.height())};
}

void AdrList::SetOuterBounds(const Bounds& b) {
  // For a top-level window, move places the frame's corner; the client size is the outer size less
  // the estimated frame, the inverse of OuterBounds.
  move(TwipsToPixelsX(b.left), TwipsToPixelsY(b.top));
  resize(QSize(TwipsToPixelsX(b.width), TwipsToPixelsY(b.height)).shrunkBy(frame_));
}

// When snapping raised the size, resizing again brings a second resizeEvent. That event already
// meets the minimum, so it resizes no further.
void AdrList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const QSize outer = OuterPixels();
  int width = RoundTwipsX(outer.width());
  int height = RoundTwipsY(outer.height());
  const int wantedWidth = width;
  const int wantedHeight = height;
  LayoutAdrList(layout_, width, height);
  ApplyLayout();
  if (width != wantedWidth || height != wantedHeight)
    resize(QSize(TwipsToPixelsX(width), TwipsToPixelsY(height)).shrunkBy(frame_));
}

void AdrList::ApplyLayout() {
  List1->setGeometry(ToPixels(layout_.list));
  RichTextBox1->setGeometry(ToPixels(layout_.preview));
  Command2->setGeometry(ToPixels(layout_.ok));
  Command1->setGeometry(ToPixels(layout_.cancel));
  Command3->setGeometry(ToPixels(layout_.abort));
}

void AdrList::UpdateCaption() {
  const int row = List1->currentRow();
  if (row < 0) return;
  // For row 2 of 12 the title reads 選択候補（3／12）.
  setWindowTitle(QStringLiteral("選択候補（%1／%2）").arg(row + 1).arg(List1->count()));
}

void AdrList::Command2Click() {
  const QListWidgetItem* item = List1->currentItem();
  // A current item that is not selected falls back to the first selected one.
  if (!item || !item->isSelected()) item = List1->selectedItems().value(0);
  // Nothing selected: nothing to answer with, so the list stays.
  if (!item) return;
  // The index stored when the item was made, the candidate's position in the vector.
  state_.DialogResult = item->data(Qt::UserRole).toInt();
  QDialog::accept();
}

void AdrList::Command1Click() {
  state_.DialogResult = -1;
  // The base reject, since the overridden reject calls back here.
  QDialog::reject();
}

void AdrList::Command3Click() {
  // Any answer but Ok leaves the list open and the run going.
  if (port_.Message(u"変換処理を中断しますか", MsgButtons::OkCancel, 1) != MsgAnswer::Ok) return;
  state_.AbortRequested = true;
  state_.DialogResult = -1;
  QDialog::reject();
}

// Esc and closing the window count as キャンセル, leaving DialogResult at -1.
void AdrList::reject() { Command1Click(); }

void AdrList::done(int result) {
  // Accept and reject both end here; the flag saves the bounds once, before the base call hides
  // the window.
  if (!closing_) {
    closing_ = true;
    state_.CandidateBounds = OuterBounds();
  }
  QDialog::done(result);
}

void AdrList::Timer1Tick() {
  if (!isVisible()) return;  // its first tick counts once the list is on screen
  Timer1->stop();
  // The caret lands four characters past the found offset. An offset of 0 or -1 leaves it where it
  // is, and the reset keeps it from moving again.
  if (PreviewOffset > 0) {
    RichTextBox1->SetSelStart(PreviewOffset + 4);
    RichTextBox1->Refresh();
  }
  PreviewOffset = 0;
}

// ---- ChooseCandidate ----------------------------------------------------------------------------

std::optional<int> ChooseCandidate(CandidateHost& host, UserPort& port,
                                   const std::vector<AddressEntry>& candidates, int visitedCount,
                                   std::u16string_view normalizedText) {
  AppState& state = host.CandidateState();
  PlaySoundCue(host.CandidateSettings(), port, u"MAGIC.WAV");

  QWidget* hostWindow = host.CandidateHostWindow();
  // The list, not yet shown, has no frame of its own, so the host window's frame stands in.
  AdrList dialog(state, port, hostWindow, hostWindow ? FrameMargins(hostWindow) : QMargins());
  dialog.List1->clear();
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    auto* item = new QListWidgetItem(ToQString(CandidateItemText(candidates[k])));
    item->setData(Qt::UserRole, static_cast<int>(k));
    dialog.List1->addItem(item);
  }

  // Width 0 marks a list never placed; later lists reuse the bounds done() saved.
  if (state.CandidateBounds.width == 0) {
    const QScreen* screen = hostWindow && hostWindow->screen() ? hostWindow->screen()
                                                              : QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    const TwipsBox main = host.CandidateMainWindow() ? FrameTwips(host.CandidateMainWindow())
                                                     : TwipsBox{};
    TwipsBox hostBox;
    int clientOffset = 0;
    if (hostWindow) {
      hostBox = FrameTwips(hostWindow);
      // Frame height less client height: the vertical space the frame adds around the host's
      // client area.
      clientOffset = RoundTwipsY(hostWindow->frameGeometry().height() - hostWindow->height());
    }
    const Bounds outer = dialog.OuterBounds();
    state.CandidateBounds = FirstCandidateBounds(
        main, hostBox, clientOffset, RoundTwipsY(host.CandidateAbortTop()), outer.width,
        outer.height, RoundTwipsX(screenRect.width()), RoundTwipsY(screenRect.height()));
  }
  // Applied every time, so each list opens where the previous one closed.
  dialog.SetOuterBounds(state.CandidateBounds);

  const int count = dialog.List1->count();
  // visitedCount is clamped into the rows; with 5 items, 7 selects row 4 and -2 selects row 0.
  if (count > 0) dialog.List1->setCurrentRow(visitedCount < count ? std::max(visitedCount, 0) : count - 1);

  const std::u16string line = host.CandidateLineText();
  dialog.RichTextBox1->SetText(line);
  dialog.PreviewOffset = FindPreviewOffset(line, normalizedText);

  // Only the list's buttons close it; should anything else, that counts as no choice.
  state.DialogResult = -1;
  dialog.exec();

  // A 中断 answer has already set DialogResult to -1; either flag gives no choice.
  if (state.AbortRequested || state.DialogResult < 0) return std::nullopt;
  return state.DialogResult;
}

}  // namespace kirimo
