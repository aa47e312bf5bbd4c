/*
 * Passes file calls on to a base environment, but first lets rules make chosen ones fail, stop
 * short or be interrupted. Read and Write ask Limit how far they may go from their offset, while
 * Sync applies the rules itself and goes by file size. One mutex guards the rules and the hit
 * count, and it is released before the base call is made.
 */
#include "support/fault_env.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace pointtool::testing {

void FaultEnv::Add(const Rule& rule) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({rule, false});
}

int FaultEnv::hits() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return hits_;
}

Error FaultEnv::Open(int dir_fd, const std::string& path, int flags, mode_t mode, int& fd) {
  // O_TMPFILE shares bits with O_DIRECTORY, so the whole mask is compared; a plain nonzero test
  // would also refuse directory opens.
  if (refuse_unnamed_ != 0 && (flags & O_TMPFILE) == O_TMPFILE) {
    return ErrorFromErrno(refuse_unnamed_);
  }
  return base_.Open(dir_fd, path, flags, mode, fd);
}

// Returns an error or lowers count to the bytes that may pass. Each rule sees the count left by
// those added before it.
Error FaultEnv::Limit(Call call, std::uint64_t offset, std::size_t& count) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (State& state : rules_) {
    const Rule& rule = state.rule;
    if (rule.call != call || count == 0) continue;
    const std::uint64_t end = offset + count;
    switch (rule.fault) {
      case Fault::Interrupt:
        // Fires once per rule, so a retry at the same offset gets through.
        if (!state.fired && offset <= rule.at && rule.at < end) {
          state.fired = true;
          ++hits_;
          return ErrorFromErrno(EINTR);
        }
        break;
      case Fault::Short:
        if (offset < rule.at && rule.at < end) {
          count = static_cast<std::size_t>(rule.at - offset);
          ++hits_;
        }
        break;
      case Fault::Fail:
        // With rule.at 100, a call for 80 bytes at offset 60 is cut to 40, and the next, at 100,
        // gets the error; both count as hits.
        if (rule.at < end) {
          ++hits_;
          if (offset >= rule.at) return ErrorFromErrno(rule.error);
          count = static_cast<std::size_t>(rule.at - offset);
        }
        break;
      case Fault::Lost:
        break;
    }
  }
  return {};
}

Error FaultEnv::Read(int fd, char* out, std::size_t count, std::uint64_t offset,
                     std::size_t& got) {
  if (Error error = Limit(Call::Read, offset, count)) return error;
  return base_.Read(fd, out, count, offset, got);
}

Error FaultEnv::Write(int fd, const iovec* parts, int count, std::size_t& wrote) {
  std::uint64_t position = 0;
  // A pipe has no position, and so no byte k: its writes pass unchanged.
  if (base_.Position(fd, position)) return base_.Write(fd, parts, count, wrote);
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  std::size_t allowed = total;
  if (Error error = Limit(Call::Write, position, allowed)) return error;
  // The parts cut down to the bytes allowed.
  std::vector<iovec> cut;
  for (int i = 0; i < count && allowed > 0; ++i) {
    const std::size_t take = std::min(allowed, parts[i].iov_len);
    cut.push_back({parts[i].iov_base, take});
    allowed -= take;
  }
  if (cut.empty()) {
    wrote = 0;
    return {};
  }
  return base_.Write(fd, cut.data(), static_cast<int>(cut.size()), wrote);
}

Error FaultEnv::Sync(int fd) {
  struct stat info {};
  const std::uint64_t size = base_.Stat(fd, info) ? 0 : static_cast<std::uint64_t>(info.st_size);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (State& state : rules_) {
      const Rule& rule = state.rule;
      if (rule.call != Call::Sync) continue;
      // A Lost rule fails one sync, the first to find at least rule.at bytes in the file; a rule
      // with another fault fails every sync that reaches it.
      if (rule.fault == Fault::Lost && (state.fired || size < rule.at)) continue;
      state.fired = true;
      ++hits_;
      return ErrorFromErrno(rule.error);
    }
  }
  return base_.Sync(fd);
}

}  // namespace pointtool::testing
