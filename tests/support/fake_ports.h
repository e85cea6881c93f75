#pragma once
// The user, played by the tests: one fake for each of the small interfaces of app/user_port.h,
// and FakeUserPort, all of them in one object, for the windows and for routines that take
// several. Each fake records what it was asked and answers from a script.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/user_port.h"

namespace kirimo::testing {

struct AskedMessage {
  std::u16string text;
  MsgButtons buttons;
  int defaultButton;
  MsgIcon icon;
  std::u16string title;
};

// The button a user who reads no further takes: OK, or Yes to a question.
inline MsgAnswer FirstButton(const AskedMessage& asked) {
  return asked.buttons == MsgButtons::YesNo || asked.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes
                                                                                           : MsgAnswer::Ok;
}

// The button that declines: Cancel, No to a yes-or-no question, OK where there is no other.
inline MsgAnswer Decline(const AskedMessage& asked) {
  switch (asked.buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

// Answers from `answers` in order; once they run out, from `answerBy` (FirstButton unless set).
class FakeMessages : public virtual MessagePort {
 public:
  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int defaultButton, MsgIcon icon,
                    std::u16string_view title) override {
    asked.push_back({std::u16string(text), buttons, defaultButton, icon, std::u16string(title)});
    messages.emplace_back(text);
    if (onMessage) onMessage(asked.back());
    if (!answers.empty()) {
      const MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return answerBy ? answerBy(asked.back()) : FirstButton(asked.back());
  }

  // The index of the first message with this text, or -1.
  int IndexOf(std::u16string_view text) const {
    for (std::size_t i = 0; i < asked.size(); ++i)
      if (asked[i].text == text) return static_cast<int>(i);
    return -1;
  }

  std::deque<MsgAnswer> answers;
  std::function<MsgAnswer(const AskedMessage&)> answerBy;
  std::function<void(const AskedMessage&)> onMessage;  // called as each message comes up

  std::vector<AskedMessage> asked;
  std::vector<std::u16string> messages;  // the texts of `asked`
};

class FakeProgress : public virtual ProgressPort {
 public:
  void SetBusy(bool b) override { busy.push_back(b); }
  void SetProgressText(std::u16string_view text) override {
    progress.emplace_back(text);
    // The user pressing 中止 as this report comes in.
    if (stopAtReport > 0 && progress.size() == static_cast<std::size_t>(stopAtReport)) throw Stopped{};
  }
  bool RunWithProgress(const std::function<void(ProgressReport&)>& work) override {
    progressShown = true;
    try {
      work(*this);
    } catch (const Stopped&) {
      progressClosed = true;
      return false;
    }
    progressClosed = true;
    return true;
  }

  std::vector<bool> busy;  // each change of the busy pointer
  std::vector<std::u16string> progress;
  bool progressShown = false, progressClosed = false;
  int stopAtReport = 0;  // 1 and up: the report, counted from the first, that the user stops

 private:
  struct Stopped {};
};

class FakeSounds : public virtual SoundPort {
 public:
  void PlayWave(std::u16string_view fileName) override { played.emplace_back(fileName); }
  std::vector<std::u16string> played;
};

class FakeLocator : public virtual DictionaryLocator {
 public:
  std::optional<std::u16string> LocateDictionary(std::u16string_view currentDir) override {
    locateAskedWith.emplace_back(currentDir);
    return locateAnswer;
  }
  std::optional<std::u16string> locateAnswer;  // nothing: the user gives up
  std::vector<std::u16string> locateAskedWith;
};

class FakeUserPort : public UserPort, public FakeMessages, public FakeProgress, public FakeSounds, public FakeLocator {};

}  // namespace kirimo::testing
