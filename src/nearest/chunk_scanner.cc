#include "nearest/chunk_scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "pointfile/line_end.h"
#include "pointfile/read_only_file.h"
#include "pointfile/utf16_text.h"

namespace pointtool {

ChunkScanner::ChunkScanner(int fd, std::uint64_t size, std::uint64_t data_start, Point p,
                           const ScanOptions& options, const Progress& progress, Env& env,
                           const FirstFailedRange* failed)
    : env_(env),
      fd_(fd),
      size_(size),
      data_start_(data_start),
      p_(p),
      read_bytes_(std::max<std::size_t>(options.read_bytes, 1)),
      max_line_(options.max_line_bytes),
      // A carried partial line holds at most max_line bytes and a CR whose LF has not been read
      // yet; one more read and a final LF put in for a last line without a line end must fit.
      capacity_(max_line_ + 2 + read_bytes_ + 1),
      progress_(progress),
      failed_(failed),
      // Not value-initialised: pages that no line reaches are never touched. The line pick may
      // read a little past the lines.
      buffer_(new char[capacity_ + kPickPadding]) {}

ChunkResult ChunkScanner::Scan(std::uint64_t begin, std::uint64_t end, std::uint64_t chunk) {
  std::uint64_t start = begin;
  if (begin > data_start_) {
    if (progress_.Cancelled()) return {{}, Error(ErrorCode::kCancelled)};
    // A line start further on than a line's longest reach would mean a line too long through
    // `begin`; looking for it could take the whole range, the whole file for one without a line
    // end.
    const std::uint64_t reach = std::min(end, begin + LineStartReach(max_line_));
    if (Error error = FindLineStart(fd_, size_, begin, reach, buffer_.get(), read_bytes_ + 1,
                                    start, env_)) {
      return {{}, std::move(error)};
    }
    if (start >= reach && reach < end) return {{}, Error(ErrorCode::kLineTooLong)};
  }
  // The bytes before the first line start finish the previous range's last line; counting them
  // here makes the ranges' reports add up to the file's size.
  progress_.Advance(std::min(start, end) - begin);
  if (start >= end) return {};  // no line starts in the range
  FileBytes bytes(fd_, start, size_, env_);
  return ScanLines(bytes, end - start, chunk);
}

ChunkResult ChunkScanner::Scan(Utf16Text& text) {
  return ScanLines(text, std::numeric_limits<std::uint64_t>::max(), 0);
}

namespace {

// How many bytes of its range the source has read, the text of `bytes_out` bytes handed out.
std::uint64_t RangeBytesRead(const FileBytes&, std::uint64_t bytes_out) { return bytes_out; }
std::uint64_t RangeBytesRead(const Utf16Text& text, std::uint64_t) { return text.file_offset(); }

}  // namespace

template <typename Source>
ChunkResult ChunkScanner::ScanLines(Source& source, std::uint64_t own_bytes, std::uint64_t chunk) {
  NearestPick pick(p_.x, p_.y, max_line_);
  auto finish = [&pick](Error stop) {
    return ChunkResult{std::move(pick.picked()), std::move(stop)};
  };
  auto line_too_long = [&pick] {
    return Error(ErrorCode::kLineTooLong).AtLine(pick.picked().lines + 1);
  };

  char* const buffer = buffer_.get();
  std::uint64_t consumed = 0;  // bytes of the source before buffer[0]
  std::size_t have = 0;        // bytes in the buffer
  // Of the range's own bytes (for UTF-16 text, the file's bytes past the byte-order mark),
  // those read so far and those told to the progress.
  const std::uint64_t origin = RangeBytesRead(source, 0);
  std::uint64_t reported = 0;
  while (true) {
    if (progress_.Cancelled() || (failed_ != nullptr && failed_->Before(chunk))) {
      return finish(Error(ErrorCode::kCancelled));
    }
    const std::size_t room = capacity_ - 1 - have;  // one byte kept for a final LF
    const long n = source.Read(buffer + have, std::min(room, read_bytes_));
    if (n < 0) return finish(source.failure());
    have += static_cast<std::size_t>(n);
    const bool at_eof = n == 0 || source.AtEnd();
    // Once per read: the progress never costs more than a call per read.
    const std::uint64_t read_now =
        std::min(RangeBytesRead(source, consumed + have) - origin, own_bytes);
    if (read_now > reported) {
      progress_.Advance(read_now - reported);
      reported = read_now;
    }

    if (at_eof && have == 0) break;
    const std::size_t ready = CompleteLinesEnd(buffer, have, at_eof);

    const char* const ready_end = buffer + ready;
    // Lines that start past the first `own_bytes` bytes belong to the next range.
    const char* const own_end =
        own_bytes - consumed < ready ? buffer + (own_bytes - consumed) : ready_end;
    if (!pick.Scan(buffer, own_end, ready_end)) return finish(line_too_long());
    if (own_end != ready_end || at_eof) break;

    // Carry the partial line to the front and read on.
    const std::size_t carry = have - ready;
    std::memmove(buffer, buffer + ready, carry);
    consumed += ready;
    have = carry;
    if (consumed >= own_bytes) break;
    const std::size_t line_bytes = carry - (carry > 0 && buffer[carry - 1] == '\r' ? 1 : 0);
    if (line_bytes > max_line_) return finish(line_too_long());
  }
  return finish(Error());
}

}  // namespace pointtool
