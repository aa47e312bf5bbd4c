// A point list file held as the coordinates and places of its records, without their names: the
// form in which the batch query keeps a file of millions of lines in tens of bytes a line.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/unique_fd.h"
#include "pointfile/numberless_lines.h"
#include "pointfile/point_list_reader.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// One record: its coordinates as ParsePointLine reads them and where its line starts in the
// table's text.
struct TablePoint {
  double x = 0;  // longitude
  double y = 0;  // latitude
  std::uint64_t offset = 0;
};

// How a table is read; the result does not depend on it (but for the line length limit).
struct LoadOptions {
  unsigned threads = 1;                                // at least 1
  std::uint64_t range_bytes = std::uint64_t{4} << 20;  // the least bytes a thread takes, > 0
  std::size_t max_line_bytes = kMaxPointLineBytes;
};

class PointTable {
 public:
  PointTable() = default;  // closes the text when it goes
  PointTable(const PointTable&) = delete;
  PointTable& operator=(const PointTable&) = delete;

  // Reads the point list file at `path` once, its lines split as ReadPointList splits them
  // (CR LF, LF or a lone CR; a UTF-8 byte-order mark skipped; a UTF-16 file as its UTF-8 text)
  // and each line's coordinates read as ParsePointLine reads them.
  //
  // On success keeps, in file order, every record whose coordinates are both finite, counts
  // all lines, notes the first line with a coordinate that is not, counts the lines whose field
  // 1 or 2 holds no number (read as 0 there, records like any other), and keeps the text open for
  // Line(): the file itself, or a copy in an unnamed temporary file of the UTF-8 text of a
  // UTF-16 file or of what a file whose size says 0 (one of /proc) gave when read to its end.
  // Returns success then. Otherwise returns why, as ReadPointList would: the file cannot be
  // opened or read, is not a regular file, holds a line longer than options.max_line_bytes (its
  // number given), or is UTF-16 ending in an odd byte; when `progress` is cancelled it stops
  // and returns kCancelled. Polls `progress` before each
  // read. Reads ranges of whole lines on up to options.threads threads, and no range far past a
  // line too long. Call it once per table. Every system call, of the loading and of the table's
  // use afterwards, goes through `env`, which must outlive the table.
  Error Load(const std::string& path, const Progress& progress, Env& env,
             const LoadOptions& options = {});

  const std::vector<TablePoint>& points() const { return points_; }
  // Hands the records over, leaving none.
  std::vector<TablePoint> TakePoints() { return std::move(points_); }
  std::uint64_t lines() const { return lines_; }
  // The first line (from 1) with a coordinate too large for a double, 0 when there is none.
  std::uint64_t first_not_finite_line() const { return first_not_finite_line_; }
  // The lines whose field 1 or 2 holds no number: a header, a comment, a blank line.
  const NumberlessLines& numberless() const { return numberless_; }
  // The text is UTF-8 converted from UTF-16, not bytes of the code page.
  bool utf16() const { return utf16_; }
  int text_fd() const { return fd_.get(); }
  Env& env() const { return *env_; }
  std::size_t max_line_bytes() const { return max_line_; }

  // Whether the text that Line() reads is still that of the loading, as far as fstat of the file
  // tells: the same device, inode, size and modification time as when it was opened. Always so
  // for a copy. Returns success while it is; kFileChanged once it is not; kCannotRead with the
  // system's reason when fstat fails.
  Error CheckUnchanged() const;

 private:
  std::vector<TablePoint> points_;
  std::uint64_t lines_ = 0;
  std::uint64_t first_not_finite_line_ = 0;
  NumberlessLines numberless_;
  bool utf16_ = false;
  bool own_copy_ = false;  // the text is the copy, not the file
  struct stat info_ {};    // of the file, when opened
  Env* env_ = nullptr;
  UniqueFd fd_;
  std::size_t max_line_ = kMaxPointLineBytes;
};

// Reads lines of a loaded table's text by the offset of their start, through a small window of
// the text, so that lines asked for in ascending order of offset cost few reads.
class LineReader {
 public:
  // `window_bytes` (at least 1): how much is read at a time beyond the line asked for.
  explicit LineReader(const PointTable& table, std::size_t window_bytes = 4096);

  // The line that starts at `offset`, without its line end, valid until the next call. The text
  // is read again here, so a file changed since it was loaded may give other bytes, or fewer
  // when it has shrunk (then the line ends where the file does). Returns the system's reason
  // when a read fails.
  Error Line(std::uint64_t offset, std::string_view& line);

 private:
  Error Fill(std::uint64_t offset, std::size_t bytes);

  Env& env_;
  const int fd_;
  const std::size_t window_;
  const std::size_t max_line_;
  std::string buffer_;
  std::uint64_t start_ = 0;  // text offset of buffer_[0]
  bool at_eof_ = false;      // buffer_ reaches the end of the text
};

}  // namespace pointtool
