// The lines of a batch written in their order on a thread of their own, so that one round of
// them is written while the next is made.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "nearest_batch/nearest_batch.h"
#include "platform/error.h"

namespace pointtool {

class RoundWriter {
 public:
  // Writes through `write`, which must outlive it.
  explicit RoundWriter(const BatchSink& write) : write_(write) {}
  ~RoundWriter() { (void)Finish(); }  // waits for the round being written
  RoundWriter(const RoundWriter&) = delete;
  RoundWriter& operator=(const RoundWriter&) = delete;

  // Waits until the round before is written, then starts writing the texts of `round` in order
  // (the empty ones left out); they must stay as they are until the next Write or Finish. When
  // a round before failed, returns its failure as kCannotWrite, and writes nothing more.
  Error Write(const std::vector<std::string>& round);
  // Waits until every round is written; returns the first failure as kCannotWrite.
  Error Finish();

 private:
  void WriteNow(const std::vector<std::string>& round);

  const BatchSink& write_;
  std::thread thread_;
  Error failure_;  // set by the writing thread, read once it has been joined
};

}  // namespace pointtool
