/*
 * Counts the units of long work while passing each report on to an outer Progress, and turns the
 * counts into a fraction, a rate and a time left. Advance adds to an atomic counter; Read copies
 * the counts and the elapsed time into a Reading, whose methods work on that copy.
 */
#include "progress/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pointtool {

double ProgressMeter::Reading::Fraction() const {
  if (total == 0) return 0;
  return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

double ProgressMeter::Reading::Rate() const {
  return seconds > 0 ? static_cast<double>(done) / seconds : 0;
}

std::optional<double> ProgressMeter::Reading::SecondsLeft() const {
  if (total == 0 || done == 0 || seconds <= 0) return std::nullopt;
  // Without this, the unsigned subtraction below would wrap once done passes total. For 300 of
  // 1200 units in 6 seconds the rate is 50, leaving 900 / 50 = 18 seconds.
  if (done >= total) return 0.0;
  return static_cast<double>(total - done) / Rate();
}

ProgressMeter::ProgressMeter(const Progress& outer) : outer_(outer), start_(Clock::now()) {}

bool ProgressMeter::Cancelled() const {
  return cancelled_.load(std::memory_order_relaxed) || outer_.Cancelled();
}

void ProgressMeter::Begin(std::uint64_t total) const {
  total_.store(total, std::memory_order_relaxed);
  outer_.Begin(total);
}

void ProgressMeter::Advance(std::uint64_t units) const {
  done_.fetch_add(units, std::memory_order_relaxed);
  outer_.Advance(units);
}

ProgressMeter::Reading ProgressMeter::Read() const {
  Reading reading;
  reading.total = total_.load(std::memory_order_relaxed);
  reading.done = done_.load(std::memory_order_relaxed);
  reading.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return reading;
}

std::string ClockText(double seconds) {
  // A NaN would pass through the clamp below and make the integer cast undefined.
  if (!std::isfinite(seconds)) return "--:--";
  // Beyond a hundred years an estimate says nothing; it also keeps the cast in range.
  const double capped = std::clamp(std::ceil(seconds), 0.0, 100.0 * 365 * 24 * 3600);
  // Rounded up before splitting, 59.2 seconds gives "1:00", not "0:60"; 3725 gives "1:02:05".
  const auto whole = static_cast<long long>(capped);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace pointtool
