/*
 * Opens a regular file and reads it by absolute offset, so no read here depends on a file
 * position. The constructor keeps a descriptor only for a regular file. ReadAt joins short and
 * interrupted reads into full ones, and the line search, the byte-order mark check and FileBytes
 * all read through it. Failures come back as Error values, the end of the file as a short count.
 */
#include "pointfile/read_only_file.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace pointtool {

ReadOnlyFile::ReadOnlyFile(const std::string& path, Error& failure, Env& env) : env_(env) {
  failure = {};
  // O_NONBLOCK: a named pipe without a writer must not hang the window; it is refused below.
  int fd = -1;
  if (Error error = env_.Open(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd)) {
    failure = error.As(ErrorCode::kCannotOpen);
    return;
  }
  struct stat info {};
  if (Error error = env_.Stat(fd, info)) {
    failure = error.As(ErrorCode::kCannotOpen);
  } else if (S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading without complaint; its reads would fail instead.
    failure = ErrorFromErrno(EISDIR).As(ErrorCode::kCannotOpen);
  } else if (!S_ISREG(info.st_mode)) {
    failure = Error(ErrorCode::kNotRegularFile);
  } else {
    // fd_ is set only here, so after a refusal the destructor has nothing to close and the
    // descriptor is closed below instead.
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    info_ = info;
    return;
  }
  (void)env_.Close(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) (void)env_.Close(fd_);
}

Error ReadAt(int fd, char* out, std::size_t count, std::uint64_t offset, std::size_t& done,
             Env& env) {
  done = 0;
  while (done < count) {
    std::size_t got = 0;
    if (Error error = env.Read(fd, out + done, count - done, offset + done, got)) {
      if (error.system() == std::errc::interrupted) continue;
      return error.As(ErrorCode::kCannotRead);
    }
    if (got == 0) break;
    done += got;
  }
  return {};
}

Error FindLineStart(int fd, std::uint64_t size, std::uint64_t from, std::uint64_t to,
                    char* buffer, std::size_t buffer_size, std::uint64_t& start, Env& env) {
  // Starting one byte early lets a line end just before `from` count. In "ab\r\ncd" with `from` 3,
  // byte 2 is the CR, its LF follows, and the start is 4.
  std::uint64_t offset = from - 1;
  while (offset < to) {
    std::size_t n = 0;
    if (Error error = ReadAt(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(
                                             buffer_size, size - offset)),
                             offset, n, env)) {
      return error;
    }
    if (n == 0) break;  // the file has shrunk
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
      if (at >= to) break;
      if (buffer[i] == '\n') {
        start = at + 1;
        return {};
      }
      if (buffer[i] == '\r') {
        // The CR may be the buffer's last byte, so the byte after it is then read on its own; at
        // the end of the file `next` stays 0 and the CR counts alone. A pair that straddles `to`
        // gives to + 1.
        char next = 0;
        if (i + 1 < n) {
          next = buffer[i + 1];
        } else if (at + 1 < size) {
          std::size_t m = 0;
          if (Error error = ReadAt(fd, &next, 1, at + 1, m, env)) return error;
        }
        start = at + (next == '\n' ? 2 : 1);
        return {};
      }
    }
    offset += n;
  }
  start = to;
  return {};
}

Error ReadTextStart(int fd, TextStart& start, Env& env) {
  unsigned char head[3];
  std::size_t n = 0;
  start = {};
  if (Error error = ReadAt(fd, reinterpret_cast<char*>(head), sizeof head, 0, n, env)) {
    return error;
  }
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    start = {TextStart::Form::Utf16Le, 2};
  } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    start = {TextStart::Form::Utf16Be, 2};
  } else if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    start = {TextStart::Form::Bytes, 3};
  }
  return {};
}

long FileBytes::Read(char* out, std::size_t count) {
  if (offset_ >= end_) return 0;
  // Compared by subtraction because end_ may be the largest 64-bit value, where offset_ + count
  // could wrap.
  if (count > end_ - offset_) count = static_cast<std::size_t>(end_ - offset_);
  std::size_t n = 0;
  if (Error error = ReadAt(fd_, out, count, offset_, n, env_)) {
    failure_ = std::move(error);
    return -1;
  }
  offset_ += n;
  return static_cast<long>(n);
}

}  // namespace pointtool
