#pragma once
// A UserPort that answers OK to everything and records what it was asked to show or play.

#include <string>
#include <vector>

#include "app/user_port.h"

namespace kirimo::testing {

class RecordingPort : public UserPort {
 public:
  struct Shown {
    std::u16string text;
    MsgButtons buttons;
    MsgIcon icon;
    std::u16string title;
  };
  std::vector<Shown> messages;
  std::vector<std::u16string> cues;
  // Order of everything that happened: "cue:NAME" or "message".
  std::vector<std::u16string> events;

  MsgAnswer Message(std::u16string_view text, MsgButtons buttons, int, MsgIcon icon,
                    std::u16string_view title) override {
    messages.push_back({std::u16string(text), buttons, icon, std::u16string(title)});
    events.push_back(u"message");
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view fileName) override {
    cues.emplace_back(fileName);
    events.push_back(u"cue:" + std::u16string(fileName));
  }
};

}  // namespace kirimo::testing
