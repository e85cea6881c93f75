#include "ui/candidates/candidate_dialog.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/common.h"
#include "app/user_port.h"
#include "conversion/code_text.h"
#include "lookup/normalize.h"
#include "ui/candidates/candidate_host.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

std::u16string CandidateItemText(const AddressEntry& e) {
  std::u16string text = Code7Hyphenated(e.code7);
  text += u' ';
  text += PrefectureName(e.prefCode);
  text += e.address;
  text += u' ';
  text += e.note;
  return text;
}

int FindPreviewOffset(std::u16string_view line, std::u16string_view s) {
  const std::u16string_view head = s.substr(0, std::min<std::size_t>(s.size(), 6));
  const std::size_t at = line.find(head);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

QRect FirstCandidateBounds(const QRect& main, const QRect& host, int hostClientOffset, int abortTop, int width,
                           int height, int screenWidth, int screenHeight) {
  int left = std::max(main.x() + main.width() / 2, 0);
  // A list wider than half the main window would stick out past it: it moves left, as far as
  // the main window's left edge.
  if (left + width > main.x() + main.width()) left = std::max(main.x() + main.width() - width, std::max(main.x(), 0));
  int top = std::max(host.y() + hostClientOffset + abortTop, 0);
  if (left + width > screenWidth) left = screenWidth - width;
  if (top + height > screenHeight) top = screenHeight - height;
  return QRect(left, top, width, height);
}

// ---- CandidateDialog ----------------------------------------------------------------------------------

CandidateDialog::CandidateDialog(UserPort& port, QWidget* parent, QMargins frame)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      port_(port),
      frame_(frame) {
  setObjectName(QStringLiteral("AdrList"));
  setWindowTitle(QStringLiteral("候補選択"));
  setModal(true);
  setSizeGripEnabled(true);

  SetColour(this, QColor(0xFF, 0xE0, 0xC0), QPalette::Window);
  setAutoFillBackground(true);

  candidateList_ = new QListWidget(this);
  candidateList_->setObjectName(QStringLiteral("candidateList"));
  candidateList_->setSelectionMode(QAbstractItemView::SingleSelection);
  candidateList_->setFont(GothicFont(9));
  candidateList_->setUniformItemSizes(true);
  // Room for a code, and for two items.
  candidateList_->setMinimumSize(CharacterWidth(candidateList_, 12), LineHeight(candidateList_, 2.5));

  linePreview_ = new RichTextBox(this);
  linePreview_->setObjectName(QStringLiteral("linePreview"));
  // A preview: the caret shows where the address is, typing has nothing to change. One line,
  // with no scroll bar over it: the address is scrolled into view instead.
  RichTextEditor* preview = linePreview_->Editor();
  preview->setReadOnly(true);
  preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int lineHeight = preview->fontMetrics().lineSpacing() + 2 * preview->frameWidth() + 6;
  linePreview_->setFixedHeight(lineHeight);

  const QFont buttonFont = GothicFont(9.75);
  auto makeButton = [&](const QString& caption, const char* name) {
    QPushButton* b = NamedButton(this, caption, name, buttonFont);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
  };
  okButton_ = makeButton(QStringLiteral("ＯＫ"), "okButton");
  okButton_->setDefault(true);
  cancelButton_ = makeButton(QStringLiteral("キャンセル"), "cancelButton");
  abortButton_ = makeButton(QStringLiteral("中断"), "abortButton");
  firstForRestButton_ = makeButton(QStringLiteral("以降すべて先頭の候補(&F)"), "firstForRestButton");
  firstForRestButton_->setToolTip(QStringLiteral("この行とこの変換の残りの行は、候補の先頭を選びます"));
  skipForRestButton_ = makeButton(QStringLiteral("以降すべて変換しない(&S)"), "skipForRestButton");
  skipForRestButton_->setToolTip(QStringLiteral("この行とこの変換の残りの行は、候補が複数あれば変換しません"));

  // The buttons in a row under the preview with 中断 at the right edge, the choices for the
  // rest of the run below.
  const int gap = ControlSpacing(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(gap, gap, gap, gap);
  layout->setSpacing(gap);
  layout->addWidget(candidateList_, 1);
  layout->addWidget(linePreview_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(gap);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  buttons->addStretch(1);
  buttons->addWidget(abortButton_);
  layout->addLayout(buttons);
  auto* rest = new QHBoxLayout;
  rest->setSpacing(gap);
  rest->addWidget(firstForRestButton_);
  rest->addWidget(skipForRestButton_);
  rest->addStretch(1);
  layout->addLayout(rest);

  setTabOrder(candidateList_, okButton_);
  setTabOrder(okButton_, cancelButton_);
  setTabOrder(cancelButton_, abortButton_);
  setTabOrder(abortButton_, firstForRestButton_);
  setTabOrder(firstForRestButton_, skipForRestButton_);
  // The preview shows; it is not a field to tab to.
  linePreview_->setFocusPolicy(Qt::NoFocus);
  preview->setFocusPolicy(Qt::NoFocus);

  // The list at its first size to start with; the window never gets smaller than what the
  // controls need in the fonts they have.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  const QSize list(CharacterWidth(candidateList_, kCandidateListColumns),
                   candidateList_->fontMetrics().height() * kCandidateListRows);
  resize(layout->minimumSize() + (list - candidateList_->minimumSize()).expandedTo(QSize(0, 0)));

  connect(candidateList_, &QListWidget::currentRowChanged, this, [this] { UpdateCaption(); });
  connect(candidateList_, &QListWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });
  connect(okButton_, &QPushButton::clicked, this, &CandidateDialog::ChooseSelected);
  connect(cancelButton_, &QPushButton::clicked, this, &CandidateDialog::reject);
  connect(abortButton_, &QPushButton::clicked, this, &CandidateDialog::AskAbort);
  connect(firstForRestButton_, &QPushButton::clicked, this, [this] { done(FirstForRest); });
  connect(skipForRestButton_, &QPushButton::clicked, this, [this] { done(SkipForRest); });
}

void CandidateDialog::SetCandidates(const std::vector<AddressEntry>& candidates, int visitedCount) {
  candidateList_->clear();
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    auto* item = new QListWidgetItem(ToQString(CandidateItemText(candidates[k])));
    item->setData(Qt::UserRole, static_cast<int>(k));
    candidateList_->addItem(item);
  }
  const int count = candidateList_->count();
  if (count > 0) candidateList_->setCurrentRow(visitedCount < count ? std::max(visitedCount, 0) : count - 1);
}

void CandidateDialog::SetPreview(std::u16string_view line, int addressOffset) {
  linePreview_->SetText(line);
  addressOffset_ = addressOffset;
}

QSize CandidateDialog::OuterPixels() const { return size().grownBy(frame_); }

QRect CandidateDialog::OuterBounds() const { return QRect(frameGeometry().topLeft(), OuterPixels()); }

void CandidateDialog::SetOuterBounds(const QRect& b) {
  move(b.topLeft());
  resize(b.size().shrunkBy(frame_));
}

int CandidateDialog::WidthForItems() const {
  // The widest item, the list's frame and scroll bar, the margins around the list, the frame.
  const int items = candidateList_->sizeHintForColumn(0);
  const int list = items + 2 * candidateList_->frameWidth() + candidateList_->verticalScrollBar()->sizeHint().width() + 4;
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  return list + margins.left() + margins.right() + frame_.left() + frame_.right();
}

void CandidateDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once the preview has its width, the address is scrolled into view.
  if (!event->spontaneous()) QTimer::singleShot(0, this, &CandidateDialog::RevealAddress);
}

void CandidateDialog::RevealAddress() {
  if (addressOffset_ > 0) {
    linePreview_->SetSelStart(addressOffset_ + 4);
    linePreview_->Refresh();
  }
  addressOffset_ = 0;
}

void CandidateDialog::UpdateCaption() {
  const int row = candidateList_->currentRow();
  if (row < 0) return;
  setWindowTitle(QStringLiteral("選択候補（%1／%2）").arg(row + 1).arg(candidateList_->count()));
}

void CandidateDialog::ChooseSelected() {
  const QListWidgetItem* item = candidateList_->currentItem();
  if (!item || !item->isSelected()) item = candidateList_->selectedItems().value(0);
  // Nothing selected: nothing to answer with, so the list stays.
  if (!item) return;
  chosen_ = item->data(Qt::UserRole).toInt();
  done(Accepted);
}

void CandidateDialog::AskAbort() {
  if (port_.Message(u"変換処理を中断しますか", MsgButtons::OkCancel, 1) != MsgAnswer::Ok) return;
  done(Aborted);
}

void CandidateDialog::reject() { done(Rejected); }

void CandidateDialog::done(int result) {
  if (result != Accepted) chosen_.reset();
  if (!closing_) {
    closing_ = true;
    emit Closing(OuterBounds());
  }
  QDialog::done(result);
}

// ---- ChooseCandidate ----------------------------------------------------------------------------

CandidateAnswer ChooseCandidate(CandidateHost& host, UserPort& port, const std::vector<AddressEntry>& candidates,
                                int visitedCount, std::u16string_view normalizedText) {
  QRect& bounds = host.CandidateBounds();
  PlaySoundCue(host.CandidateSettings(), port, u"MAGIC.WAV");

  QWidget* hostWindow = host.CandidateHostWindow();
  CandidateDialog dialog(port, hostWindow, hostWindow ? FrameMargins(hostWindow) : QMargins());
  dialog.SetCandidates(candidates, visitedCount);
  const std::u16string line = host.CandidateLineText();
  dialog.SetPreview(line, FindPreviewOffset(line, normalizedText));

  const QScreen* screen = hostWindow && hostWindow->screen() ? hostWindow->screen() : QGuiApplication::primaryScreen();
  const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 0, 0);
  const QRect available = screen ? screen->availableGeometry() : screenRect;
  // Wide enough for the longest item, as far as the screen allows.
  const int itemsWidth = std::min(dialog.WidthForItems(), available.width());
  if (bounds.isEmpty()) {
    const QRect main = host.CandidateMainWindow() ? host.CandidateMainWindow()->frameGeometry() : QRect();
    QRect hostBox;
    int clientOffset = 0;
    if (hostWindow) {
      hostBox = hostWindow->frameGeometry();
      clientOffset = hostWindow->frameGeometry().height() - hostWindow->height();
    }
    const QRect outer = dialog.OuterBounds();
    bounds = FirstCandidateBounds(main, hostBox, clientOffset, host.CandidateAbortTop(),
                                  std::min(std::max(outer.width(), itemsWidth), available.width()), outer.height(),
                                  screenRect.width(),
                                  screenRect.height());
  } else if (bounds.width() < itemsWidth) {
    // Where it was left, but never narrower than its items need; widened to the left where the
    // screen ends.
    bounds.setWidth(itemsWidth);
    const int right = available.x() + available.width();
    if (bounds.x() + bounds.width() > right) bounds.moveLeft(std::max(right - bounds.width(), available.x()));
  }
  // Wholly on the screen where it fits, its title bar within reach where it does not.
  bounds.setSize(bounds.size().boundedTo(available.size()));
  bounds = KeptInside(available, bounds);
  dialog.SetOuterBounds(bounds);

  QObject::connect(&dialog, &CandidateDialog::Closing, &dialog, [&bounds](const QRect& closedAt) { bounds = closedAt; });
  switch (dialog.exec()) {
    case QDialog::Accepted:
      return {dialog.Chosen()};
    case CandidateDialog::Aborted:
      host.CandidateAborted();
      return {};
    case CandidateDialog::FirstForRest:
      return {std::nullopt, CandidateRule::First};
    case CandidateDialog::SkipForRest:
      return {std::nullopt, CandidateRule::Skip};
    default:
      // キャンセル, or anything else that closed it: no choice.
      return {};
  }
}

}  // namespace kirimo
