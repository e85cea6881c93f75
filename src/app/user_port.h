#pragma once
// The one seam through which engine code asks the user something or shows its progress.
// The windows implement it with real dialogs, tests with scripted answers, the command-line
// front end with fixed answers. Subsystems that need more (the conversion dialog, the candidate
// list) derive their own small interface from it.

#include <optional>
#include <string>
#include <string_view>

namespace kirimo {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };
enum class MsgIcon { None, Exclamation };

class UserPort {
 public:
  virtual ~UserPort() = default;

  // A modal message box. defaultButton is the 0-based index of the default button among
  // `buttons` (YesNo with defaultButton 1 makes No the default).
  virtual MsgAnswer Message(std::u16string_view text, MsgButtons buttons = MsgButtons::Ok,
                            int defaultButton = 0, MsgIcon icon = MsgIcon::None,
                            std::u16string_view title = u"Kirimo") = 0;

  // Plays a cue file of the application directory (PlayWave of AppDir + fileName: a beep
  // where there is no wave device). Engine code calls this only through PlaySoundCue, which
  // first checks that SoundEnabled is set.
  virtual void PlayWave(std::u16string_view fileName) = 0;

  // Hourglass pointer on/off for long work.
  virtual void SetBusy(bool busy) { (void)busy; }

  // The dictionary location dialog: returns the accepted directory (ending in the directory
  // separator and holding YUBINDIC.DAT), or nothing when the user gave up.
  virtual std::optional<std::u16string> LocateDictionary(std::u16string_view currentDir) {
    (void)currentDir;
    return std::nullopt;
  }

  // The index-building progress window: shown, its label changed, closed.
  virtual void ShowProgress() {}
  virtual void SetProgressText(std::u16string_view text) { (void)text; }
  virtual void CloseProgress() {}
};

}  // namespace kirimo
