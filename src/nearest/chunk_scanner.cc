#include "nearest/chunk_scanner.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "nearest/plain_number.h"
#include "nearest/read_only_file.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first CR or LF at or after p, which must come before `last`.
[[gnu::always_inline]] inline const char* FindLineEnd(const char* p, const char* last) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    // Eight bytes at a time, looking for a byte below 0x0E: the lowest one flagged is the first
    // such byte (flags above it may be false). Mostly it is the CR or LF; a tab or another
    // control character in a name only restarts the search after it.
    while (last - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t low = (word - 0x0E * kOnes) & ~word & (0x80 * kOnes);
      if (low == 0) {
        p += 8;
        continue;
      }
      const char* const q = p + std::countr_zero(low) / 8;
      if (IsLineEnd(*q)) return q;
      p = q + 1;
    }
  }
  while (!IsLineEnd(*p)) ++p;
  return p;
}

ReadFailure ErrnoFailure() {
  return {ReadFailure::Kind::CannotRead, std::error_code(errno, std::generic_category()), 0};
}

}  // namespace

ChunkScanner::ChunkScanner(int fd, std::uint64_t size, std::uint64_t data_start, double px,
                           double py, const ScanOptions& options)
    : fd_(fd),
      size_(size),
      data_start_(data_start),
      px_(px),
      py_(py),
      read_bytes_(std::max<std::size_t>(options.read_bytes, 1)),
      max_line_(options.max_line_bytes),
      // A carried partial line holds at most max_line bytes and a CR whose LF has not been read
      // yet; one more read and a final LF put in for a last line without a line end must fit.
      capacity_(max_line_ + 2 + read_bytes_ + 1),
      // Not value-initialised: pages that no line reaches are never touched.
      buffer_(new char[capacity_]) {}

bool ChunkScanner::FindLineStart(std::uint64_t begin, std::uint64_t end, std::uint64_t& start) {
  // A line starts after an LF, after a CR LF pair, and after a CR that no LF follows; so the
  // byte before `begin` decides whether a line starts right at `begin`.
  char* const buffer = buffer_.get();
  std::uint64_t offset = begin - 1;
  while (offset < end) {
    const long n = ReadAt(
        fd_, buffer,
        static_cast<std::size_t>(std::min<std::uint64_t>(read_bytes_ + 1, size_ - offset)), offset);
    if (n < 0) return false;
    if (n == 0) break;  // the file has shrunk
    for (long i = 0; i < n; ++i) {
      const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
      if (at >= end) break;
      if (buffer[i] == '\n') {
        start = at + 1;
        return true;
      }
      if (buffer[i] == '\r') {
        char next = 0;
        if (i + 1 < n) {
          next = buffer[i + 1];
        } else if (at + 1 < size_) {
          const long m = ReadAt(fd_, &next, 1, at + 1);
          if (m < 0) return false;
        }
        start = at + (next == '\n' ? 2 : 1);
        return true;
      }
    }
    offset += static_cast<std::uint64_t>(n);
  }
  start = end;
  return true;
}

ChunkResult ChunkScanner::Scan(std::uint64_t begin, std::uint64_t end) {
  ChunkResult result;
  result.scanned = true;
  std::uint64_t pos = begin;  // file offset of buffer[0]
  if (begin > data_start_ && !FindLineStart(begin, end, pos)) {
    result.stop = ChunkResult::Stop::ReadFailed;
    result.failure = ErrnoFailure();
    return result;
  }
  if (pos >= end) return result;

  char* const buffer = buffer_.get();
  const double px = px_, py = py_;
  double best_sq = std::numeric_limits<double>::infinity();  // squared distance of the best
  double best_d = std::numeric_limits<double>::infinity();
  std::uint64_t lines = 0;
  std::size_t have = 0;  // bytes in the buffer, from pos on
  auto finish = [&](ChunkResult::Stop stop) {
    result.lines = lines;
    result.stop = stop;
    return result;
  };

  while (true) {
    const std::uint64_t read_at = pos + have;
    const std::size_t room = capacity_ - 1 - have;  // one byte kept for a final LF
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(room, read_bytes_), size_ - read_at));
    long n = 0;
    if (want > 0) {
      n = ReadAt(fd_, buffer + have, want, read_at);
      if (n < 0) {
        result.failure = ErrnoFailure();
        return finish(ChunkResult::Stop::ReadFailed);
      }
    }
    have += static_cast<std::size_t>(n);
    const bool at_eof = n == 0 || pos + have >= size_;

    // The complete lines in the buffer end at `ready`. A CR as the last byte read may still get
    // its LF from the next read, so its line waits for that read.
    std::size_t ready = 0;
    if (at_eof) {
      if (have == 0) break;
      if (!IsLineEnd(buffer[have - 1])) buffer[have++] = '\n';  // a last line without line end
      ready = have;
    } else {
      std::size_t i = have;
      if (buffer[i - 1] == '\r') --i;
      while (i > 0 && !IsLineEnd(buffer[i - 1])) --i;
      ready = i;
    }

    const char* p = buffer;
    const char* const ready_end = buffer + ready;
    // Lines that start at or after `end` belong to the next range.
    const char* const own_end = end - pos < ready ? buffer + (end - pos) : ready_end;
    while (p < own_end) {
      const char* const line = p;
      double lon, lat;
      const char* eol = nullptr;
      bool far = false;  // the longitude alone puts the record farther than the best
      // The common line, "number,number,name": both numbers straight from the buffer. Neither
      // can run past the line end, which is no part of a number.
      if (const char* q = ParsePlainNumber(p, ready_end, lon); q != nullptr && *q == ',') {
        // When the longitude alone puts the record farther than the best, the rest of the line
        // need not be read: its squared distance is not smaller, and when it overflows the
        // record is infinitely far, which matters only where no record has a finite distance.
        const double dx = px - lon;
        if (dx * dx > best_sq) {
          far = true;
          eol = FindLineEnd(q + 1, ready_end);
        } else if (const char* r = ParsePlainNumber(q + 1, ready_end, lat); r != nullptr) {
          if (*r == ',') {
            eol = FindLineEnd(r + 1, ready_end);
          } else if (IsLineEnd(*r)) {
            eol = r;
          }
        }
      }
      if (eol == nullptr) {  // anything else, read exactly as ParsePointLine reads it
        eol = FindLineEnd(p, ready_end);
        const std::string_view text(line, static_cast<std::size_t>(eol - line));
        lon = TextToNum(SubStrView(text, ",", 1));
        lat = TextToNum(SubStrView(text, ",", 2));
      }
      if (static_cast<std::size_t>(eol - line) > max_line_) {
        result.failure = {ReadFailure::Kind::LineTooLong, {}, lines + 1};
        return finish(ChunkResult::Stop::ReadFailed);
      }
      ++lines;
      p = eol + 1;
      if (*eol == '\r' && p < ready_end && *p == '\n') ++p;
      if (far) continue;

      const double dx = px - lon;
      const double dy = py - lat;
      const double sq = dx * dx + dy * dy;
      // sqrt never decreases, so a squared distance that is not smaller cannot give a smaller
      // distance; the tie on the distance itself is decided on the distance.
      if (sq < best_sq) {
        const double d = std::sqrt(sq);
        if (d < best_d) {
          best_sq = sq;
          best_d = d;
          result.has_best = true;
          result.best.longitude = lon;
          result.best.latitude = lat;
          result.best.distance = d;
          result.best.line = lines;
          const std::string_view text(line, static_cast<std::size_t>(eol - line));
          result.best.name.assign(SubStrView(text, ",", 3));
        }
      } else if (!(sq <= std::numeric_limits<double>::max()) && result.far_line == 0) {
        result.far_line = lines;
        result.far_not_finite = !std::isfinite(lon) || !std::isfinite(lat);
      }
    }
    if (own_end != ready_end || at_eof) break;

    // Carry the partial line to the front and read on.
    const std::size_t carry = have - ready;
    std::memmove(buffer, buffer + ready, carry);
    pos += ready;
    have = carry;
    if (pos >= end) break;
    const std::size_t line_bytes = carry - (carry > 0 && buffer[carry - 1] == '\r' ? 1 : 0);
    if (line_bytes > max_line_) {
      result.failure = {ReadFailure::Kind::LineTooLong, {}, lines + 1};
      return finish(ChunkResult::Stop::ReadFailed);
    }
  }
  return finish(ChunkResult::Stop::None);
}

}  // namespace pointtool
