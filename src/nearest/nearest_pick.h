// The choice of the nearest record among the lines of a point list, made one buffer of complete
// lines at a time: how each line is split off and read, which records are passed over unread,
// and which one is kept. Every reader of the query (each chunk of an 8-bit file, the converted
// text of a UTF-16 one) hands its lines to one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pointfile/numberless_lines.h"

namespace pointtool {

// A record that a pick keeps: its coordinates as ParsePointLine reads them, its distance from the
// point in degrees, its line number (from 1) and its name, the bytes of field 3 as the reader
// passed them on.
struct NearestRecord {
  double longitude = 0;
  double latitude = 0;
  double distance = 0;
  std::uint64_t line = 0;
  std::string name;
};

// Bytes past the end of the lines handed to NearestPick::Scan that it may read (and ignores).
inline constexpr std::size_t kPickPadding = 64;

// What the lines handed over so far hold. Line numbers count from 1 at the first of them.
struct LinesPicked {
  std::uint64_t lines = 0;
  bool has_best = false;
  NearestRecord best;  // when has_best: the first of the nearest records at a finite distance
  // The first line whose distance is not finite, 0 when there is none. Such a record is farther
  // than every other and is never picked; it matters only when no record has a finite distance.
  std::uint64_t far_line = 0;
  bool far_not_finite = false;  // it has a coordinate too large for a double; else its squared
                                // distance overflows
  NumberlessLines numberless;  // the lines whose field 1 or 2 holds no number, near or far
};

// Adds to `earlier` what `later` picked among the lines right after those of `earlier`, as one
// pick over all of them would have picked it: the later best only when strictly nearer, the
// first far line, the lines without a number added, the line numbers of `later` moved past
// those of `earlier`. Returns whether
// the best record is now the later one.
bool AppendPicked(LinesPicked& earlier, LinesPicked&& later);

class NearestPick {
 public:
  // Picks for the point (px, py), which must be finite, among lines of at most `max_line_bytes`
  // bytes, line end not counted.
  NearestPick(double px, double py, std::size_t max_line_bytes);

  // Reads, in order, every line that starts in [first, own_end) with ParsePointLine's rules and
  // keeps the record nearest to the point: the least sqrt(dx² + dy²), the earlier on a tie.
  // Counts the lines whose field 1 or 2 holds no number, also among those passed over.
  // Preconditions: first <= own_end <= ready_end; every such line ends at a CR or LF before
  // ready_end; the byte before ready_end is a line end, and a CR there has no LF after it;
  // kPickPadding bytes from ready_end may be read.
  // Returns false at a line longer than the limit, which is left uncounted: its number is
  // picked().lines + 1, and nothing after it is read.
  //
  // The lines are split and far records passed over with the widest vector instructions that
  // the processor has, chosen at run time; the outcome is the same with every choice.
  bool Scan(const char* first, const char* own_end, const char* ready_end);

  // A pick for lines that come right after those handed to this one so far, to be appended to
  // it: for the same point, with no lines yet, and keeping only records nearer than this
  // one's best so far, since no other can win.
  NearestPick Successor() const;

  // Takes the lines of `later`, a Successor of this pick, as if they had been handed to this one
  // after its own.
  void Append(NearestPick& later);

  const LinesPicked& picked() const { return picked_; }
  LinesPicked& picked() { return picked_; }

  // For the line loop of Scan.
  double px() const { return px_; }
  double py() const { return py_; }
  std::size_t max_line() const { return max_line_; }
  // The squared distance that a record must be below to be kept; infinity before the first.
  double best_sq() const { return best_sq_; }

  // Reads the line [line, eol), number `number`, exactly as ParsePointLine reads it, keeps it
  // when it is nearer than the best so far, counts it in picked().numberless when field 1 or 2
  // holds no number, and returns best_sq(). eol is its CR or LF, before ready_end. The caller
  // counts the lines in picked().lines.
  double Take(const char* line, const char* eol, const char* ready_end, std::uint64_t number);

 private:
  const double px_, py_;
  const std::size_t max_line_;
  double best_sq_;  // squared distance of the best record so far, infinity before the first
  LinesPicked picked_;
};

// The instruction sets that NearestPick::Scan is built for and this processor runs, best first,
// by name; the last is the build's baseline. Scan uses the first unless told otherwise.
std::vector<std::string> PickTargetNames();

// Makes every NearestPick::Scan use the instruction set PickTargetNames()[index] from now on, or
// the best again for an index out of range (-1). For tests and benches: the outcome never
// depends on the choice.
void ForcePickTarget(int index);

}  // namespace pointtool
