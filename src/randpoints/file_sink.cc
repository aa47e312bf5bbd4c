#include "randpoints/file_sink.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace pointtool {

FileSink::FileSink(int fd, bool threaded, Env& env, const Progress& progress)
    : env_(env), fd_(fd), progress_(progress) {
  struct stat info {};
  const bool known = !env_.Stat(fd_, info);
  // Whatever cannot be told to be a regular file is written with care: poll() and write() then
  // say what it is.
  stream_ = !known || !S_ISREG(info.st_mode);
  if (!known || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) stream_most_ = PIPE_BUF;
  positioned_ = known && S_ISREG(info.st_mode) && !env_.Position(fd_, start_);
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
    const int count = static_cast<int>(pieces_end - piece);
    if (Error error = stream_ ? WriteToStream(piece, count, done)
                              : env_.Write(fd_, piece, count, done)) {
      if (error.system() == std::errc::interrupted) continue;
      if (stream_ && error.system() == std::errc::resource_unavailable_try_again) continue;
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

// Why poll() and at most PIPE_BUF bytes, rather than O_NONBLOCK on the stream: the descriptor
// may be shared (standard output, inherited), and its flag would change the file for every
// other process that holds it. Room for one write is what poll() reports; for a pipe or a
// socket, room for PIPE_BUF bytes.
Error FileSink::WriteToStream(const iovec* parts, int count, std::size_t& wrote) {
  while (true) {
    if (progress_.Cancelled()) return Error(ErrorCode::kCancelled);
    short ready = 0;
    Error error = env_.Poll(fd_, POLLOUT, kWaitSliceMs, ready);
    // Any answer but the time running out: room, or a broken pipe or a bad descriptor, which the
    // write then reports.
    if (!error && ready != 0) break;
    if (error && error.system() != std::errc::interrupted &&
        error.system() != std::errc::resource_unavailable_try_again) {
      return error;
    }
  }
  if (stream_most_ == 0) return env_.Write(fd_, parts, count, wrote);
  iovec cut[kMaxParts];
  int n = 0;
  for (std::size_t left = stream_most_; n < count && left > 0; ++n) {
    cut[n] = {parts[n].iov_base, std::min(left, parts[n].iov_len)};
    left -= cut[n].iov_len;
  }
  return env_.Write(fd_, cut, n, wrote);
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
