#pragma once
// The dictionary update's progress window: builds a new dictionary from Japan Post's file on a
// thread of its own, shows how far it has come and lets the user stop it. It never touches the
// working dictionary; the caller puts a finished build in place.

#include <QDialog>

#include <memory>

#include "dictionary/dictionary_update.h"
#include "ui/platform/background_job.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kirimo {

class DictionaryUpdateBox : public QDialog {
  Q_OBJECT

 public:
  // `sourcePath`: ken_all.zip, utf_ken_all.zip or their CSV; the build is staged inside
  // `dictionaryDir`. The build starts when the window is first shown.
  DictionaryUpdateBox(const QString& sourcePath, const QString& dictionaryDir, QWidget* parent = nullptr);
  ~DictionaryUpdateBox() override;

  // Valid once exec() has returned: Accepted with a staged dictionary, Rejected otherwise.
  const StagedDictionary& Result() const { return result_; }

  // Asks the build to stop; the window closes once it has.
  void Cancel();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc and the close box stop the build rather than abandon it

 private:
  void Start();
  void Finished();

  QLabel* stepLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;  // 中止
  QString sourcePath_;
  QString dictionaryDir_;
  UpdateProgress progress_;
  StagedDictionary result_;
  bool started_ = false;
  bool finished_ = false;
  BackgroundJob job_;  // last: stopped and waited for before what it writes goes
};

}  // namespace kirimo
