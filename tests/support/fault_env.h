// An Env for tests that passes every call on to another (the real system by default) and makes
// chosen calls fail the way a real system sometimes does: a signal (EINTR), a short read or
// write, a full disk (ENOSPC), a file size limit (EFBIG) or a failing disk (EIO) at byte k.
// Safe to use from several threads at once, as the readers and the writer do.
#pragma once

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/env.h"

namespace pointtool::testing {

class FaultEnv : public Env {
 public:
  enum class Call { Read, Write, Sync };
  enum class Fault {
    Interrupt,  // the first call that reaches byte `at` fails with EINTR, transferring nothing
    Short,      // a call that would go past byte `at` stops there: a short transfer, no error
    Fail,       // bytes before `at` are transferred, then the call fails with `error`
    Lost,       // Sync only: the first fsync once the file holds `at` bytes fails with `error`
                // and later ones pass, as the kernel reports a failed writeback only once
  };
  struct Rule {
    Call call;
    Fault fault;
    std::uint64_t at = 0;  // a file offset: of the read for Read, the file position for Write
                           // (a descriptor without a position is left alone)
    int error = 0;         // Fail: the errno value
  };

  explicit FaultEnv(Env& base = DefaultEnv()) : base_(base) {}

  // Adds a rule; every rule applies to every call of its kind on any descriptor. A Sync rule
  // with any fault but Lost fails every fsync with `error` (`at` does not matter then).
  void Add(const Rule& rule);
  // Opening a file without a name (O_TMPFILE) fails with `error`: EOPNOTSUPP as on file systems
  // that lack it, EISDIR as on kernels older than it.
  void RefuseUnnamedFiles(int error = EOPNOTSUPP) { refuse_unnamed_ = error; }
  // How many calls a rule has changed so far.
  int hits() const;

  Error Open(int dir_fd, const std::string& path, int flags, mode_t mode, int& fd) override;
  Error Close(int fd) override { return base_.Close(fd); }
  Error Duplicate(int fd, int& copy) override { return base_.Duplicate(fd, copy); }
  Error Stat(int fd, struct stat& info) override { return base_.Stat(fd, info); }
  Error StatAt(int dir_fd, const std::string& name, struct stat& info) override {
    return base_.StatAt(dir_fd, name, info);
  }
  Error FileSystem(int fd, struct statvfs& info) override { return base_.FileSystem(fd, info); }
  Error Exists(const std::string& path) override { return base_.Exists(path); }
  Error Read(int fd, char* out, std::size_t count, std::uint64_t offset,
             std::size_t& got) override;
  Error Write(int fd, const iovec* parts, int count, std::size_t& wrote) override;
  Error Position(int fd, std::uint64_t& offset) override { return base_.Position(fd, offset); }
  Error Sync(int fd) override;
  void StartWriteback(int fd, std::uint64_t from, std::uint64_t count) override {
    base_.StartWriteback(fd, from, count);
  }
  Error ChangeMode(int fd, mode_t mode) override { return base_.ChangeMode(fd, mode); }
  Error Poll(int fd, short events, int timeout_ms, short& revents) override {
    return base_.Poll(fd, events, timeout_ms, revents);
  }
  Error ReadLink(int dir_fd, const std::string& name, std::string& text) override {
    return base_.ReadLink(dir_fd, name, text);
  }
  Error Link(int from_dir, const std::string& from, int to_dir, const std::string& to,
             int flags) override {
    return base_.Link(from_dir, from, to_dir, to, flags);
  }
  Error Rename(int dir_fd, const std::string& from, const std::string& to) override {
    return base_.Rename(dir_fd, from, to);
  }
  Error Unlink(int dir_fd, const std::string& name) override { return base_.Unlink(dir_fd, name); }
  Error AffinityCores(unsigned& count) override { return base_.AffinityCores(count); }

 private:
  struct State {
    Rule rule;
    bool fired = false;  // Interrupt and Lost: once only
  };
  // Applies the rules for `call` to a transfer of `count` bytes at `offset`: lowers `count` or
  // returns the error to report instead of making the call.
  Error Limit(Call call, std::uint64_t offset, std::size_t& count);

  Env& base_;
  int refuse_unnamed_ = 0;
  mutable std::mutex mutex_;
  std::vector<State> rules_;
  int hits_ = 0;
};

}  // namespace pointtool::testing
