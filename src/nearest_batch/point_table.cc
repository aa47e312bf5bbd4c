#include "nearest_batch/point_table.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/parallel_for.h"
#include "platform/scratch_file.h"
#include "platform/write_all.h"
#include "pointfile/first_failed_range.h"
#include "pointfile/line_end.h"
#include "pointfile/point_record.h"
#include "pointfile/read_only_file.h"
#include "pointfile/utf16_text.h"

namespace pointtool {
namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// A failure of the system's while the file is read: reading it failed, as the reader tells it.
Error ReadingFailed(const Error& error) {
  return error.Is(ErrorCode::kSystem) ? error.As(ErrorCode::kCannotRead) : error;
}

// Copies the text that `source` (Utf16Text, or FileBytes of a file without a size) gives into
// the file `to`, adding its bytes to `size`. Stops early after more than `max_line` bytes without
// a line end, past which no reader goes: the lines copied up to there end in that line, which
// their reading refuses with its number.
template <typename Source>
Error CopyText(Source& source, Env& env, int to, std::size_t max_line,
                     const Progress& progress, std::uint64_t& size) {
  std::unique_ptr<char[]> chunk(new char[kReadBytes]);
  std::uint64_t run = 0;  // bytes since the last line end
  while (true) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    const long n = source.Read(chunk.get(), kReadBytes);
    if (n < 0) return source.failure();
    if (n == 0) return {};
    const char* const end = chunk.get() + n;
    if (Error error = WriteAll(env, to, chunk.get(), static_cast<std::size_t>(n))) {
      return ReadingFailed(error);
    }
    size += static_cast<std::uint64_t>(n);
    const char* p = end;
    while (p > chunk.get() && !IsLineEnd(p[-1])) --p;
    run = static_cast<std::uint64_t>(end - p) + (p == chunk.get() ? run : 0);
    if (run > max_line) return {};
  }
}

// What the lines of one range hold. Line numbers count from 1 at the range's first line.
struct ParsedRange {
  std::vector<TablePoint> points;
  std::uint64_t lines = 0;
  std::uint64_t first_not_finite_line = 0;
  NumberlessLines numberless;
  Error failure;  // for LineTooLong its line is range-relative
};

// Records that a range reserves room for before it reads: those of lines of 16 bytes and more,
// so that they are never moved as they come in, up to a bound past which they grow as vectors
// do. What no record reaches is never touched and takes no memory, but it is address space.
constexpr std::size_t kMaxReservedPoints = std::size_t{4} << 20;

// Reads the lines of the text `fd` in [begin, end), begin being a line start and end a line
// start or the end of the text, a read at a time after the part of a line carried over. This is
// range number `range`, which stops once `failed` tells of an earlier range that failed (its
// result then is of no use).
ParsedRange ParseRange(Env& env, int fd, std::uint64_t begin, std::uint64_t end,
                       std::size_t max_line, const Progress& progress,
                       const FirstFailedRange& failed, std::uint64_t range) {
  ParsedRange out;
  out.points.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>((end - begin) / 16 + 1, kMaxReservedPoints)));
  const std::size_t capacity = max_line + 2 + kReadBytes + 1;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  FileBytes bytes(fd, begin, end, env);
  std::uint64_t base = begin;  // text offset of buffer[0]
  std::size_t have = 0;
  while (true) {
    if (progress.Cancelled() || failed.Before(range)) {
      out.failure = Error(ErrorCode::kCancelled);
      return out;
    }
    const long n = bytes.Read(buffer.get() + have, std::min(capacity - 1 - have, kReadBytes));
    if (n < 0) {
      out.failure = bytes.failure();
      return out;
    }
    have += static_cast<std::size_t>(n);
    const bool at_eof = n == 0 || bytes.AtEnd();
    if (at_eof && have == 0) break;
    const std::size_t ready = CompleteLinesEnd(buffer.get(), have, at_eof);

    const char* const ready_end = buffer.get() + ready;
    const char* p = buffer.get();
    while (p < ready_end) {
      const char* const eol = FindLineEnd(p, ready_end);
      if (static_cast<std::size_t>(eol - p) > max_line) {
        out.failure = Error(ErrorCode::kLineTooLong).AtLine(out.lines + 1);
        return out;
      }
      ++out.lines;
      double x, y;
      ReadPointCoordinates(p, eol, ready_end, x, y);
      // A field without a number reads as 0, so only a coordinate of 0 needs the closer look.
      if ((x == 0 || y == 0) &&
          !CoordinatesHoldNumbers(std::string_view(p, static_cast<std::size_t>(eol - p))))
          [[unlikely]] {
        out.numberless.Note(out.lines);
      }
      if (std::isfinite(x) && std::isfinite(y)) {
        out.points.push_back({x, y, base + static_cast<std::uint64_t>(p - buffer.get())});
      } else if (out.first_not_finite_line == 0) {
        out.first_not_finite_line = out.lines;
      }
      p = eol + 1;
      if (*eol == '\r' && p < ready_end && *p == '\n') ++p;
    }
    if (at_eof) break;

    const std::size_t carry = have - ready;
    std::memmove(buffer.get(), buffer.get() + ready, carry);
    base += ready;
    have = carry;
    const std::size_t line_bytes = carry - (carry > 0 && buffer[carry - 1] == '\r' ? 1 : 0);
    if (line_bytes > max_line) {
      out.failure = Error(ErrorCode::kLineTooLong).AtLine(out.lines + 1);
      return out;
    }
  }
  return out;
}

// The starts of ranges of whole lines that cover [begin, end) in order, `end` last: a few per
// thread, each of at least about `range_bytes`. Empty on a read failure, `error` saying why. A
// line start is sought no further than a line of `max_line` bytes reaches: where none is found
// a line too long runs through, and the range before is left to read up to it and fail there.
std::vector<std::uint64_t> RangeStarts(Env& env, int fd, std::uint64_t begin,
                                       std::uint64_t end, unsigned threads,
                                       std::uint64_t range_bytes, std::size_t max_line,
                                       Error& error) {
  char buffer[4096];
  const std::uint64_t span = end - begin;
  const std::uint64_t wanted = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(std::uint64_t{threads} * 2, span / range_bytes));
  std::vector<std::uint64_t> starts{begin};
  for (std::uint64_t k = 1; k < wanted; ++k) {
    const std::uint64_t from = std::max(begin + span / wanted * k, starts.back() + 1);
    const std::uint64_t to = begin + span / wanted * (k + 1);
    const std::uint64_t reach = std::min(to, from + LineStartReach(max_line));
    std::uint64_t start;
    error = FindLineStart(fd, end, from, reach, buffer, sizeof buffer, start, env);
    if (error) return {};
    if (start < reach) {
      starts.push_back(start);
    } else if (reach < to) {
      break;
    }
  }
  starts.push_back(end);
  return starts;
}

// The text that a table reads its lines from, [begin, end) of `fd`: the file itself, or a copy.
struct TableText {
  UniqueFd fd;
  std::uint64_t begin = 0, end = 0;
  bool utf16 = false;
  bool copy = false;
  struct stat info {};  // of the file itself
};

// Copied once into a file of its own, the text can be read again at any offset, and is the
// same each time: the UTF-8 text of a UTF-16 file, or what a file without a size (one of /proc,
// made as it is read) gave.
Error CopyToScratch(const ReadOnlyFile& file, const TextStart& start, std::size_t max_line,
                          const Progress& progress, Env& env, TableText& text) {
  Result<UniqueFd> scratch = OpenScratchFile(env);
  if (!scratch.ok()) {
    return Error(ErrorCode::kCannotRead, scratch.error().system());
  }
  text.fd = std::move(*scratch);
  text.copy = true;
  if (start.form == TextStart::Form::Bytes) {
    FileBytes bytes(file.fd(), start.offset, file.read_end(), env);
    return CopyText(bytes, env, text.fd.get(), max_line, progress, text.end);
  }
  text.utf16 = true;
  Utf16Text utf16(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be, kReadBytes,
                  env);
  return CopyText(utf16, env, text.fd.get(), max_line, progress, text.end);
}

// Opens the file at `path` and sets `text` to what its lines are read from.
Error OpenText(const std::string& path, std::size_t max_line, const Progress& progress,
                     Env& env, TableText& text) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) {
    return ReadingFailed(error);
  }
  text.info = file.info();
  if (start.form != TextStart::Form::Bytes || file.size() == 0) {
    return CopyToScratch(file, start, max_line, progress, env, text);
  }
  int copy = -1;
  if (Error error = env.Duplicate(file.fd(), copy)) {
    return ReadingFailed(error);
  }
  text.fd = UniqueFd(env, copy);
  text.begin = start.offset;
  text.end = file.size();
  return {};
}

// Reads the ranges of lines that `starts` divides the text into, on up to `threads` threads.
std::vector<ParsedRange> ParseRanges(Env& env, int fd, const std::vector<std::uint64_t>& starts,
                                     unsigned threads, std::size_t max_line,
                                     const Progress& progress) {
  std::vector<ParsedRange> ranges(starts.size() - 1);
  FirstFailedRange failed(ranges.size());
  ParallelFor(threads, ranges.size(), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      ranges[i] = ParseRange(env, fd, starts[i], starts[i + 1], max_line, progress, failed, i);
      if (ranges[i].failure) failed.Note(i);
    }
  });
  return ranges;
}

}  // namespace

Error PointTable::Load(const std::string& path, const Progress& progress, Env& env,
                             const LoadOptions& options) {
  env_ = &env;
  max_line_ = options.max_line_bytes;
  TableText text;
  if (Error failure = OpenText(path, max_line_, progress, env, text)) return failure;
  fd_ = std::move(text.fd);
  utf16_ = text.utf16;
  own_copy_ = text.copy;
  info_ = text.info;

  // The text in ranges of whole lines, read on every core; put together in order, their results
  // are those of one reading from the first line to the last.
  const unsigned threads = std::max(options.threads, 1u);
  Error error;
  const std::vector<std::uint64_t> starts =
      RangeStarts(env, fd_.get(), text.begin, text.end, threads,
                  std::max<std::uint64_t>(options.range_bytes, 1), max_line_, error);
  if (error) return ReadingFailed(error);
  std::vector<ParsedRange> ranges = ParseRanges(env, fd_.get(), starts, threads, max_line_,
                                                progress);
  std::size_t total = 0;
  for (const ParsedRange& range : ranges) {
    if (range.failure) {
      Error failure = range.failure;
      if (failure.Is(ErrorCode::kLineTooLong)) failure.AtLine(failure.line() + lines_);
      return failure;
    }
    if (first_not_finite_line_ == 0 && range.first_not_finite_line != 0) {
      first_not_finite_line_ = lines_ + range.first_not_finite_line;
    }
    numberless_.Append(range.numberless, lines_);
    lines_ += range.lines;
    total += range.points.size();
  }
  if (ranges.size() == 1) {
    points_ = std::move(ranges[0].points);
    points_.shrink_to_fit();
    return {};
  }
  points_.reserve(total);
  for (ParsedRange& range : ranges) {
    points_.insert(points_.end(), range.points.begin(), range.points.end());
    std::vector<TablePoint>().swap(range.points);
  }
  return {};
}

Error PointTable::CheckUnchanged() const {
  if (own_copy_) return {};
  struct stat now {};
  if (Error error = env_->Stat(fd_.get(), now)) return error.As(ErrorCode::kCannotRead);
  const bool unchanged = now.st_dev == info_.st_dev && now.st_ino == info_.st_ino &&
                         now.st_size == info_.st_size &&
                         now.st_mtim.tv_sec == info_.st_mtim.tv_sec &&
                         now.st_mtim.tv_nsec == info_.st_mtim.tv_nsec;
  return unchanged ? Error() : Error(ErrorCode::kFileChanged);
}

LineReader::LineReader(const PointTable& table, std::size_t window_bytes)
    : env_(table.env()),
      fd_(table.text_fd()),
      window_(std::max<std::size_t>(window_bytes, 1)),
      max_line_(table.max_line_bytes()) {}

Error LineReader::Fill(std::uint64_t offset, std::size_t bytes) {
  buffer_.resize(bytes);
  std::size_t n = 0;
  // A read of a text that was read whole before fails the query as a fault of the system's, not
  // as a file that cannot be read.
  if (Error error = ReadAt(fd_, buffer_.data(), bytes, offset, n, env_)) {
    return error.As(ErrorCode::kSystem);
  }
  buffer_.resize(n);
  start_ = offset;
  at_eof_ = n < bytes;
  return {};
}

Error LineReader::Line(std::uint64_t offset, std::string_view& line) {
  std::size_t want = window_;
  while (true) {
    if (offset < start_ || offset >= start_ + buffer_.size()) {
      if (!(at_eof_ && offset >= start_ && offset == start_ + buffer_.size())) {
        if (Error error = Fill(offset, want)) return error;
      }
    }
    const char* const first = buffer_.data() + (offset - start_);
    const char* const last = buffer_.data() + buffer_.size();
    const char* p = first;
    while (p < last && !IsLineEnd(*p)) ++p;
    if (p < last || at_eof_ || static_cast<std::size_t>(last - first) > max_line_) {
      line = std::string_view(first, static_cast<std::size_t>(p - first));
      return {};
    }
    // The line runs past the window: read it again from its start, with room for all of it.
    want = std::min(std::max(want * 2, static_cast<std::size_t>(last - first) + window_),
                    max_line_ + 2);
    if (Error error = Fill(offset, want)) return error;
  }
}

}  // namespace pointtool
