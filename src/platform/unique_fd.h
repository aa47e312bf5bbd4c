// An open descriptor with one owner, closed through its Env when the owner goes.
#pragma once

#include <utility>

#include "platform/env.h"

namespace pointtool {

class UniqueFd {
 public:
  UniqueFd() = default;  // holds nothing
  // Takes `fd` (-1 for nothing), to be closed through `env`, which must outlive it.
  UniqueFd(Env& env, int fd) : env_(&env), fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : env_(other.env_), fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      env_ = other.env_;
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it; holds nothing afterwards.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now, if there is one. A failed close is of no use to report: the
  // descriptor is gone either way, and whatever was written through it has been checked.
  void Reset() {
    if (fd_ >= 0) (void)env_->Close(fd_);
    fd_ = -1;
  }

 private:
  Env* env_ = nullptr;
  int fd_ = -1;
};

}  // namespace pointtool
