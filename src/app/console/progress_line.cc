#include "app/console/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "messages/messages.h"
#include "text/utf8.h"

namespace pointtool {
namespace {

// The least of `what` that the line keeps before it leaves out the rate and the time left.
constexpr std::size_t kLeastWhat = 12;
constexpr std::string_view kLeftOut = "...";  // of one column on every terminal

struct Range {
  char32_t first, last;
};

// Where in Unicode the characters of two columns lie (East Asian Wide and Fullwidth).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};
// Combining marks and other characters of no width of their own.
constexpr Range kZero[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

bool In(const Range* begin, const Range* end, char32_t code) {
  return std::any_of(begin, end, [code](const Range& r) { return code >= r.first && code <= r.last; });
}

std::size_t Columns(char32_t code) {
  if (In(std::begin(kZero), std::end(kZero), code)) return 0;
  return In(std::begin(kWide), std::end(kWide), code) ? 2 : 1;
}

// The longest start of `text` that takes at most `room` columns.
std::string_view Head(std::string_view text, std::size_t room) {
  std::size_t at = 0, used = 0;
  while (at < text.size()) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    if (used + Columns(c.code) > room) break;
    used += Columns(c.code);
    at += c.bytes;
  }
  return text.substr(0, at);
}

// The longest end of `text` that takes at most `room` columns.
std::string_view Tail(std::string_view text, std::size_t room) {
  std::vector<std::size_t> starts;  // of every character
  for (std::size_t at = 0; at < text.size(); at += FirstUtf8Char(text.substr(at)).bytes) {
    starts.push_back(at);
  }
  std::size_t from = text.size(), used = 0;
  for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
    const std::size_t columns = Columns(FirstUtf8Char(text.substr(*start)).code);
    if (used + columns > room) break;
    used += columns;
    from = *start;
  }
  return text.substr(from);
}

// `text` in at most `room` columns: whole, or its two ends around "...", or, with too little
// room for both ends to say anything, its start.
std::string Fit(std::string_view text, std::size_t room) {
  if (DisplayColumns(text) <= room) return std::string(text);
  if (room < 3 * kLeftOut.size()) return std::string(Head(text, room));
  const std::size_t ends = room - kLeftOut.size();
  const std::size_t head = ends / 2;
  return std::string(Head(text, head)) + std::string(kLeftOut) +
         std::string(Tail(text, ends - head));
}

// The width of the terminal on `fd`, or 80 where it does not tell.
std::size_t TerminalColumns(int fd) {
  winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// `value` units (a count, or a rate per second) in whole units, as the line shows them.
std::string Amount(ProgressUnits units, double value) {
  // Below 2^64 the whole part converts exactly; a rate beyond it shows as the largest count.
  constexpr double kLimit = 0x1p64;
  const std::uint64_t whole =
      value < kLimit ? static_cast<std::uint64_t>(value) : ~std::uint64_t{0};
  return AmountText(units, whole, RecordWords::Short);
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::string what, Units units, const Progress& outer,
                           Timing timing)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      what_(std::move(what)),
      units_(units),
      timing_(timing),
      meter_(outer),
      next_draw_((Clock::now() + timing.delay).time_since_epoch().count()) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Finish() {
  const std::lock_guard lock(drawing_);
  if (drawn_ && !finished_) Put("\r\x1b[K");
  finished_ = true;
}

void ProgressLine::Advance(std::uint64_t units) const {
  meter_.Advance(units);
  if (!terminal_) return;
  Clock::rep due = next_draw_.load(std::memory_order_relaxed);
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now < due) return;
  const Clock::rep next =
      now + std::chrono::duration_cast<Clock::duration>(timing_.interval).count();
  // One thread takes the turn; the others go back to work.
  if (!next_draw_.compare_exchange_strong(due, next, std::memory_order_relaxed)) return;
  Draw();
}

void ProgressLine::Draw() const {
  const std::lock_guard lock(drawing_);
  if (finished_) return;
  // "\x1b[K" clears what a longer earlier line left to the right.
  Put("\r" + LineText(what_, units_, meter_.Read(), TerminalColumns(fd_)) + "\x1b[K");
  drawn_ = true;
}

std::string ProgressLine::LineText(const std::string& what, Units units,
                                   const ProgressMeter::Reading& reading, std::size_t columns) {
  // After `what`, in the order in which they are kept.
  std::vector<std::string> parts;
  char part[64];
  if (reading.total > 0) {
    std::snprintf(part, sizeof part, "  %3d%%",
                  static_cast<int>(std::floor(reading.Fraction() * 100)));
    parts.emplace_back(part);
  } else {
    parts.push_back("  " + Amount(units, static_cast<double>(reading.done)));
  }
  parts.push_back("  " + Fill(Tr("%1/秒"), {Amount(units, reading.Rate())}));
  if (const std::optional<double> left = reading.SecondsLeft()) {
    parts.push_back("  " + Fill(Tr("剩余 %1"), {ClockText(*left)}));
  }
  std::string after;
  for (const std::string& p : parts) after += p;
  if (columns == 0) return what + after;
  // The last column is left free: a terminal may wrap once it is written.
  const std::size_t room = columns - 1;
  const std::size_t least = std::min(DisplayColumns(what), kLeastWhat);
  while (!parts.empty() && least + DisplayColumns(after) > room) {
    parts.pop_back();
    after.clear();
    for (const std::string& p : parts) after += p;
  }
  return Fit(what, room - std::min(room, DisplayColumns(after))) + after;
}

std::size_t DisplayColumns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    columns += Columns(c.code);
    at += c.bytes;
  }
  return columns;
}

void ProgressLine::Put(const std::string& text) const {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd_, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a display that cannot be written is no reason to stop the work
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace pointtool
