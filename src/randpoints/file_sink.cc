#include "randpoints/file_sink.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <system_error>
#include <utility>

namespace pointtool {

FileSink::FileSink(int fd, bool threaded, Env& env) : env_(env), fd_(fd) {
  struct stat info {};
  positioned_ = !env_.Stat(fd_, info) && S_ISREG(info.st_mode) && !env_.Position(fd_, start_);
  end_ = asked_ = start_;
  requested_.store(start_);
  if (!threaded || !positioned_) return;
  try {
    thread_ = std::thread([this] { RunWriteback(); });
  } catch (const std::system_error&) {
    // then on the writer's thread
  }
}

FileSink::~FileSink() { EndThread(); }

void FileSink::EndThread() {
  if (!thread_.joinable()) return;
  quit_.store(true);
  bell_.fetch_add(1);
  bell_.notify_one();
  thread_.join();
}

Error FileSink::Finish() {
  EndThread();
  return flush_failed_.load() ? flush_error_ : Error{};
}

Error FileSink::Write(const std::string_view* parts, std::size_t n) {
  if (flush_failed_.load(std::memory_order_acquire)) return flush_error_;
  iovec pieces[kMaxParts];
  for (std::size_t i = 0; i < n; ++i) {
    pieces[i] = {const_cast<char*>(parts[i].data()), parts[i].size()};
  }
  iovec* piece = pieces;
  iovec* const pieces_end = pieces + n;
  while (piece != pieces_end) {
    std::size_t done = 0;
    if (Error error = env_.Write(fd_, piece, static_cast<int>(pieces_end - piece), done)) {
      if (error.system() == std::errc::interrupted) continue;
      return error;
    }
    end_ += done;
    // Skip what was written, which may end inside a piece.
    for (std::size_t left = done; piece != pieces_end; ++piece) {
      if (left < piece->iov_len) {
        piece->iov_base = static_cast<char*>(piece->iov_base) + left;
        piece->iov_len -= left;
        break;
      }
      left -= piece->iov_len;
    }
  }
  Written(end_);
  return {};
}

void FileSink::Written(std::uint64_t end) {
  if (!positioned_ || end - asked_ < kStep) return;
  const std::uint64_t from = asked_;
  asked_ = end;
  if (!thread_.joinable()) return env_.StartWriteback(fd_, from, end - from);
  requested_.store(end);
  bell_.fetch_add(1);
  bell_.notify_one();
}

void FileSink::RunWriteback() {
  std::uint64_t done = start_;
  while (true) {
    for (std::uint32_t seen = bell_.load(); !quit_.load() && requested_.load() <= done;
         seen = bell_.load()) {
      bell_.wait(seen);
    }
    if (quit_.load()) return;
    const std::uint64_t end = requested_.load();
    env_.StartWriteback(fd_, done, end - done);  // only a hint: an error changes nothing
    done = end;
    Error error = env_.Sync(fd_);
    // A signal leaves the error, if any, for the next flush.
    if (error && error.system() != std::errc::interrupted) {
      flush_error_ = std::move(error);
      flush_failed_.store(true, std::memory_order_release);
      return;
    }
  }
}

}  // namespace pointtool
