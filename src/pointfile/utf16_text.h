// The text of a UTF-16 point list file (Notepad's "Unicode") as UTF-8, converted while it is
// read, so that the line rules and the number rules meet the same bytes as in a UTF-8 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/env.h"
#include "platform/error.h"

namespace pointtool {

class Utf16Text {
 public:
  // Reads the open file `fd` from `offset` (just past its byte-order mark) to its end, as
  // big-endian or little-endian UTF-16, `read_bytes` (at least 1) at a time. Allocates about
  // 2.5 x read_bytes; throws std::bad_alloc when that fails. Reads through `env`.
  Utf16Text(int fd, std::uint64_t offset, bool big_endian, std::size_t read_bytes,
            Env& env);
  ~Utf16Text();
  Utf16Text(const Utf16Text&) = delete;
  Utf16Text& operator=(const Utf16Text&) = delete;

  // Copies up to `count` bytes, the next of the text in UTF-8, to `out`. A surrogate without its
  // partner becomes U+FFFD (EF BF BD); a U+0000 comes out as a NUL byte, a U+FEFF as EF BB BF.
  // Returns the number copied; 0 at the end of the text; -1 once all text before the fault has
  // been copied, failure() saying why: the file cannot be read (kCannotRead with the system's
  // reason), or it ends in an odd byte (kOddUtf16Length), the half of a code unit, which is
  // dropped.
  long Read(char* out, std::size_t count);

  // Whether the whole text has been copied out.
  bool AtEnd() const { return done_ && next_ == staged_end_; }
  const Error& failure() const { return failure_; }
  // The offset in the file up to which it has been read (some of it maybe not yet copied out).
  std::uint64_t file_offset() const { return offset_; }

 private:
  // Reads more of the file and converts what it can into the staging buffer, which must be
  // empty. Sets failure_ or done_ when it meets the fault or the end.
  void Convert();
  void PutReplacement(char*& out);

  Env& env_;
  const int fd_;
  std::uint64_t offset_;
  const std::size_t read_bytes_;
  void* cd_;  // the iconv conversion, UTF-16 to UTF-8
  Error failure_;
  bool done_ = false;
  // File bytes read but not converted yet: at most a code unit and a half, or a whole read.
  std::unique_ptr<char[]> raw_;
  std::size_t raw_have_ = 0;
  // Converted text not copied out yet: [next_, staged_end_).
  std::unique_ptr<char[]> staged_;
  std::size_t next_ = 0;
  std::size_t staged_end_ = 0;
};

}  // namespace pointtool
