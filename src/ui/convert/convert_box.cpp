#include "ui/convert/convert_box.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/user_port.h"
#include "conversion/document_conversion.h"
#include "lookup/lookup.h"
#include "ui/candidates/candidate_list.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {
// How long one step of the run may take before the window gets its turn: short enough that
// the line on screen moves and the abort button answers at once, long enough to cost nothing.
constexpr qint64 kStepMs = 15;
}  // namespace

// The run's questions, answered by the dialog: the decision with its own buttons (later, from
// the event loop), the rest with modal boxes over it, each showing the line it is about.
class ConvertBox::Questions : public ConversionQuestions {
 public:
  Questions(ConvertBox& box, UserPort& port) : box_(box), port_(port) {}

  std::optional<Decision> Confirm(const LineInQuestion&) override { return std::nullopt; }

  std::optional<int> ChooseCandidate(const LineInQuestion& at, const std::vector<AddressEntry>& candidates,
                                     int visitedCount, std::u16string_view normalizedText) override {
    // The list shows the line control's text: it must be this line.
    box_.Paint(at.line, at.number);
    return kirimo::ChooseCandidate(box_, port_, candidates, visitedCount, normalizedText);
  }

  bool IsPostalCode(const LineInQuestion& at) override {
    box_.Paint(at.line, at.number);
    return port_.Message(kIsThisAPostalCode, MsgButtons::YesNo, 0) == MsgAnswer::Yes;
  }

  void Tell(const LineInQuestion& at, std::u16string_view message) override {
    box_.Paint(at.line, at.number);
    port_.Message(message);
  }

  UserPort& Port() { return port_; }

 private:
  ConvertBox& box_;
  UserPort& port_;
};

ConvertBox::ConvertBox(const Settings& settings, std::u16string source, const AddressIndex& index, UserPort& port,
                       QWidget* mainWindow, Bounds& candidateBounds)
    // Fixed border, no control box, out of the task bar.
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      mainWindow_(mainWindow),
      candidateBounds_(candidateBounds),
      questions_(std::make_unique<Questions>(*this, port)),
      run_(std::make_unique<TextConversion>(std::move(source), settings_, index, *questions_, cancel_)) {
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

  const bool confirm = settings_.ConfirmEach;
  Command1->setEnabled(confirm);
  Command2->setEnabled(confirm);

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(0);
  connect(Timer1, &QTimer::timeout, this, &ConvertBox::Timer1Tick);

  CenterOnScreen(this);
  // Moved up by half its height, so that the document's middle stays in view below it.
  move(x(), y() - frameGeometry().height() / 2);
}

ConvertBox::~ConvertBox() = default;

void ConvertBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!running_ && !finished_) {
    running_ = true;
    Timer1->start();
  }
}

void ConvertBox::Timer1Tick() {
  // While the abort question is up the run waits for its answer.
  if (finished_ || asking_) return;
  if (pending_) {
    const Decision decision = *pending_;
    pending_.reset();
    run_->Decide(decision);
  } else if (run_->CurrentState() == TextConversion::State::Running) {
    QElapsedTimer step;
    step.start();
    run_->Advance([&step] { return step.elapsed() < kStepMs; });
  }
  AfterStep();
}

void ConvertBox::AfterStep() {
  switch (run_->CurrentState()) {
    case TextConversion::State::Done:
      result_ = run_->TakeResult();
      running_ = false;
      finished_ = true;
      QDialog::done(QDialog::Accepted);
      return;
    case TextConversion::State::AwaitingDecision:
      Command1->setEnabled(true);
      Command2->setEnabled(true);
      Command1->setFocus();
      Paint(run_->Line(), run_->LineNumber());
      return;
    case TextConversion::State::Running:
      Paint(run_->Line(), run_->LineNumber());
      Timer1->start();
      return;
  }
}

void ConvertBox::Answer(Decision decision) {
  if (run_->CurrentState() != TextConversion::State::AwaitingDecision || pending_) return;
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  pending_ = decision;
  Timer1->start();
}

void ConvertBox::Command1Click() { Answer(Decision::Convert); }

void ConvertBox::Command2Click() { Answer(Decision::Skip); }

void ConvertBox::Command3Click() {
  const QPointer<ConvertBox> alive(this);
  asking_ = true;
  const MsgAnswer answer = questions_->Port().Message(u"変換処理を中断しますか", MsgButtons::OkCancel, 1,
                                                      MsgIcon::None, u"Kirimo");
  if (!alive) return;
  asking_ = false;
  if (answer == MsgAnswer::Ok && !finished_) {
    Command3->setEnabled(false);
    cancel_.Cancel();
    // A waiting decision ends the run at once; the decision itself no longer counts.
    if (run_->CurrentState() == TextConversion::State::AwaitingDecision && !pending_) pending_ = Decision::Skip;
  }
  if (!finished_ && running_ && (pending_ || run_->CurrentState() == TextConversion::State::Running)) {
    Timer1->start();
  }
}

void ConvertBox::Paint(const RichTextModel& line, std::int64_t lineNumber) {
  // Painted by the event loop between two steps, once for all the changes of a step.
  Label2->setText(QString::number(lineNumber));
  RichFragment fragment;
  fragment.text = line.Text();
  const auto length = static_cast<std::int64_t>(fragment.text.size());
  for (std::int64_t i = 0; i < length;) {
    const Rgb color = line.ColorAt(i);
    std::int64_t j = i + 1;
    while (j < length && line.ColorAt(j) == color) ++j;
    if (color != kBlack) fragment.runs.push_back({i, j - i, color});
    i = j;
  }
  RichTextBox& view = *RichTextBox1;
  view.SetText(u"");
  view.SetSelRTF(fragment);
  view.SetSelStart(line.SelStart());
  view.SetSelLength(line.SelLength());
  emit LineShown(lineNumber);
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

WindowConversionOutcome ConvertInWindow(const Settings& settings, const AddressIndex& index, RichText& document,
                                        const WindowConversion& what, UserPort& port, QWidget* mainWindow,
                                        Bounds& candidateBounds) {
  WindowConversionOutcome outcome;
  DocumentConversion conversion(settings, what.documentPath, what.logEncoding, port, what.logTime);
  outcome.logPath = conversion.Log().path;
  outcome.logFailed = conversion.Log().failed;

  document.SetSelStart(what.from);
  document.SetSelLength(what.to - what.from);
  ConvertBox box(settings, document.SelText(), index, port, mainWindow, candidateBounds);
  box.exec();
  const ConversionResult& result = box.Result();
  conversion.Finish(document, what.from, what.to, result);
  outcome.completed = result.completed;
  outcome.lines = result.lines;
  outcome.converted = result.converted;
  return outcome;
}

}  // namespace kirimo
