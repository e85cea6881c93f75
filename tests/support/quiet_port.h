#pragma once
// A UserPort for tests that show nothing: it answers OK to every message, keeps the texts it
// was shown, and lets the lookup's candidate list end without a choice.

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

// Keeps what the candidate list would offer and which item it would select first.
class ChoicePort : public QuietPort {
 public:
  std::optional<int> ChooseCandidate(const std::vector<AddressEntry>& candidates, int selected,
                                     std::u16string_view) override {
    offered = candidates;
    preselected = selected;
    return std::nullopt;
  }
  std::vector<AddressEntry> offered;
  int preselected = -1;
};

}  // namespace kirimo::testing
