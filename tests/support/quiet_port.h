#pragma once
// A UserPort for tests that show nothing: it answers OK to every message and keeps the texts it
// was shown.

#include <optional>
#include <string>
#include <vector>

#include "app/user_port.h"

namespace kirimo::testing {

class QuietPort : public UserPort {
 public:
  MsgAnswer Message(std::u16string_view text, MsgButtons, int, MsgIcon, std::u16string_view) override {
    messages.emplace_back(text);
    return MsgAnswer::Ok;
  }
  void PlayWave(std::u16string_view) override {}
  std::vector<std::u16string> messages;
};

}  // namespace kirimo::testing
