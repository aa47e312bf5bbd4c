// The command line's progress display: one line on a terminal, redrawn in place while long work
// runs, with how far it has got, its rate and the time left.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/stop_signals.h"
#include "progress/progress_meter.h"
#include "progress/progress_units.h"

namespace pointtool {

struct ProgressLineTiming {
  // Work that ends sooner draws nothing.
  std::chrono::milliseconds delay{500};
  // The least time between two drawings.
  std::chrono::milliseconds interval{200};
};

class ProgressLine final : public Progress {
 public:
  using Units = ProgressUnits;
  using Timing = ProgressLineTiming;

  // Draws on `fd` (standard error, say) when it is a terminal; on anything else it draws
  // nothing, ever. `what` leads the line ("正在读取 temp.txt"), `units` says what the work counts.
  // The work is cancelled once `outer` is (by default: once a stop signal has come). `outer`
  // must outlive the line.
  ProgressLine(int fd, std::string what, Units units,
               const Progress& outer = StopSignalProgress(), Timing timing = {});
  // Finish(), if not done yet.
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Cancelled() const override { return meter_.Cancelled(); }
  void Begin(std::uint64_t total) const override { meter_.Begin(total); }
  // Counts, and redraws the line once the delay and the interval have passed since the start
  // and the last drawing. Of threads reporting at once, one draws; the others do not wait.
  void Advance(std::uint64_t units) const override;

  // Clears the line, if one was drawn, leaving the cursor at the start of the empty line, and
  // draws no more. Call it before anything else is written to the terminal (the result, or a
  // message), so that it does not land behind the line.
  void Finish();

  // The line for `reading`, without the control characters that redraw it:
  //   what, the percentage, the amount done when the total is unknown, the rate, the time left.
  // On a terminal `columns` wide (0: of no known width) the line takes at most columns - 1 of
  // them, so that it never wraps: `what` loses its middle to "..." first (down to 12 columns),
  // then the time left and the rate are left out, and last `what` is cut to what room remains.
  // The drawn line is fitted to the terminal's width at every redraw, or to 80 columns where the
  // terminal does not tell it.
  static std::string LineText(const std::string& what, Units units,
                              const ProgressMeter::Reading& reading, std::size_t columns = 0);

 private:
  using Clock = ProgressMeter::Clock;
  void Draw() const;
  // Writes all of `text` to fd_, giving up on an error.
  void Put(const std::string& text) const;

  const int fd_;
  const bool terminal_;
  const std::string what_;
  const Units units_;
  const Timing timing_;
  ProgressMeter meter_;
  mutable std::atomic<Clock::rep> next_draw_;  // ticks of Clock since its epoch
  mutable std::mutex drawing_;
  mutable bool drawn_ = false;     // guarded by drawing_
  mutable bool finished_ = false;  // guarded by drawing_
};

// The columns that `text` (UTF-8) takes on a terminal: two for a wide character (CJK, say), none
// for a combining mark or a control character, one for any other and for a byte that is no
// part of valid UTF-8.
std::size_t DisplayColumns(std::string_view text);

}  // namespace pointtool
