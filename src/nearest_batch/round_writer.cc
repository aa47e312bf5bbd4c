/*
 * Has at most one thread writing at a time: Write joins the one before, through Finish, and only
 * then starts the next, so failure_ needs no lock.
 */
#include "nearest_batch/round_writer.h"

#include <system_error>

namespace pointtool {

Error RoundWriter::Write(const std::vector<std::string>& round) {
  // failure_ is never cleared, so one failed round stops all later ones here.
  if (Error error = Finish()) return error;
  try {
    thread_ = std::thread([this, &round] { WriteNow(round); });
  } catch (const std::system_error&) {  // no thread to be had: written here, at once
    WriteNow(round);
  }
  return {};
}

Error RoundWriter::Finish() {
  if (thread_.joinable()) thread_.join();
  return failure_;
}

void RoundWriter::WriteNow(const std::vector<std::string>& round) {
  for (const std::string& text : round) {
    if (text.empty()) continue;
    if (Error error = write_(text)) {
      failure_ = error.As(ErrorCode::kCannotWrite);
      return;
    }
  }
}

}  // namespace pointtool
