#pragma once
// A user port for window tests: records every message box and answers from a script.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/user_port.h"

namespace kirimo::test {

struct AskedMessage {
  std::u16string text;
  MsgButtons buttons;
  int defaultButton;
  MsgIcon icon;
  std::u16string title;
};

class ScriptedPort : public UserPort {
 public:
  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int defaultButton, MsgIcon icon,
                    std::u16string_view title) override {
    asked.push_back({std::u16string(text), buttons, defaultButton, icon, std::u16string(title)});
    if (!answers.empty()) {
      const MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    // Unscripted questions take the first button.
    switch (buttons) {
      case MsgButtons::YesNo:
      case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
      default: return MsgAnswer::Ok;
    }
  }
  void PlayWave(std::u16string_view fileName) override { played.emplace_back(fileName); }
  std::optional<std::u16string> LocateDictionary(std::u16string_view currentDir) override {
    locateAskedWith.emplace_back(currentDir);
    return locateAnswer;
  }

  // The index of the first message with this text, or -1.
  int IndexOf(std::u16string_view text) const {
    for (std::size_t i = 0; i < asked.size(); ++i)
      if (asked[i].text == text) return static_cast<int>(i);
    return -1;
  }

  std::vector<AskedMessage> asked;
  std::deque<MsgAnswer> answers;
  std::vector<std::u16string> played;
  std::vector<std::u16string> locateAskedWith;
  std::optional<std::u16string> locateAnswer;
};

}  // namespace kirimo::test
