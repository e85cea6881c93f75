#include "ui/convert/convert_box.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "lookup/lookup.h"
#include "ui/candidates/candidate_list.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {
// How often a run without questions lets the window breathe: often enough that the line on
// screen moves and the abort button answers at once, rarely enough to cost nothing.
constexpr qint64 kYieldMs = 15;
}  // namespace

// The run's view of the dialog. The run works on its own copy of the line; the dialog shows
// that copy at the screen's pace, and at once whenever the user is about to be asked.
class ConvertBox::Port : public ConversionPort {
 public:
  Port(ConvertBox& box, UserPort& base) : box_(box), base_(base) { sinceYield_.start(); }

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int defaultButton, MsgIcon icon,
                    std::u16string_view title) override {
    // The question may be about the selection in the line (an existing code): show it as it is.
    Paint(true);
    return base_.Message(text, buttons, defaultButton, icon, title);
  }
  void PlayWave(std::u16string_view fileName) override { base_.PlayWave(fileName); }
  void ProcessEvents() override {
    if (sinceYield_.elapsed() < kYieldMs) return;
    Paint();
    QCoreApplication::processEvents();
    sinceYield_.restart();
  }
  void SetBusy(bool busy) override { base_.SetBusy(busy); }
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>& candidates, int visitedCount,
                                     std::u16string_view normalizedText) override {
    // The list shows the line control's text: it must be this line.
    Paint(true);
    return kirimo::ChooseCandidate(box_, base_, candidates, visitedCount, normalizedText);
  }

  void ShowLine(std::int64_t lineNumber, const RichTextModel& line, bool now) override {
    line_ = &line;
    lineNumber_ = lineNumber;
    dirty_ = true;
    if (now) Paint();
  }

  kirimo::Decision WaitForDecision() override {
    Paint();
    box_.Command1->setEnabled(true);
    box_.Command2->setEnabled(true);
    box_.Command1->setFocus();
    box_.Decision = -1;
    // Blocks in an event loop of its own until a button ends it: no busy waiting.
    QEventLoop loop;
    wait_ = &loop;
    while (box_.Decision < 0 && !box_.state_.AbortRequested) loop.exec();
    wait_ = nullptr;
    box_.Command1->setEnabled(false);
    box_.Command2->setEnabled(false);
    sinceYield_.restart();
    return box_.Decision == 0 ? kirimo::Decision::Convert : kirimo::Decision::Skip;
  }

  void EndWait() {
    if (wait_) wait_->quit();
  }

  // The line and its number as the run last left them.
  void Paint(bool force = false) {
    if ((!dirty_ && !force) || !line_) return;
    dirty_ = false;
    box_.Label2->setText(QString::number(lineNumber_));
    box_.Label2->repaint();
    RichFragment fragment;
    fragment.text = line_->Text();
    const auto length = static_cast<std::int64_t>(fragment.text.size());
    for (std::int64_t i = 0; i < length;) {
      const Rgb color = line_->ColorAt(i);
      std::int64_t j = i + 1;
      while (j < length && line_->ColorAt(j) == color) ++j;
      if (color != kBlack) fragment.runs.push_back({i, j - i, color});
      i = j;
    }
    RichTextBox& view = *box_.RichTextBox1;
    view.SetText(u"");
    view.SetSelRTF(fragment);
    view.SetSelStart(line_->SelStart());
    view.SetSelLength(line_->SelLength());
    view.Refresh();
    emit box_.LineShown(lineNumber_);
  }

 private:
  ConvertBox& box_;
  UserPort& base_;
  const RichTextModel* line_ = nullptr;
  std::int64_t lineNumber_ = 0;
  bool dirty_ = false;
  QEventLoop* wait_ = nullptr;
  QElapsedTimer sinceYield_;
};

ConvertBox::ConvertBox(Settings& settings, AppState& state, const AddressIndex& index, RichText& document,
                       UserPort& port, QWidget* mainWindow, const RunOptions& options)
    // Fixed border, no control box, out of the task bar.
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      state_(state),
      index_(index),
      document_(document),
      mainWindow_(mainWindow),
      options_(options),
      port_(std::make_unique<Port>(*this, port)) {
  setObjectName(QStringLiteral("ConvertBox"));
  setWindowTitle(QStringLiteral("変換中"));
  setFixedSize(TwipsToPixels(7320, 1200));

  RichTextBox1 = new RichTextBox(this);
  RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
  RichTextBox1->setGeometry(TwipsToPixelsX(120), TwipsToPixelsY(120), TwipsToPixelsX(7095), TwipsToPixelsY(375));
  RichTextBox1->Editor()->setFont(GothicFont(9));
  // One line, scrolled sideways to the position being looked at.
  RichTextBox1->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Label1 = new QLabel(QStringLiteral("＜変換行＞"), this);
  Label1->setFont(GothicFont(12));
  Label1->move(TwipsToPixelsX(120), TwipsToPixelsY(600));
  Label1->adjustSize();

  Label2 = new QLabel(QStringLiteral("999999"), this);
  Label2->setFont(GothicFont(14.25));
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2->setGeometry(TwipsToPixelsX(240), TwipsToPixelsY(840), TwipsToPixelsX(1455), TwipsToPixelsY(330));

  auto makeButton = [this](const QString& caption, int left, int width) {
    auto* b = new QPushButton(caption, this);
    b->setFont(GothicFont(12));
    b->setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(600), TwipsToPixelsX(width), TwipsToPixelsY(495));
    b->setAutoDefault(false);
    return b;
  };
  Command1 = makeButton(QStringLiteral("変換する"), 1800, 1815);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setDefault(true);
  Command2 = makeButton(QStringLiteral("変換しない"), 3720, 1815);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command3 = makeButton(QStringLiteral("中断"), 5880, 1215);
  Command3->setObjectName(QStringLiteral("Command3"));
  connect(Command1, &QPushButton::clicked, this, &ConvertBox::Command1Click);
  connect(Command2, &QPushButton::clicked, this, &ConvertBox::Command2Click);
  connect(Command3, &QPushButton::clicked, this, &ConvertBox::Command3Click);

  const bool confirm = settings_.ConfirmEach != 0;
  Command1->setEnabled(confirm);
  Command2->setEnabled(confirm);

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &ConvertBox::Timer1Tick);

  CenterOnScreen(this);
  // Moved up by half its height, so that the document's middle stays in view below it.
  move(x(), y() - frameGeometry().height() / 2);
}

ConvertBox::~ConvertBox() = default;

void ConvertBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!running_ && !finished_) Timer1->start();
}

void ConvertBox::Timer1Tick() {
  Timer1->stop();
  if (running_ || finished_) return;
  running_ = true;
  repaint();
  result_ = RunConversion(settings_, state_, index_, document_, *port_, options_);
  running_ = false;
  finished_ = true;
  QDialog::done(QDialog::Accepted);
}

void ConvertBox::Command1Click() {
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  Decision = 0;
  port_->EndWait();
}

void ConvertBox::Command2Click() {
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  Decision = 1;
  port_->EndWait();
}

void ConvertBox::Command3Click() {
  const QPointer<ConvertBox> alive(this);
  const MsgAnswer answer = port_->Message(u"変換処理を中断しますか", MsgButtons::OkCancel, 1, MsgIcon::None, u"Kirimo");
  if (!alive || answer != MsgAnswer::Ok) return;
  Command3->setEnabled(false);
  state_.AbortRequested = true;
  port_->EndWait();
}

int ConvertBox::CandidateAbortTop() const { return Command3->geometry().top(); }

std::u16string ConvertBox::CandidateLineText() const { return RichTextBox1->Text(); }

void ConvertBox::reject() {
  if (Command2->isEnabled()) Command2Click();
}

void ConvertBox::closeEvent(QCloseEvent* event) {
  // Only the run closes the dialog.
  if (finished_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

}  // namespace kirimo
