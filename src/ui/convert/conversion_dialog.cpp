#include "ui/convert/conversion_dialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "app/user_port.h"
#include "conversion/code_column.h"
#include "conversion/document_conversion.h"
#include "lookup/lookup.h"
#include "lookup/normalize.h"
#include "text/text.h"
#include "ui/candidates/candidate_dialog.h"
#include "ui/platform/platform.h"
#include "ui/richtext/rich_text_box.h"

namespace kirimo {

namespace {

// How long one step of the run may take before the window gets its turn: short enough that
// the line on screen moves and the abort button answers at once, long enough to cost nothing.
constexpr qint64 kStepMs = 15;

// "東京都千代田区丸の内　（次のビルを除く）": the entry as the dictionary lists it.
QString EntryText(const AddressEntry& e) {
  std::u16string text(PrefectureName(e.prefCode));
  text += e.address;
  if (!e.note.empty()) {
    text += u'　';
    text += e.note;
  }
  return ToQString(text);
}
}  // namespace

ExistingAnswer AskAboutExistingCode(QWidget* parent, std::u16string_view written, std::u16string_view found,
                                    std::u16string_view address) {
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("existingCodeQuestion"));
  box.setWindowTitle(QStringLiteral("Kirimo"));
  box.setText(QStringLiteral("この行にはすでに郵便番号が書かれていますが、住所の郵便番号と違います。"));
  box.setInformativeText(QStringLiteral("書かれた番号：〒") + ToQString(written) + QStringLiteral("\n住所の番号：〒") +
                         ToQString(found) + QStringLiteral("\n住所：") + ToQString(address));
  QPushButton* replace = box.addButton(QStringLiteral("置き換える"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QStringLiteral("そのまま"), QMessageBox::RejectRole);
  QPushButton* replaceAll = box.addButton(QStringLiteral("以降すべて置き換える"), QMessageBox::ActionRole);
  QPushButton* keepAll = box.addButton(QStringLiteral("以降すべてそのまま"), QMessageBox::ActionRole);
  replace->setObjectName(QStringLiteral("replaceButton"));
  keep->setObjectName(QStringLiteral("keepButton"));
  replaceAll->setObjectName(QStringLiteral("replaceAllButton"));
  keepAll->setObjectName(QStringLiteral("keepAllButton"));
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked == replace) return ExistingAnswer::Replace;
  if (clicked == replaceAll) return ExistingAnswer::ReplaceAll;
  if (clicked == keepAll) return ExistingAnswer::KeepAll;
  return ExistingAnswer::Keep;
}

namespace {

// The lists of the code column's conversion in the window: the settings' rule decides, and a
// list that would be asked about leaves the cell empty (the log says so).
class ColumnQuestions : public ConversionQuestions {
 public:
  std::optional<Decision> Confirm(const LineInQuestion&) override { return Decision::Convert; }
  CandidateAnswer ChooseCandidate(const LineInQuestion&, const std::vector<AddressEntry>&, int,
                                  std::u16string_view) override {
    return {std::nullopt, CandidateRule::Ask};
  }
  bool IsPostalCode(const LineInQuestion&) override { return false; }
  void Tell(const LineInQuestion&, std::u16string_view) override {}
};

// Which column holds the addresses, asked once with the first lines' cells.
std::optional<int> AskAddressColumn(QWidget* parent, const std::vector<int>& columns,
                                    const std::vector<std::vector<std::u16string>>& preview) {
  QStringList items;
  for (const int c : columns) {
    QString item = QString::number(c + 1) + QStringLiteral("列目：");
    for (std::size_t r = 0; r < preview.size() && r < 3; ++r) {
      if (r) item += QStringLiteral(" / ");
      if (static_cast<std::size_t>(c) < preview[r].size()) item += ToQString(preview[r][static_cast<std::size_t>(c)]);
    }
    items << item;
  }
  bool ok = false;
  const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Kirimo"),
                                               QStringLiteral("住所が入っている列を選んでください"), items, 0, false, &ok);
  if (!ok) return std::nullopt;
  const auto at = items.indexOf(chosen);
  if (at < 0) return std::nullopt;
  return columns[static_cast<std::size_t>(at)];
}

}  // namespace

// The run's questions, answered by the dialog: the decision with its own buttons (later, from
// the event loop), the rest with modal boxes over it, each showing the line it is about.
class ConversionDialog::Questions : public ConversionQuestions {
 public:
  Questions(ConversionDialog& box, UserPort& port) : box_(box), port_(port) {}

  std::optional<Decision> Confirm(const LineInQuestion&) override { return std::nullopt; }

  CandidateAnswer ChooseCandidate(const LineInQuestion& at, const std::vector<AddressEntry>& candidates,
                                  int visitedCount, std::u16string_view normalizedText) override {
    // The list shows the line control's text: it must be this line.
    box_.Paint(at.line, at.range, at.number);
    box_.KeepLineVisible();
    return kirimo::ChooseCandidate(box_, port_, candidates, visitedCount, normalizedText);
  }

  bool IsPostalCode(const LineInQuestion& at) override {
    box_.Paint(at.line, at.range, at.number);
    box_.KeepLineVisible();
    return port_.Message(kIsThisAPostalCode, MsgButtons::YesNo, 0) == MsgAnswer::Yes;
  }

  ExistingAnswer ExistingCode(const LineInQuestion& at, std::u16string_view written, std::u16string_view found,
                              std::u16string_view address) override {
    box_.Paint(at.line, at.range, at.number);
    box_.KeepLineVisible();
    return AskAboutExistingCode(&box_, written, found, address);
  }

  void Tell(const LineInQuestion& at, std::u16string_view message) override {
    box_.Paint(at.line, at.range, at.number);
    box_.KeepLineVisible();
    port_.Message(message);
  }

  UserPort& Port() { return port_; }

 private:
  ConversionDialog& box_;
  UserPort& port_;
};

ConversionDialog::ConversionDialog(const Settings& settings, std::u16string source, const AddressIndex& index, UserPort& port,
                       QWidget* mainWindow, QRect& candidateBounds, std::int64_t firstLineNumber)
    : ConversionDialog(settings, std::make_shared<const std::u16string>(std::move(source)), 0, std::u16string::npos,
                       index, port, mainWindow, candidateBounds, firstLineNumber) {}

ConversionDialog::ConversionDialog(const Settings& settings, std::shared_ptr<const std::u16string> source,
                                   std::size_t from, std::size_t to, const AddressIndex& index, UserPort& port,
                                   QWidget* mainWindow, QRect& candidateBounds, std::int64_t firstLineNumber)
    // No control box, out of the task bar.
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      mainWindow_(mainWindow),
      candidateBounds_(candidateBounds),
      questions_(std::make_unique<Questions>(*this, port)),
      run_(std::make_unique<TextConversion>(std::move(source), from, to, settings_, index, *questions_, cancel_)) {
  run_->StartAtLine(firstLineNumber);
  setObjectName(QStringLiteral("ConvertBox"));
  setWindowTitle(QStringLiteral("変換中"));

  lineView_ = new RichTextBox(this);
  lineView_->setObjectName(QStringLiteral("lineView"));
  RichTextEditor* view = lineView_->Editor();
  view->setFont(GothicFont(9));
  view->setReadOnly(true);
  // One line, scrolled sideways to the text being looked at; no scroll bar to cover it.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lineView_->setFixedHeight(view->fontMetrics().lineSpacing() + 2 * view->frameWidth() + 6);
  lineView_->setMinimumWidth(CharacterWidth(view, 80));  // a line of a list as people keep them
  lineView_->setFocusPolicy(Qt::NoFocus);
  view->setFocusPolicy(Qt::NoFocus);

  auto makeLabel = [this](const QString& text, const char* name, double points) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(GothicFont(points));
    return l;
  };
  codeCaption_ = makeLabel(QStringLiteral("＜挿入する郵便番号＞"), "codeCaption", 10.5);
  codeLabel_ = makeLabel(QString(), "codeLabel", 12);
  codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetColour(codeLabel_, QColor(0xFF, 0x00, 0xFF));  // as the inserted code is coloured
  entryCaption_ = makeLabel(QStringLiteral("＜辞書の住所＞"), "entryCaption", 10.5);
  entryLabel_ = makeLabel(QString(), "entryLabel", 10.5);
  entryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lineCaption_ = makeLabel(QStringLiteral("＜変換行＞"), "lineCaption", 12);
  lineNumberLabel_ = makeLabel(QStringLiteral("999999"), "lineNumberLabel", 14.25);
  lineNumberLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lineNumberLabel_->setMinimumWidth(lineNumberLabel_->sizeHint().width());

  auto makeButton = [this](const QString& caption, const char* name) {
    QPushButton* b = NamedButton(this, caption, name, GothicFont(12));
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
  };
  convertButton_ = makeButton(QStringLiteral("変換する"), "convertButton");
  convertButton_->setDefault(true);
  skipButton_ = makeButton(QStringLiteral("変換しない"), "skipButton");
  abortButton_ = makeButton(QStringLiteral("中断"), "abortButton");
  connect(convertButton_, &QPushButton::clicked, this, &ConversionDialog::ConvertClicked);
  connect(skipButton_, &QPushButton::clicked, this, &ConversionDialog::SkipClicked);
  connect(abortButton_, &QPushButton::clicked, this, &ConversionDialog::AbortClicked);

  // The line on top; under it what 変換する inserts and from which entry; then the line number
  // and the buttons, 中断 at the right edge.
  auto* grid = new QGridLayout(this);
  const int gap = ControlSpacing(this);
  grid->setContentsMargins(gap, gap, gap, gap);
  grid->setHorizontalSpacing(gap);
  grid->setVerticalSpacing(gap / 2);
  grid->addWidget(lineView_, 0, 0, 1, 5);
  grid->addWidget(codeCaption_, 1, 0);
  grid->addWidget(codeLabel_, 1, 1, 1, 4);
  grid->addWidget(entryCaption_, 2, 0, Qt::AlignTop);
  grid->addWidget(entryLabel_, 2, 1, 1, 4);
  auto* lineNumber = new QVBoxLayout;
  lineNumber->setSpacing(0);
  lineNumber->addWidget(lineCaption_);
  lineNumber->addWidget(lineNumberLabel_);
  grid->addLayout(lineNumber, 3, 0);
  grid->addWidget(convertButton_, 3, 1);
  grid->addWidget(skipButton_, 3, 2);
  grid->addWidget(abortButton_, 3, 4);
  grid->setColumnStretch(3, 1);

  setTabOrder(convertButton_, skipButton_);
  setTabOrder(skipButton_, abortButton_);

  const bool confirm = settings_.confirmEach;
  convertButton_->setEnabled(confirm);
  skipButton_->setEnabled(confirm);

  stepTimer_ = new QTimer(this);
  stepTimer_->setSingleShot(true);
  stepTimer_->setInterval(0);
  connect(stepTimer_, &QTimer::timeout, this, &ConversionDialog::Step);

  // The width and height the rows need.
  resize(minimumSizeHint());
  // In the middle of the screen moved up by half its height, so that the document's middle
  // stays in view below it.
  PlaceWhenShown(this, [this](const QRect& outer) {
    return CentredIn(AvailableArea(this), outer).translated(0, -outer.height() / 2);
  });
}

ConversionDialog::~ConversionDialog() = default;

void ConversionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!running_ && !finished_) {
    running_ = true;
    stepTimer_->start();
  }
}

void ConversionDialog::Step() {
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

void ConversionDialog::AfterStep() {
  switch (run_->CurrentState()) {
    case TextConversion::State::Done:
      result_ = run_->TakeResult();
      running_ = false;
      finished_ = true;
      QDialog::done(QDialog::Accepted);
      return;
    case TextConversion::State::AwaitingDecision:
      convertButton_->setEnabled(true);
      skipButton_->setEnabled(true);
      convertButton_->setFocus();
      ShowMatch(run_->MatchOffice().empty() ? run_->MatchCode() : run_->MatchCode() + u"（" + run_->MatchOffice() + u"）",
                &run_->MatchEntry());
      Paint(run_->Line(), run_->Marked(), run_->LineNumber());
      KeepLineVisible();
      return;
    case TextConversion::State::Running:
      Paint(run_->Line(), run_->Marked(), run_->LineNumber());
      stepTimer_->start();
      return;
  }
}

void ConversionDialog::Answer(Decision decision) {
  if (run_->CurrentState() != TextConversion::State::AwaitingDecision || pending_) return;
  convertButton_->setEnabled(false);
  skipButton_->setEnabled(false);
  ShowMatch(u"", nullptr);
  pending_ = decision;
  stepTimer_->start();
}

void ConversionDialog::ConvertClicked() { Answer(Decision::Convert); }

void ConversionDialog::SkipClicked() { Answer(Decision::Skip); }

void ConversionDialog::AbortClicked() {
  const QPointer<ConversionDialog> alive(this);
  asking_ = true;
  const MsgAnswer answer = questions_->Port().Message(u"変換処理を中断しますか", MsgButtons::OkCancel, 1,
                                                      MsgIcon::None, u"Kirimo");
  if (!alive) return;
  asking_ = false;
  if (answer == MsgAnswer::Ok && !finished_) {
    abortButton_->setEnabled(false);
    cancel_.Cancel();
    // A waiting decision ends the run at once; the decision itself no longer counts.
    if (run_->CurrentState() == TextConversion::State::AwaitingDecision && !pending_) pending_ = Decision::Skip;
  }
  if (!finished_ && running_ && (pending_ || run_->CurrentState() == TextConversion::State::Running)) {
    stepTimer_->start();
  }
}

void ConversionDialog::ShowMatch(const std::u16string& code, const AddressEntry* entry) {
  codeLabel_->setText(ToQString(code));
  entryLabel_->setText(entry ? EntryText(*entry) : QString());
}

void ConversionDialog::Paint(const RichTextModel& line, TextRange marked, std::int64_t lineNumber) {
  // Painted by the event loop between two steps, once for all the changes of a step.
  lineNumberLabel_->setText(QString::number(lineNumber));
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
  RichTextBox& view = *lineView_;
  view.SetText(u"");
  view.Replace({0, 0}, fragment);
  view.SetSelection(marked);
  emit LineShown(lineNumber);
}

void ConversionDialog::KeepLineVisible() {
  if (!locateLine_ || !isVisible()) return;
  const QRect line = locateLine_(run_->LineStart());
  const QRect box = frameGeometry();
  if (line.isEmpty() || !box.intersects(line)) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1 << 20, 1 << 20));
  const int gap = ControlSpacing(this);
  // Below the line where the dialog fits there, else above it.
  int top = line.bottom() + 1 + gap;
  if (top + box.height() > area.bottom() + 1) top = line.top() - gap - box.height();
  top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - box.height()));
  move(x(), y() + top - box.top());
}

int ConversionDialog::CandidateAbortTop() const { return abortButton_->geometry().top(); }

std::u16string ConversionDialog::CandidateLineText() const { return lineView_->Text(); }

void ConversionDialog::reject() {
  if (skipButton_->isEnabled()) SkipClicked();
}

void ConversionDialog::closeEvent(QCloseEvent* event) {
  // Only the run closes the dialog.
  if (finished_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

namespace {

// The document's number of the line in which `position` stands: line ends (CR LF, CR or LF)
// before it, plus one.
std::int64_t LineNumberAt(std::u16string_view text, std::int64_t position) {
  std::int64_t number = 1;
  const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(text.size())));
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) ++number;
  }
  return number;
}

}  // namespace

WindowConversionOutcome ConvertInWindow(const Settings& settings, const AddressIndex& index, RichText& document,
                                        const WindowConversion& what, UserPort& port, QWidget* mainWindow,
                                        QRect& candidateBounds) {
  WindowConversionOutcome outcome;
  // The code in its own column: where the columns are, asked once when it cannot be told.
  std::optional<ListLayout> layout;
  auto* shown = dynamic_cast<RichTextBox*>(&document);
  // The converted lines in view, the caret behind them (shown from the line before, so that the
  // last converted line is in sight).
  const auto showConverted = [shown](TextRange put) {
    if (!shown) return;
    shown->SetSelStart(std::max<std::int64_t>(put.to - 1, 0));
    shown->Refresh();
    shown->SetSelStart(put.to);
  };
  // The part converted, read where the caller keeps the document's text, else copied once.
  std::shared_ptr<const std::u16string> text = what.documentText;
  std::size_t from = 0;
  std::size_t to = 0;
  if (text && static_cast<std::int64_t>(text->size()) == document.TextLength()) {
    // The range as the document clips it: within the text, each end off the LF of a break.
    const auto snap = [&text](std::int64_t at) {
      const auto size = static_cast<std::int64_t>(text->size());
      at = std::clamp<std::int64_t>(at, 0, size);
      const auto i = static_cast<std::size_t>(at);
      if (at > 0 && at < size && (*text)[i] == u'\n' && (*text)[i - 1] == u'\r') --at;
      return static_cast<std::size_t>(at);
    };
    from = snap(what.from);
    to = snap(std::max(what.to, static_cast<std::int64_t>(from)));
  } else {
    text = std::make_shared<const std::u16string>(document.TextIn({what.from, what.to}));
    to = text->size();
  }
  const std::u16string_view part = std::u16string_view(*text).substr(from, to - from);
  if (settings.codeInColumn) {
    const ListRecords first = FirstRecords(part, 200);
    LayoutFinding found = FindListLayout(first, index, settings, {}, {});
    if (found.issue == LayoutIssue::Unclear) {
      const std::optional<int> chosen = AskAddressColumn(mainWindow, found.contenders, PreviewCells(first, 3));
      if (!chosen) return outcome;
      ColumnName address;
      address.number = *chosen + 1;
      found = FindListLayout(first, index, settings, {}, address);
    }
    if (found.issue == LayoutIssue::None) {
      layout = found.layout;
    } else if (found.issue != LayoutIssue::NotAList) {
      port.Message(found.message);
      return outcome;
    }
  }
  DocumentConversion conversion(settings, what.documentPath, what.logEncoding, port, what.logTime);
  if (layout) {
    outcome.logPath = conversion.Log().path;
    outcome.logFailed = conversion.Log().failed;
    port.SetBusy(true);
    // Nobody is asked: the records are converted on every processor.
    ConversionResult result =
        ConvertColumnsInBlocks(part, settings, index, *layout,
                               [] { return std::make_unique<ColumnQuestions>(); });
    port.SetBusy(false);
    outcome.completed = result.completed;
    outcome.lines = result.lines;
    outcome.converted = result.converted;
    outcome.counts = result.counts;
    conversion.Finish(document, what.from, what.to, std::move(result), showConverted);
    return outcome;
  }
  outcome.logPath = conversion.Log().path;
  outcome.logFailed = conversion.Log().failed;

  // Only the text before the part (and the character after it, the LF of a CR LF) is counted.
  const std::int64_t firstLine =
      what.documentText && text == what.documentText ? LineNumberAt(*text, what.from)
                                                      : LineNumberAt(document.TextIn({0, what.from + 1}), what.from);
  ConversionDialog box(settings, std::move(text), from, to, index, port, mainWindow, candidateBounds, firstLine);
  if (shown) {
    // The part taken, the document shows where it begins rather than all of it selected.
    shown->SetSelStart(what.from);
    // The caret to the line's start scrolls it into view; its row across the control is the line.
    box.SetLineLocator([shown, from = what.from](std::size_t offset) {
      shown->SetSelStart(from + static_cast<std::int64_t>(offset));
      shown->Refresh();
      const RichTextEditor* editor = shown->Editor();
      const QWidget* viewport = editor->viewport();
      const QRect caret = editor->CaretRect();
      if (!shown->isVisible() || !viewport->rect().intersects(caret)) return QRect();
      return QRect(viewport->mapToGlobal(QPoint(0, caret.top())), QSize(viewport->width(), caret.height()));
    });
  }
  box.exec();
  ConversionResult result = box.TakeResult();
  outcome.completed = result.completed;
  outcome.lines = result.lines;
  outcome.converted = result.converted;
  outcome.counts = result.counts;
  conversion.Finish(document, what.from, what.to, std::move(result), showConverted);
  return outcome;
}

}  // namespace kirimo
