// A point list file opened for reading, with the checks that every reader of one makes. Every
// system call goes through an Env.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/env.h"
#include "platform/error.h"

namespace pointtool {

class ReadOnlyFile {
 public:
  // Opens `path` for reading. On success fd() is the open descriptor, info() what fstat said of
  // it at opening, size() its size then, and `failure` is success. On failure fd() is -1 and
  // `failure` says why: kCannotOpen with the system's reason (a directory gives "Is a
  // directory"), or kNotRegularFile for anything but a regular file. Opening never blocks, not
  // even on a named pipe.
  ReadOnlyFile(const std::string& path, Error& failure, Env& env);
  ~ReadOnlyFile();  // closes the file
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  const struct stat& info() const { return info_; }
  Env& env() const { return env_; }

  // Where a reader of the file stops: at its size when opened, or, for a file whose size says
  // 0, only where its reads end. The files of /proc say 0 and are made as they are read; a file
  // that is empty indeed gives its end at the first read either way.
  std::uint64_t read_end() const {
    return size_ > 0 ? size_ : std::numeric_limits<std::uint64_t>::max();
  }

 private:
  Env& env_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  struct stat info_ {};
};

// Reads up to `count` bytes at `offset` of the open file `fd` into `out`, retrying after
// signals and short reads; fewer only at the end of the file. Sets `done` to the number read
// and returns success, or returns kCannotRead with the system's reason (`done` then
// unspecified).
Error ReadAt(int fd, char* out, std::size_t count, std::uint64_t offset, std::size_t& done,
             Env& env);

// Finds the first line start at or after `from` in the open file `fd` of `size` bytes, looking
// no further than `to`. A line starts after an LF, after a CR LF pair and after a CR that no LF
// follows, so the byte before `from` decides whether one starts right at `from`. Sets `start` to
// that line start, or to a value of at least `to` when none starts before `to`, and returns
// success; or returns kCannotRead with the system's reason when a read fails. The reads go into `buffer`, of
// `buffer_size` bytes. Preconditions: 0 < from <= size, buffer_size > 0.
Error FindLineStart(int fd, std::uint64_t size, std::uint64_t from, std::uint64_t to,
                    char* buffer, std::size_t buffer_size, std::uint64_t& start,
                    Env& env);

// How far past `from` a search for a line start need go in a file whose lines may hold at most
// `max_line` bytes: when none starts in [from, from + LineStartReach(max_line)), the line that
// runs through the byte before `from` is longer than that, and the file is refused anyway.
inline std::uint64_t LineStartReach(std::size_t max_line) { return std::uint64_t{max_line} + 3; }

// How a point list file stores its text, as its first bytes tell, and where the text begins.
struct TextStart {
  enum class Form {
    Bytes,    // 8-bit text (the code page's, or UTF-8); a UTF-8 byte-order mark is skipped
    Utf16Le,  // UTF-16 after the byte-order mark FF FE
    Utf16Be,  // UTF-16 after the byte-order mark FE FF
  };
  Form form = Form::Bytes;
  std::uint64_t offset = 0;  // the bytes of the byte-order mark, which no reader takes as text
};

// Sets `start` from the first bytes of the open file `fd`: a UTF-16 byte-order mark (either
// order) or a whole UTF-8 one at the very start counts; anything else is 8-bit text from byte 0.
// Returns kCannotRead with the system's reason when the file cannot be read.
Error ReadTextStart(int fd, TextStart& start, Env& env);

// The bytes of an open file from one offset to its end, read in order: the source of lines for
// an 8-bit file.
class FileBytes {
 public:
  // Reads `fd` from `offset` up to `end` (the file's size when opened).
  FileBytes(int fd, std::uint64_t offset, std::uint64_t end, Env& env)
      : env_(env), fd_(fd), offset_(offset), end_(end) {}

  // Copies up to `count` bytes, the next in the file, to `out`. Returns the number copied; 0 at
  // `end`, or earlier when the file has shrunk; -1 when a read fails, failure() saying why
  // (kCannotRead with the system's reason).
  long Read(char* out, std::size_t count);

  // Whether the bytes up to `end` have all been read.
  bool AtEnd() const { return offset_ >= end_; }
  const Error& failure() const { return failure_; }

 private:
  Env& env_;
  int fd_;
  std::uint64_t offset_;
  std::uint64_t end_;
  Error failure_;
};

}  // namespace pointtool
