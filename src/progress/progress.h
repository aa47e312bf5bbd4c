// What long work (the query over a file, the random point file) needs from whoever started it:
// whether it is to stop, and where to tell how far it has got. The front ends implement it; the
// core only polls and reports.
#pragma once

#include <cstdint>

namespace pointtool {

class Progress {
 public:
  virtual ~Progress() = default;

  // True once the work is to be abandoned (the user cancelled it, or the program is being ended
  // by a signal). Polled between blocks of work, from any of the work's threads: it must be
  // cheap and safe to call concurrently. Once true it stays true.
  virtual bool Cancelled() const = 0;

  // The work is `total` units (bytes of a file, records of a file to write); called once, before
  // any Advance, by work that knows its size. Does nothing unless overridden.
  virtual void Begin(std::uint64_t /*total*/) const {}

  // `units` more units are done. Called once per block of work (never per line), from any of
  // the work's threads and concurrently: implementations keep their counts in atomics. The
  // units of all calls add up to at most the total. Does nothing unless overridden.
  virtual void Advance(std::uint64_t /*units*/) const {}
};

// Never cancelled; reports go nowhere.
const Progress& NoProgress();

}  // namespace pointtool
