/*
 * Draws a one-line bar on the error stream. The constructor fixes the total (at least 1) and the
 * start time. Update rewrites the line from its start and pads it to the widest text drawn so far.
 * Finish blanks that width and resets the state, so a later Update draws afresh.
 */
#include "progress.h"

#include <algorithm>

namespace kirimo {

ProgressBar::ProgressBar(std::ostream& err, bool enabled, std::int64_t total, std::string unit,
                         Clock::duration quiet)
    : err_(err), enabled_(enabled), total_(std::max<std::int64_t>(total, 1)), unit_(std::move(unit)),
      start_(Clock::now()), quiet_(quiet) {}

std::string ProgressBar::Render(std::int64_t done, std::int64_t total, const std::string& unit) {
  constexpr int kCells = 30;
  // Clamping keeps the fill within 0..30 cells and the percentage within 0..100, and a total of 0
  // counts as 1; e.g. 5 of 20 gives 5*30/20 = 7 cells and 25%.
  total = std::max<std::int64_t>(total, 1);
  done = std::clamp<std::int64_t>(done, 0, total);
  const int filled = static_cast<int>(done * kCells / total);
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kCells - filled), ' ') + "] ";
  bar += std::to_string(done * 100 / total) + "%  " + std::to_string(done) + " / " + std::to_string(total) + " " + unit;
  return bar;
}

void ProgressBar::Update(std::int64_t done, Clock::time_point now) {
  if (!enabled_ || now - start_ < quiet_) return;
  // After the first draw, at most one redraw every 100 ms.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  const std::string text = Render(done, total_, unit_);
  // Pad over a longer previous text so no tail of it stays visible.
  std::string line = "\r" + text;
  if (text.size() < width_) line += std::string(width_ - text.size(), ' ');
  width_ = std::max(width_, text.size());
  err_ << line << std::flush;
  lastDraw_ = now;
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  drawn_ = false;
  width_ = 0;
}

}  // namespace kirimo
