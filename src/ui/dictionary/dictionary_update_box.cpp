#include "ui/dictionary/dictionary_update_box.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "dictionary/dictionary_update.h"
#include "dictionary/source_file.h"
#include "text/text.h"
#include "ui/platform/background_job.h"
#include "ui/platform/platform.h"

namespace kirimo {

namespace {

// What the build is doing at a given point, in the order StageDictionary goes through it.
QString StepText(int percent) {
  if (percent < 10) return QStringLiteral("郵便番号データを読み込んでいます...");
  if (percent < 30) return QStringLiteral("住所を読み取っています...");
  if (percent < 55) return QStringLiteral("郵便番号辞書を書いています...");
  if (percent < 100) return QStringLiteral("インデックスを作っています...");
  return QStringLiteral("完了しました");
}

}  // namespace

DictionaryUpdateBox::DictionaryUpdateBox(const QString& sourcePath, const QString& dictionaryDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      sourcePath_(sourcePath),
      dictionaryDir_(dictionaryDir) {
  setObjectName(QStringLiteral("DictionaryUpdateBox"));
  setWindowTitle(QStringLiteral("郵便番号辞書の更新"));

  auto* source = new QLabel(QStringLiteral("元データ: ") + QFileInfo(sourcePath).fileName(), this);
  source->setObjectName(QStringLiteral("sourceLabel"));
  source->setToolTip(sourcePath);
  stepLabel_ = new QLabel(StepText(0), this);
  stepLabel_->setObjectName(QStringLiteral("stepLabel"));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setMinimumWidth(CharacterWidth(progressBar_, 48));
  cancelButton_ = new QPushButton(QStringLiteral("中止"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(source);
  layout->addWidget(stepLabel_);
  layout->addWidget(progressBar_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(cancelButton_, &QPushButton::clicked, this, &DictionaryUpdateBox::Cancel);
  adjustSize();  // the layout's size, so that the centring places the window as it will be
  if (parent) CenterOverMain(parent->window(), this);
}

DictionaryUpdateBox::~DictionaryUpdateBox() {
  if (job_.Running()) {
    // Destroyed while the build runs (the program ending): stop it and wait for it.
    job_.StopAndWait();
    if (result_.Ready()) DiscardStagedDictionary(result_);
  }
}

void DictionaryUpdateBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!started_) {
    started_ = true;
    Start();
  }
}

void DictionaryUpdateBox::Start() {
  const std::string path = ToPath(ToU16(sourcePath_)).string();  // the name's own bytes
  const std::u16string dir = ToU16(dictionaryDir_);
  const std::u16string shown = ToU16(sourcePath_);
  // The thread writes only result_ and progress_, and result_ is read only after it has ended.
  BackgroundJob::Steps steps;
  steps.work = [this, path, dir, shown] {
    // The file is read on a thread of its own that the build waits for only while nobody has
    // cancelled: a read that never returns (a hung network mount) still lets 中止 end the dialog.
    // That thread then finishes, or not, on its own, holding nothing but its own copy.
    struct Read {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
      SourceBytes input;
    };
    const auto read = std::make_shared<Read>();
    std::thread([read, path] {
      SourceBytes input = ReadSourceFile(path, /*regularOnly=*/true);
      const std::lock_guard<std::mutex> hold(read->mutex);
      read->input = std::move(input);
      read->finished = true;
      read->done.notify_all();
    }).detach();
    SourceBytes input;
    {
      std::unique_lock<std::mutex> hold(read->mutex);
      while (!read->finished) {
        if (progress_.cancelRequested.load()) {
          result_.cancelled = true;
          return;
        }
        read->done.wait_for(hold, std::chrono::milliseconds(50));
      }
      input = std::move(read->input);
    }
    if (!input.error.empty()) {
      result_.error = u"郵便番号データを読み込めません: " + shown + u"\r\n" + FromUtf8(input.error);
      return;
    }
    progress_.percent.store(10);
    const std::u16string name = input.entryName.empty() ? shown : shown + u":" + FromUtf8(input.entryName);
    result_ = StageDictionary(std::move(input.bytes), DataDateFromTime(input.modified), dir, name, progress_);
  };
  steps.stop = [this] { progress_.cancelRequested.store(true); };
  steps.showProgress = [this] {
    const int percent = progress_.percent.load();
    progressBar_->setValue(percent);
    if (!progress_.cancelRequested.load()) stepLabel_->setText(StepText(percent));
  };
  steps.finished = [this] { Finished(); };
  job_.Start(std::move(steps));
}

void DictionaryUpdateBox::Finished() {
  finished_ = true;
  if (job_.Failure()) {
    // The build did not return its result (out of memory): reported as a failed build.
    const StagedDictionary partial = result_;
    result_ = StagedDictionary{};
    try {
      std::rethrow_exception(job_.Failure());
    } catch (const std::bad_alloc&) {
      result_.error = u"メモリが足りないため郵便番号辞書を作成できませんでした";
    } catch (...) {
      result_.error = u"郵便番号辞書を作成できませんでした";
    }
    if (!partial.dir.empty()) DiscardStagedDictionary(partial);
  }
  // A cancel that came too late to stop the build still leaves the working dictionary alone.
  if (result_.Ready() && progress_.cancelRequested.load()) {
    DiscardStagedDictionary(result_);
    result_ = StagedDictionary{};
    result_.cancelled = true;
  }
  done(result_.Ready() ? QDialog::Accepted : QDialog::Rejected);
}

void DictionaryUpdateBox::Cancel() {
  if (finished_ || !started_) {
    result_.cancelled = true;
    QDialog::reject();
    return;
  }
  progress_.cancelRequested.store(true);
  cancelButton_->setEnabled(false);
  stepLabel_->setText(QStringLiteral("中止しています..."));
}

void DictionaryUpdateBox::reject() { Cancel(); }

void DictionaryUpdateBox::closeEvent(QCloseEvent* event) {
  if (finished_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  Cancel();
}

}  // namespace kirimo
