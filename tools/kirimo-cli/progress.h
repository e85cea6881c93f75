#pragma once
// A one-line progress bar on standard error, for runs long enough to make a user wonder.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace kirimo {

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws nothing unless `enabled` (standard error is a terminal), and nothing in the first
  // `quiet` of the run: short runs stay silent.
  ProgressBar(std::ostream& err, bool enabled, std::int64_t total, std::string unit,
              Clock::duration quiet = std::chrono::seconds(1));
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` of the total are finished. Redraws at most ten times a second.
  void Update(std::int64_t done, Clock::time_point now = Clock::now());
  // Clears the bar's line, so that what follows starts on a clean line.
  void Finish();

  bool Drawn() const { return drawn_; }
  // The bar as it is drawn for `done` of `total` (without the carriage return).
  static std::string Render(std::int64_t done, std::int64_t total, const std::string& unit);

 private:
  std::ostream& err_;
  bool enabled_;
  std::int64_t total_;
  std::string unit_;
  Clock::time_point start_;
  Clock::duration quiet_;
  Clock::time_point lastDraw_{};
  bool drawn_ = false;
  std::size_t width_ = 0;
};

}  // namespace kirimo
