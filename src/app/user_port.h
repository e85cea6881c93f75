#pragma once
// The seams through which engine code talks to the user, one small interface per kind of
// exchange: messages, progress and the busy pointer, sound cues, and the question where the
// dictionary is. A routine takes only the ones it uses. The windows implement all of them in
// one object (QtUserPort, a UserPort), tests with the fakes of tests/support, the command-line
// front end with fixed answers. Subsystems that need more (the conversion's questions, the
// candidate list) have interfaces of their own.
//
// The interfaces are virtual bases, so that one object can gather several implementations
// (UserPort and its fakes are put together that way).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kirimo {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };
enum class MsgIcon { None, Exclamation };

class MessagePort {
 public:
  virtual ~MessagePort() = default;

  // A modal message box. defaultButton is the 0-based index of the default button among
  // `buttons` (YesNo with defaultButton 1 makes No the default).
  virtual MsgAnswer Message(std::u16string_view text, MsgButtons buttons = MsgButtons::Ok,
                            int defaultButton = 0, MsgIcon icon = MsgIcon::None,
                            std::u16string_view title = u"Kirimo") = 0;
};

// What long work reports as it goes: the text its progress window shows. The work may call it
// on the thread it runs on. A report may throw to stop the work (the user pressed 中止); the
// work puts back what it had begun and lets that pass.
class ProgressReport {
 public:
  virtual ~ProgressReport() = default;
  virtual void SetProgressText(std::u16string_view text) = 0;
};

class ProgressPort : public virtual ProgressReport {
 public:
  // Hourglass pointer on/off for long work.
  virtual void SetBusy(bool busy) = 0;

  // Runs `work` with the index-building progress window up, showing what the work reports, and
  // returns once the work has ended: true when it ran to its end, false when the user stopped
  // it (a report then threw, and the work let that pass). Anything else `work` throws comes out
  // here. The window program runs the work on a thread of its own so that the window stays
  // drawn; the work touches only what it is handed while it runs.
  virtual bool RunWithProgress(const std::function<void(ProgressReport&)>& work) = 0;
};

// Progress that nobody watches: work done without a window (the command-line tool, a build
// that reports its progress some other way). The work runs where it is called.
class UnwatchedProgress : public virtual ProgressPort {
 public:
  void SetBusy(bool) override {}
  void SetProgressText(std::u16string_view) override {}
  bool RunWithProgress(const std::function<void(ProgressReport&)>& work) override {
    work(*this);
    return true;
  }
};

class SoundPort {
 public:
  virtual ~SoundPort() = default;

  // Plays a cue file of the application directory (a beep where there is no sound device).
  // Engine code calls this only through PlaySoundCue, which first checks that sound is on.
  virtual void PlayWave(std::u16string_view fileName) = 0;
};

class DictionaryLocator {
 public:
  virtual ~DictionaryLocator() = default;

  // The dictionary location dialog: returns the accepted directory (ending in the directory
  // separator and holding YUBINDIC.DAT), or nothing when the user gave up.
  virtual std::optional<std::u16string> LocateDictionary(std::u16string_view currentDir) = 0;
};

// Everything the window program offers, handed out piece by piece by the main window.
class UserPort : public virtual MessagePort,
                 public virtual ProgressPort,
                 public virtual SoundPort,
                 public virtual DictionaryLocator {};

}  // namespace kirimo
