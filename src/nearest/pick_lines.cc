// The line loop of NearestPick::Scan, built once for each instruction set that Highway targets
// and chosen at run time. Each line's first 64 bytes are sorted into bit masks of line ends and
// of the bytes that end a plain number; its end and its two number fields then come from bit
// scans, and a bound from the leading digits of its two numbers passes over the records
// that cannot be the nearest. The rest are read exactly, by NearestPick::Take.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "nearest/pick_lines.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nearest/digit_window.h"
#include "nearest/nearest_pick.h"
#include "text/leading_digits.h"

HWY_BEFORE_NAMESPACE();
namespace pointtool {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kBlock = 64;
static_assert(kBlock <= kPickPadding);

// Bit k stands for byte k of a 64-byte block.
struct BlockMasks {
  std::uint64_t ends;   // CR, LF
  std::uint64_t stops;  // every byte but "-", ".", "/" and the digits: a plain number ends there
};

// The bits of bytes 0 to k - 1, k <= 64.
inline std::uint64_t Below(int k) {
  return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
}

#if HWY_TARGET == HWY_SCALAR
inline bool InNumber(char c) { return static_cast<unsigned char>(c - '-') <= '9' - '-'; }

BlockMasks Classify(const char* p) {
  BlockMasks m{0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '\r' || p[i] == '\n') m.ends |= bit;
    if (!InNumber(p[i])) m.stops |= bit;
  }
  return m;
}

std::uint64_t EndsOf(const char* p) { return Classify(p).ends; }
#else
using Bytes = hn::CappedTag<std::uint8_t, kBlock>;
constexpr std::size_t kLanes = hn::MaxLanes(Bytes());
static_assert(kLanes >= 8 && kBlock % kLanes == 0);

// The mask of one vector as kLanes bits.
template <class M>
HWY_INLINE std::uint64_t Bits(M mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(Bytes(), mask, bytes);
  std::uint64_t bits;
  std::memcpy(&bits, bytes, sizeof bits);
  return bits;
}

template <class V>
HWY_INLINE auto LineEnds(V v) {
  const Bytes d;
  return hn::Or(hn::Eq(v, hn::Set(d, std::uint8_t{'\r'})),
                hn::Eq(v, hn::Set(d, std::uint8_t{'\n'})));
}

HWY_INLINE BlockMasks Classify(const char* p) {
  const Bytes d;
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(p);
  std::uint64_t ends = 0, in_number = 0;
  for (std::size_t i = 0; i < kBlock; i += kLanes) {
    const auto v = hn::LoadU(d, bytes + i);
    ends |= Bits(LineEnds(v)) << i;
    // "-" to "9" as one unsigned range.
    const auto offset = hn::Sub(v, hn::Set(d, std::uint8_t{'-'}));
    in_number |= Bits(hn::Lt(offset, hn::Set(d, std::uint8_t{'9' - '-' + 1}))) << i;
  }
  return {ends, ~in_number};
}

HWY_INLINE std::uint64_t EndsOf(const char* p) {
  const Bytes d;
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(p);
  std::uint64_t ends = 0;
  for (std::size_t i = 0; i < kBlock; i += kLanes) {
    ends |= Bits(LineEnds(hn::LoadU(d, bytes + i))) << i;
  }
  return ends;
}
#endif

// Whether the record of the line at `line`, whose first block is `m` and whose field 1 is a
// plain number ending at the "," at `comma`, surely lies farther from (px, py) than
// sqrt(best_sq): its squared distance, as Take computes it, would be larger. Looks only at the
// first block; `end` is the line end's place in it, 64 when it lies beyond.
HWY_INLINE bool SurelyFarther(const char* line, const BlockMasks& m, int comma, int end, double px,
                              double py, double best_sq) {
  double lo, hi;
  if (!LeadingDigitsBounds(line, lo, hi)) return false;
  // Rounding keeps order, so the squared distance is at least the square of the least gap,
  // and adding the other square never lowers it.
  const double gap_x = LeastGap(px, lo, hi);
  const double sq_x = gap_x * gap_x;
  if (sq_x > best_sq) return true;
  // Field 2 ends at the second "," or at the line end.
  const int second = std::countr_zero(m.stops & ~Below(comma + 1));
  if (second >= 64 || (second != end && line[second] != ',') ||
      !LeadingDigitsBounds(line + comma + 1, lo, hi)) {
    return false;
  }
  const double gap_y = LeastGap(py, lo, hi);
  return sq_x + gap_y * gap_y > best_sq;
}

}  // namespace

bool PickLines(NearestPick& pick, const char* first, const char* own_end, const char* ready_end) {
  const double px = pick.px(), py = pick.py();
  const std::size_t max_line = pick.max_line();
  double best_sq = pick.best_sq();
  DigitWindow window;  // the longitudes that can still win, as text
  window.Set(px, best_sq);
  std::uint64_t lines = pick.picked().lines;
  bool ok = true;
  const char* line = first;
  while (line < own_end) {
    const BlockMasks m = Classify(line);
    const int end = m.ends != 0 ? std::countr_zero(m.ends) : 64;
    // With no record kept yet best_sq is infinite and nothing is surely farther. Only a line
    // whose field 1 is a plain number up to its "," is judged.
    const int comma = std::countr_zero(m.stops);
    const bool far = comma < end && line[comma] == ',' &&
                     (window.Outside(line) || SurelyFarther(line, m, comma, end, px, py, best_sq));
    const char* eol = line + end;
    if (end == 64) {  // a long line: its end lies in a later block, before ready_end
      std::uint64_t ends;
      while ((ends = EndsOf(eol)) == 0) eol += kBlock;
      eol += std::countr_zero(ends);
    }
    if (static_cast<std::size_t>(eol - line) > max_line) {
      ok = false;
      break;
    }
    ++lines;
    if (!far) {
      const double now = pick.Take(line, eol, ready_end, lines);
      if (now != best_sq) {
        best_sq = now;
        window.Set(px, best_sq);
      }
    }
    line = eol + 1;
    if (*eol == '\r' && line < ready_end && *line == '\n') ++line;
  }
  pick.picked().lines = lines;
  return ok;
}

}  // namespace HWY_NAMESPACE
}  // namespace pointtool
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointtool {

HWY_EXPORT(PickLines);

bool NearestPick::Scan(const char* first, const char* own_end, const char* ready_end) {
  return HWY_DYNAMIC_DISPATCH(PickLines)(*this, first, own_end, ready_end);
}

}  // namespace pointtool
#endif
