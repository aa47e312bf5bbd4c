// The line loop of NearestPick::Scan, built once for each instruction set that Highway targets
// and chosen at run time. Each line's first 64 bytes are sorted into bit masks of line ends and
// of the bytes that end a plain number; its end and its two number fields then come from bit
// scans, and a bound from the leading digits of its two numbers passes over the records
// that cannot be the nearest. The rest are read exactly, by NearestPick::Take. The two halves
// of a buffer's lines are walked side by side.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "nearest/pick_lines.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/targets.h>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nearest/digit_window.h"
#include "nearest/nearest_pick.h"
#include "pointfile/line_end.h"
#include "pointfile/numberless_lines.h"
#include "text/leading_digits.h"

HWY_BEFORE_NAMESPACE();
namespace pointtool {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kBlock = 64;
static_assert(kBlock <= kPickPadding);
// The fast path looks for field 1's end only this far: a coordinate is shorter.
constexpr std::size_t kHead = 32;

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

std::uint64_t HeadStops(const char* p) {
  std::uint64_t stops = ~Below(kHead);
  for (std::size_t i = 0; i < kHead; ++i) {
    if (!InNumber(p[i])) stops |= std::uint64_t{1} << i;
  }
  return stops;
}
#else
using Bytes = hn::CappedTag<std::uint8_t, kBlock>;
constexpr std::size_t kLanes = hn::MaxLanes(Bytes());
static_assert(kLanes >= 8 && kBlock % kLanes == 0);

// The mask of one vector as kLanes bits.
template <class M>
HWY_INLINE std::uint64_t Bits(M mask) {
  std::uint8_t bytes[8];
  hn::StoreMaskBits(Bytes(), mask, bytes);
  // Only the bytes stored: merging them into a zeroed word costs the loop several operations.
  if constexpr (kLanes == 64) {
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
  } else if constexpr (kLanes == 32) {
    std::uint32_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
  } else if constexpr (kLanes == 16) {
    std::uint16_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return bits;
  } else {
    return bytes[0];
  }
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

HWY_INLINE std::uint64_t HeadStops(const char* p) {
  const Bytes d;
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(p);
  std::uint64_t in_number = 0;
  for (std::size_t i = 0; i < kHead; i += kLanes) {
    const auto offset = hn::Sub(hn::LoadU(d, bytes + i), hn::Set(d, std::uint8_t{'-'}));
    in_number |= Bits(hn::Lt(offset, hn::Set(d, std::uint8_t{'9' - '-' + 1}))) << i;
  }
  return ~in_number | ~Below(kHead);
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

HWY_INLINE bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether the field at `field` surely holds a number: it begins with a digit, or with "-" and a
// digit. Reads two bytes.
HWY_INLINE bool LeadsWithNumber(const char* field) {
  return IsDigit(field[0]) || (field[0] == '-' && IsDigit(field[1]));
}

// Whether the bytes at `at` are a "," and then the start of a field that surely holds a number:
// a digit, or "-" and a digit. The "," and the common case, a digit, are tested at once, in
// 32-bit arithmetic (16-bit immediates stall the decoder).
HWY_INLINE bool CommaThenNumber(const char* at) {
  std::uint16_t pair;
  std::memcpy(&pair, at, sizeof pair);
  const std::uint32_t w = pair;
  // The second byte lowest, the first highest.
  const std::uint32_t x = std::endian::native == std::endian::little
                              ? std::rotr(w, 8)
                              : ((w >> 8) << 24) | (w & 0xFF);
  // Below 10 only for a "," and a digit: any other first byte leaves a high difference, and a
  // second byte below "0" borrows from it.
  if (x - ((std::uint32_t{','} << 24) | '0') < 10) return true;
  return at[0] == ',' && at[1] == '-' && IsDigit(at[2]);
}

// A record passed over unread by OtherLine, whose field 1 or 2 may hold no number: counts it
// when one does not. Out of line: a file of plain records has next to none of them.
HWY_NOINLINE void NoteNumberless(NearestPick& pick, const char* line, const char* eol,
                                 std::uint64_t number) {
  if (!CoordinatesHoldNumbers(std::string_view(line, static_cast<std::size_t>(eol - line)))) {
    pick.picked().numberless.Note(number);
  }
}

// What the line loop carries from line to line.
struct LoopState {
  double px, py;
  std::size_t max_line;
  double best_sq;
  DigitWindow window;  // the longitudes that can still win, as text
  std::uint64_t lines;
};

// The start of the line after the one whose line end is at `eol`.
HWY_INLINE const char* NextLine(const char* eol, const char* ready_end) {
  const char* const next = eol + 1;
  return *eol == '\r' && next < ready_end && *next == '\n' ? next + 1 : next;
}

// Every line that the fast path of PickLines does not pass over: one that may be nearer, is
// long, or is not a plain record. Reads it, keeps it when it is nearer, and returns its line
// end, or nullptr when it is longer than the limit. Out of line, so that the fast path stays
// small and keeps its registers.
HWY_NOINLINE const char* OtherLine(NearestPick& pick, LoopState& state, const char* line,
                                   const char* ready_end) {
  const BlockMasks m = Classify(line);
  const int end = std::countr_zero(m.ends);  // 64: beyond the first block
  const int comma = std::countr_zero(m.stops);
  const bool far = comma < end && line[comma] == ',' &&
                   (state.window.Outside(line) ||
                    SurelyFarther(line, m, comma, end, state.px, state.py, state.best_sq));
  const char* eol = line + end;
  if (end == 64) {  // a long line: its end lies in a later block, before ready_end
    std::uint64_t ends;
    while ((ends = EndsOf(eol)) == 0) eol += kBlock;
    eol += std::countr_zero(ends);
  }
  if (static_cast<std::size_t>(eol - line) > state.max_line) return nullptr;
  ++state.lines;
  if (far) {
    // Field 1 ends at the "," at `comma`; Take counts the lines that it reads.
    if (!LeadsWithNumber(line) || !LeadsWithNumber(line + comma + 1)) {
      NoteNumberless(pick, line, eol, state.lines);
    }
  } else {
    const double now = pick.Take(line, eol, ready_end, state.lines);
    if (now != state.best_sq) {
      state.best_sq = now;
      state.window.Set(state.px, state.best_sq);
    }
  }
  return eol;
}

// A run of lines that the loop walks, and the pick that its lines go to.
struct Stream {
  NearestPick& pick;
  LoopState state;
  const char* line;     // the next line
  const char* own_end;  // the lines that start before it are this run's
};

Stream StreamOf(NearestPick& pick, const char* first, const char* own_end) {
  Stream stream{
      pick,
      {pick.px(), pick.py(), pick.max_line(), pick.best_sq(), {}, pick.picked().lines},
      first,
      own_end};
  stream.state.window.Set(stream.state.px, stream.state.best_sq);
  return stream;
}

// Walks the next line of `stream`, whose line ends lie before ready_end. Returns false at a
// line longer than the limit, which it leaves uncounted. Lines up to `fast_end` bytes long,
// line end not counted, can take the fast path.
// `passed` counts the lines passed over since stream.state.lines was last brought up to date,
// kept apart so that it can stay in a register.
HWY_INLINE bool Step(Stream& stream, std::uint64_t& passed, int fast_end,
                     const char* ready_end) {
  const char* const line = stream.line;
  const int end = std::countr_zero(EndsOf(line));  // 64: beyond the first block
  const int comma = std::countr_zero(HeadStops(line));
  const char* eol;
  // Most lines of a large file: field 1 a plain number up to its ",", whose leading digits put
  // it outside the window, and field 2 one that begins as a number. With no record kept yet the
  // window holds every value. Field 1 then holds a number too: Outside judges only one with
  // digits before its ".".
  if (comma < end && end <= fast_end && CommaThenNumber(line + comma) &&
      stream.state.window.Outside(line)) [[likely]] {
    ++passed;
    eol = line + end;
  } else {
    stream.state.lines += passed;
    passed = 0;
    eol = OtherLine(stream.pick, stream.state, line, ready_end);
    if (eol == nullptr) return false;
  }
  stream.line = NextLine(eol, ready_end);
  return true;
}

// The start of the first line that starts in the second half of [first, own_end), or own_end.
const char* SecondHalf(const char* first, const char* own_end, const char* ready_end) {
  if (own_end - first < 2) return own_end;
  const char* const eol = FindLineEnd(first + (own_end - first) / 2 - 1, own_end);
  return eol == own_end ? own_end : std::min(NextLine(eol, ready_end), own_end);
}

}  // namespace

bool PickLines(NearestPick& pick, const char* first, const char* own_end, const char* ready_end) {
  // Each line's start hangs on the line before it; the two halves of the lines, walked side by
  // side, give the processor two such chains to work on at once. The second half's records go
  // to a pick of their own, handed back at the end as if read after the first.
  const char* const split = SecondHalf(first, own_end, ready_end);
  NearestPick later = pick.Successor();
  Stream a = StreamOf(pick, first, split);
  Stream b = StreamOf(later, split, own_end);
  const int fast_end = static_cast<int>(std::min<std::size_t>(63, pick.max_line()));
  bool a_ok = true, b_ok = true;
  std::uint64_t a_passed = 0, b_passed = 0;
  while (a_ok && b_ok && a.line < a.own_end && b.line < b.own_end) {
    a_ok = Step(a, a_passed, fast_end, ready_end);
    b_ok = Step(b, b_passed, fast_end, ready_end);
  }
  while (a_ok && a.line < a.own_end) a_ok = Step(a, a_passed, fast_end, ready_end);
  pick.picked().lines = a.state.lines + a_passed;
  if (!a_ok) return false;
  while (b_ok && b.line < b.own_end) b_ok = Step(b, b_passed, fast_end, ready_end);
  later.picked().lines = b.state.lines + b_passed;
  pick.Append(later);
  return b_ok;
}

}  // namespace HWY_NAMESPACE
}  // namespace pointtool
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointtool {
namespace {

using PickFunction = bool (*)(NearestPick&, const char*, const char*, const char*);

struct PickTarget {
  const char* name;
  PickFunction function;
};

#if HWY_ARCH_X86
// Whether the processor and the system run code built for each of Highway's x86 targets: the
// features each one's compiler flags allow, as Highway's own library checks them. Its choice
// is not used because loading that library costs every process several milliseconds.
bool HasF16c() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_F16C) != 0;
}
bool RunsSsse3() { return __builtin_cpu_supports("ssse3"); }
bool RunsSse4() {
  return RunsSsse3() && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
         __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
}
bool RunsAvx2() {
  return RunsSse4() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("fma") && HasF16c();
}
bool RunsAvx3() {
  return RunsAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
#endif

// Best first; the last is the build's baseline, which every processor it runs on runs.
std::vector<PickTarget> SupportedTargets() {
  std::vector<PickTarget> targets;
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX3
  if (RunsAvx3()) targets.push_back({"AVX3", &N_AVX3::PickLines});
#endif
#if HWY_TARGETS & HWY_AVX2
  if (RunsAvx2()) targets.push_back({"AVX2", &N_AVX2::PickLines});
#endif
#if HWY_TARGETS & HWY_SSE4
  if (RunsSse4()) targets.push_back({"SSE4", &N_SSE4::PickLines});
#endif
#if HWY_TARGETS & HWY_SSSE3
  if (RunsSsse3()) targets.push_back({"SSSE3", &N_SSSE3::PickLines});
#endif
#endif
  targets.push_back({hwy::TargetName(HWY_STATIC_TARGET), &HWY_STATIC_DISPATCH(PickLines)});
  return targets;
}

const std::vector<PickTarget>& Targets() {
  static const std::vector<PickTarget> targets = SupportedTargets();
  return targets;
}

std::atomic<int> forced_target{-1};

}  // namespace

std::vector<std::string> PickTargetNames() {
  std::vector<std::string> names;
  for (const PickTarget& target : Targets()) names.emplace_back(target.name);
  return names;
}

void ForcePickTarget(int index) { forced_target.store(index, std::memory_order_relaxed); }

bool NearestPick::Scan(const char* first, const char* own_end, const char* ready_end) {
  const std::vector<PickTarget>& targets = Targets();
  const int forced = forced_target.load(std::memory_order_relaxed);
  const PickTarget& target =
      forced >= 0 && forced < static_cast<int>(targets.size()) ? targets[forced] : targets[0];
  return target.function(*this, first, own_end, ready_end);
}

}  // namespace pointtool
#endif
