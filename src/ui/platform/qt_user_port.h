#pragma once
// The user port of the window program: real message boxes, sound, the dictionary location
// dialog and the index progress window.

#include <QMessageBox>

#include <memory>

#include "app/program_paths.h"
#include "app/user_port.h"

class QSoundEffect;
class QWidget;

namespace kirimo {

class QtUserPort : public UserPort {
 public:
  // The cues are played from the resource directory of `paths`.
  explicit QtUserPort(const ProgramPaths& paths);
  ~QtUserPort() override;

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons = MsgButtons::Ok,
                    int defaultButton = 0, MsgIcon icon = MsgIcon::None,
                    std::u16string_view title = u"Kirimo") override;
  void PlayWave(std::u16string_view fileName) override;
  void SetBusy(bool busy) override;
  std::optional<std::u16string> LocateDictionary(std::u16string_view currentDir) override;
  // The work's reports go to its progress window; outside a run there is nothing to show.
  void SetProgressText(std::u16string_view) override {}
  // The IndexProgressDialog, the work on a thread of its own.
  bool RunWithProgress(const std::function<void(ProgressReport&)>& work) override;

  // The full PlayWave: false when the cue could not be started (a beep was given instead).
  bool PlayWaveFile(const QString& path);

 private:
  const ProgramPaths paths_;
  std::unique_ptr<QSoundEffect> effect_;
  int busyDepth_ = 0;
};

// Message box text: CR LF and the paragraph break CR CR LF as the line breaks Qt shows.
QString MessageBoxText(std::u16string_view text);

// The caption of a message box's standard button: ＯＫ, はい, いいえ, キャンセル.
QString MessageButtonCaption(QMessageBox::StandardButton button);

}  // namespace kirimo
