#include "pointfile/utf16_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pointfile/read_only_file.h"

namespace pointtool {
namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// A read leaves at most three bytes unconverted before the next (a high surrogate and half of
// what follows it), so the raw buffer holds a read and three more.
constexpr std::size_t kCarry = 3;

// Every two bytes of UTF-16 give at most three of UTF-8 (U+FFFD for a lone surrogate
// included); a surrogate pair gives four for four. So the staging buffer never runs short.
std::size_t StagingBytes(std::size_t raw_bytes) { return (raw_bytes + 1) / 2 * 3; }

}  // namespace

Utf16Text::Utf16Text(int fd, std::uint64_t offset, bool big_endian, std::size_t read_bytes,
                     Env& env)
    : env_(env),
      fd_(fd),
      offset_(offset),
      read_bytes_(std::max<std::size_t>(read_bytes, 1)),
      cd_(iconv_open("UTF-8", big_endian ? "UTF-16BE" : "UTF-16LE")),
      raw_(new char[read_bytes_ + kCarry]),
      staged_(new char[StagingBytes(read_bytes_ + kCarry)]) {
  if (cd_ == kNoConversion) {
    failure_ = LastError().As(ErrorCode::kCannotRead);
  }
}

Utf16Text::~Utf16Text() {
  if (cd_ != kNoConversion) iconv_close(cd_);
}

long Utf16Text::Read(char* out, std::size_t count) {
  while (next_ == staged_end_) {
    if (failure_) return -1;
    if (done_) return 0;
    Convert();
  }
  const std::size_t n = std::min(count, staged_end_ - next_);
  std::memcpy(out, staged_.get() + next_, n);
  next_ += n;
  return static_cast<long>(n);
}

void Utf16Text::PutReplacement(char*& out) {
  std::memcpy(out, "\xEF\xBF\xBD", 3);
  out += 3;
}

void Utf16Text::Convert() {
  next_ = staged_end_ = 0;
  bool at_end = false;
  if (raw_have_ <= kCarry) {
    std::size_t n = 0;
    if (Error error = ReadAt(fd_, raw_.get() + raw_have_, read_bytes_, offset_, n, env_)) {
      failure_ = std::move(error);
      return;
    }
    offset_ += n;
    raw_have_ += n;
    at_end = n == 0;
  }

  char* in = raw_.get();
  std::size_t in_left = raw_have_;
  char* const staged = staged_.get();
  char* out = staged;
  std::size_t out_left = StagingBytes(read_bytes_ + kCarry);
  while (in_left > 0) {
    const char* const out_before = out;
    if (iconv(static_cast<iconv_t>(cd_), &in, &in_left, &out, &out_left) !=
        static_cast<std::size_t>(-1)) {
      break;
    }
    const int error = errno;
    if (error == EINVAL && !at_end) break;  // the rest of a code unit or pair is yet to be read
    if (error == EINVAL && in_left % 2 != 0) {
      failure_ = Error(ErrorCode::kOddUtf16Length);
      in_left = 0;
      break;
    }
    if (error == EILSEQ || error == EINVAL) {
      // A surrogate without its partner, or a high surrogate that ends the file.
      PutReplacement(out);
      out_left -= 3;
      in += 2;
      in_left -= 2;
      continue;
    }
    if (error == E2BIG && out != out_before) break;  // the rest waits for the next call
    failure_ = ErrorFromErrno(error).As(ErrorCode::kCannotRead);
    break;
  }
  std::memmove(raw_.get(), in, in_left);
  raw_have_ = in_left;
  staged_end_ = static_cast<std::size_t>(out - staged);
  if (at_end && raw_have_ == 0 && !failure_) done_ = true;
}

}  // namespace pointtool
