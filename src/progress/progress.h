// What long work (the query over a file, the random point file) needs from whoever started it:
// whether it is to stop. The front ends implement it; the core only polls it.
#pragma once

namespace pointtool {

class Progress {
 public:
  virtual ~Progress() = default;

  // True once the work is to be abandoned (the user cancelled it, or the program is being ended
  // by a signal). Polled between blocks of work, from any of the work's threads: it must be
  // cheap and safe to call concurrently. Once true it stays true.
  virtual bool Cancelled() const = 0;
};

// Never cancelled.
const Progress& NoProgress();

}  // namespace pointtool
