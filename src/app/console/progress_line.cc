#include "app/console/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "randpoints/readable_size.h"

namespace pointtool {
namespace {

std::string Amount(ProgressLine::Units units, double value) {
  if (units == ProgressLine::Units::Bytes) {
    return ReadableSize(static_cast<std::uint64_t>(value), Rounding::Down);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0f 个", std::floor(value));
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::string what, Units units, const Progress& outer,
                           Timing timing)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      what_(std::move(what)),
      units_(units),
      timing_(timing),
      meter_(outer),
      next_draw_((Clock::now() + timing.delay).time_since_epoch().count()) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Finish() {
  const std::lock_guard lock(drawing_);
  if (drawn_ && !finished_) Put("\r\x1b[K");
  finished_ = true;
}

void ProgressLine::Advance(std::uint64_t units) const {
  meter_.Advance(units);
  if (!terminal_) return;
  Clock::rep due = next_draw_.load(std::memory_order_relaxed);
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now < due) return;
  const Clock::rep next =
      now + std::chrono::duration_cast<Clock::duration>(timing_.interval).count();
  // One thread takes the turn; the others go back to work.
  if (!next_draw_.compare_exchange_strong(due, next, std::memory_order_relaxed)) return;
  Draw();
}

void ProgressLine::Draw() const {
  const std::lock_guard lock(drawing_);
  if (finished_) return;
  // "\x1b[K" clears what a longer earlier line left to the right.
  Put("\r" + LineText(what_, units_, meter_.Read()) + "\x1b[K");
  drawn_ = true;
}

std::string ProgressLine::LineText(const std::string& what, Units units,
                                   const ProgressMeter::Reading& reading) {
  std::string text = what;
  char part[64];
  if (reading.total > 0) {
    std::snprintf(part, sizeof part, "  %3d%%",
                  static_cast<int>(std::floor(reading.Fraction() * 100)));
    text += part;
  } else {
    text += "  " + Amount(units, static_cast<double>(reading.done));
  }
  text += "  " + Amount(units, reading.Rate()) + "/秒";
  if (const std::optional<double> left = reading.SecondsLeft()) {
    text += "  剩余 " + ClockText(*left);
  }
  return text;
}

void ProgressLine::Put(const std::string& text) const {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a display that cannot be written is no reason to stop the work
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace pointtool
