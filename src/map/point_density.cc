#include "map/point_density.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "map/pixel_number.h"
#include "platform/parallel_for.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"
#include "pointfile/read_only_file.h"
#include "text/plain_number.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

constexpr std::size_t kReadBytes = std::size_t{128} << 10;
constexpr std::size_t kPadding = 64;  // past the buffer's end, for the sentinel line end

// One thread's counts and nearest records.
class Binner {
 public:
  Binner(const MapView& view, const DensityOptions& options, bool utf8_names)
      : view_(view),
        options_(options),
        utf8_names_(utf8_names),
        left_(view.ToPoint({0, 0}).x),
        top_(view.ToPoint({0, 0}).y),
        width_(view.size.width()),
        height_(view.size.height()),
        low_(static_cast<std::size_t>(width_) * height_),
        // A longitude read approximately errs by less than 1e-12 degree below 1000: these
        // margins, far wider, keep every record that may fall on the picture or be kept.
        west_of_picture_(left_ - 1e-9),
        east_of_picture_(left_ + width_ / view.pixels_per_degree + 1e-9),
        near_x_(options.near_to ? options.near_to->x : 0),
        near_reach_(options.near_to && options.near_count > 0 ? HUGE_VAL : -1) {}

  // Whether the record at approximately longitude `x` may be passed over without reading more:
  // no extent is wanted, it lies off the picture, and it is farther from P than the nearest
  // records kept so far.
  bool PassesOver(double x) const {
    return !options_.extent && (x < west_of_picture_ || x > east_of_picture_) &&
           std::fabs(x - near_x_) > near_reach_;
  }
  // A record passed over.
  void PassOver() { ++records_; }

  // One record, `line` its text for the name should it be kept.
  void Add(double x, double y, std::string_view line, std::uint64_t order) {
    ++records_;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    west_ = std::min(west_, x);
    east_ = std::max(east_, x);
    south_ = std::min(south_, y);
    north_ = std::max(north_, y);
    // Pixel (floor(col), floor(row)); for the numbers not below 0 that fall on the picture,
    // floor is the truncation of the conversion.
    const double col = (x - left_) * view_.pixels_per_degree;
    const double row = (top_ - y) * view_.pixels_per_degree;
    if (col >= 0 && col < width_ && row >= 0 && row < height_) {
      const std::size_t i = static_cast<std::size_t>(row) * width_ + static_cast<std::size_t>(col);
      if (++low_[i] == 0) {
        if (high_.empty()) high_.resize(low_.size());
        ++high_[i];
      }
    }
    if (options_.near_to && options_.near_count > 0) Keep(x, y, line, order);
  }

  // Adds these counts of rows [first, last) to `counts`.
  void AddRowsTo(std::vector<std::uint32_t>& counts, std::size_t first, std::size_t last) const {
    const std::size_t w = static_cast<std::size_t>(width_);
    for (std::size_t i = first * w; i < last * w; ++i) counts[i] += low_[i];
    if (high_.empty()) return;
    for (std::size_t i = first * w; i < last * w; ++i) counts[i] += high_[i] << 8;
  }

  std::size_t pixels() const { return low_.size(); }

  // Adds `other`'s records, but for its counts (AddRowsTo), to these.
  void Merge(Binner& other) {
    records_ += other.records_;
    west_ = std::min(west_, other.west_);
    east_ = std::max(east_, other.east_);
    south_ = std::min(south_, other.south_);
    north_ = std::max(north_, other.north_);
    for (Kept& kept : other.near_) Insert(std::move(kept));
  }

  // The density of these records, `counts` theirs and those merged into them.
  PointDensity Finish(std::vector<std::uint32_t> counts) && {
    PointDensity density;
    density.view = view_;
    density.records = records_;
    if (options_.extent && west_ <= east_) density.extent = {west_, east_, south_, north_, false};
    for (std::uint32_t count : counts) {
      density.shown += count;
      density.most = std::max(density.most, count);
    }
    density.counts = std::move(counts);
    std::sort(near_.begin(), near_.end());
    for (Kept& kept : near_) density.near.push_back(std::move(kept.point));
    return density;
  }

 private:
  struct Kept {
    NamedPoint point;
    std::uint64_t order;  // in the file, for ties
    bool operator<(const Kept& other) const {
      return point.squared != other.point.squared ? point.squared < other.point.squared
                                                  : order < other.order;
    }
  };

  void Keep(double x, double y, std::string_view line, std::uint64_t order) {
    const double squared = SquaredDistance(*options_.near_to, {x, y});
    if (!std::isfinite(squared)) return;
    if (near_.size() == options_.near_count && !(Kept{{{}, {}, squared}, order} < near_.front())) {
      return;
    }
    // The name only for a record that is kept: most are not.
    Insert({{{x, y}, ShownName(ParsePointLine(line).name, utf8_names_), squared}, order});
  }

  // Into the heap of the nearest, its farthest at the front.
  void Insert(Kept kept) {
    if (near_.size() == options_.near_count) {
      if (!(kept < near_.front())) return;
      std::pop_heap(near_.begin(), near_.end());
      near_.pop_back();
    }
    near_.push_back(std::move(kept));
    std::push_heap(near_.begin(), near_.end());
    // A record whose longitude alone puts it farther than the farthest one kept is not kept.
    if (near_.size() == options_.near_count) {
      near_reach_ = std::sqrt(near_.front().point.squared) * (1 + 1e-9) + 1e-9;
    }
  }

  const MapView view_;
  const DensityOptions& options_;
  const bool utf8_names_;
  const double left_, top_;
  const int width_, height_;
  // Each pixel's count is low_ + 256 × high_: a byte a pixel keeps a thread's counts in its
  // own cache for any picture up to about a megapixel, and high_ is made only when some pixel
  // reaches 256.
  std::vector<std::uint8_t> low_;
  std::vector<std::uint32_t> high_;
  std::uint64_t records_ = 0;
  // The extent of the finite records; west_ > east_ while there is none.
  double west_ = HUGE_VAL, east_ = -HUGE_VAL, south_ = HUGE_VAL, north_ = -HUGE_VAL;
  std::vector<Kept> near_;
  const double west_of_picture_, east_of_picture_;
  const double near_x_;
  double near_reach_;  // how far in longitude from P a record may yet be kept; -1: none is
};

// Bins the line at `line`, of the buffer whose sentinel LF is at `stop`, whose end lies before
// that, at file offset `line_at`; returns the next line's start, or nullptr for a line longer
// than the limit.
[[gnu::always_inline]] inline const char* BinLine(const char* line, const char* stop,
                                                  std::uint64_t line_at, Binner& binner) {
  // The writer's "number,number" first, as ReadPointCoordinates reads it, so that the search
  // for the line end starts past the numbers (past the longitude, for a record passed over);
  // anything else is read from the whole line.
  double x = 0, y = 0;
  const char* numbers_end = nullptr;
  bool passed_over = false;
  CoordinateDigits digits;
  if (const char* q = ReadCoordinateDigits(line, digits); q != nullptr && *q == ',') {
    if (binner.PassesOver(digits.Approximate())) {
      numbers_end = q;
      passed_over = true;
    } else {
      x = digits.Exact();
      numbers_end = ReadPixelCoordinate(q + 1, y);
    }
  }
  const char* eol = FindLineEnd(numbers_end != nullptr ? numbers_end : line);
  if (static_cast<std::size_t>(eol - line) > kMaxPointLineBytes) return nullptr;
  if (passed_over) {
    binner.PassOver();
  } else {
    if (numbers_end == nullptr) ReadPointCoordinates(line, eol, stop + 1, x, y);
    binner.Add(x, y, std::string_view(line, static_cast<std::size_t>(eol - line)), line_at);
  }
  return eol + (eol < stop && *eol == '\r' && eol[1] == '\n' ? 2 : 1);
}

// Bins the lines that start in [first, own_end), each of which ends before `stop`'s sentinel
// or at it; `first_at` is the file offset of `first`. Returns the start of the line after the
// last of them, or nullptr for a line longer than the limit. Each line's start hangs on the
// line before it: the two halves of the lines, walked side by side, give the processor two such
// chains to work on at once.
const char* BinLines(const char* first, const char* own_end, const char* stop,
                     std::uint64_t first_at, Binner& binner) {
  const auto at = [first, first_at](const char* line) {
    return first_at + static_cast<std::uint64_t>(line - first);
  };
  // The second half's first line: the one after the line end at or past the middle.
  const char* split = own_end;
  if (own_end - first >= 2) {
    const char* eol = FindLineEnd(first + (own_end - first) / 2 - 1);
    if (eol < own_end) split = std::min(own_end, eol + (*eol == '\r' && eol[1] == '\n' ? 2 : 1));
  }
  const char* a = first;
  const char* b = split;
  while (a < split && b < own_end) {
    a = BinLine(a, stop, at(a), binner);
    if (a == nullptr) return nullptr;
    b = BinLine(b, stop, at(b), binner);
    if (b == nullptr) return nullptr;
  }
  while (a < split) {
    a = BinLine(a, stop, at(a), binner);
    if (a == nullptr) return nullptr;
  }
  while (b < own_end) {
    b = BinLine(b, stop, at(b), binner);
    if (b == nullptr) return nullptr;
  }
  // The first half ends where the second begins: `a` reaches `split` exactly.
  return b;
}

// Hands each line that starts in [begin, end) of the 8-bit file to `binner`, reading past `end`
// to finish the last of them.
Error BinRange(const ReadOnlyFile& file, std::uint64_t data_start, std::uint64_t begin,
               std::uint64_t end, char* buffer, Binner& binner, const Progress& progress) {
  Env& env = file.env();
  const std::uint64_t size = file.size();
  std::uint64_t start = begin;
  if (begin > data_start) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    const std::uint64_t reach = std::min(size, begin + LineStartReach(kMaxPointLineBytes));
    if (Error error = FindLineStart(file.fd(), size, begin, reach, buffer, kReadBytes, start, env)) {
      return error;
    }
    if (start >= reach && reach < end) return Error(ErrorCode::kLineTooLong);
  }
  // The bytes before the first line start belong to the range before; reads past `end` to the
  // next: counted once each, the reports add up to the file's size.
  progress.Advance(std::min(start, end) - begin);
  std::uint64_t at = start;  // the file offset of the next read
  std::size_t carry = 0;     // bytes of a line carried to the buffer's front
  while (true) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    std::size_t done = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, size - at));
    if (Error error = ReadAt(file.fd(), buffer + carry, want, at, done, env)) return error;
    progress.Advance(at < end ? std::min<std::uint64_t>(done, end - at) : 0);
    at += done;
    const bool last = done < kReadBytes || at >= size;
    const std::size_t have = carry + done;
    buffer[have] = '\n';  // ends a last line without a line end, and bounds the number reader
    // The readers look up to 24 bytes past a line's start, and the line end search 15 past the
    // line end: bytes of their own there.
    std::memset(buffer + have + 1, 0, kPadding - 1);
    const char* const stop = buffer + have;
    // The lines that end in this read: all of them at the file's end; else those up to its last
    // CR or LF, but for a CR in its last byte, which an LF in the next read may follow.
    const char* ready = stop + 1;
    if (!last) {
      ready = buffer;
      for (const char* p = stop - 1; p >= buffer; --p) {
        if ((*p == '\n' || *p == '\r') && !(*p == '\r' && p + 1 == stop)) {
          ready = p + 1;
          break;
        }
      }
    }
    const std::uint64_t first_at = at - have;  // the file offset of buffer[0]
    // The lines of this range among them: those that start before `end`.
    const std::uint64_t own = end > first_at ? end - first_at : 0;
    const char* const own_end =
        own < static_cast<std::uint64_t>(ready - buffer) ? buffer + own : ready;
    const char* line = buffer;
    if (line < own_end) {
      line = BinLines(buffer, own_end, stop, first_at, binner);
      if (line == nullptr) return Error(ErrorCode::kLineTooLong);
    }
    const std::uint64_t line_at = first_at + static_cast<std::uint64_t>(line - buffer);
    if (line_at >= end || last) return {};
    carry = static_cast<std::size_t>(stop - line);
    if (carry > kMaxPointLineBytes) return Error(ErrorCode::kLineTooLong);
    std::memmove(buffer, line, carry);
  }
}

// The ranges know where a line is too long but not its number, which takes the lines before it
// counted: read from the top, on this failure alone; `found` stands should that reading find no
// such line (the file changed meanwhile).
Error TooLongLine(const std::string& path, Error found, const Progress& progress, Env& env) {
  Error error = ReadPointList(path, [&progress](std::string_view) { return !progress.Cancelled(); },
                              env);
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  return error ? error : found;
}

// UTF-16 text (or a file whose size says nothing): the point list binned line by line on this
// thread.
Result<PointDensity> BinLineByLine(const std::string& path, const MapView& view,
                                   const DensityOptions& options, bool utf16,
                                   const Progress& progress, Env& env) {
  Binner binner(view, options, utf16);
  std::uint64_t order = 0;
  const Error error = ReadPointList(
      path,
      [&](std::string_view line) {
        if (progress.Cancelled()) return false;
        const PointRecord record = ParsePointLine(line);
        binner.Add(record.longitude, record.latitude, line, order++);
        return true;
      },
      env);
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (error) return error;
  std::vector<std::uint32_t> counts(binner.pixels());
  binner.AddRowsTo(counts, 0, static_cast<std::size_t>(view.size.height()));
  return std::move(binner).Finish(std::move(counts));
}

// An 8-bit point list binned in ranges of lines on every core, each thread into a grid of its
// own, the grids added up at the end.
Result<PointDensity> BinInRanges(const std::string& path, const ReadOnlyFile& file,
                                 const TextStart& text, const MapView& view,
                                 const DensityOptions& options, const Progress& progress,
                                 Env& env) {
  // A grid of a byte a pixel per thread: for a large picture fewer threads, so that the grids
  // stay within about 512 MiB together.
  const std::uint64_t pixels = static_cast<std::uint64_t>(view.size.width()) *
                               static_cast<std::uint64_t>(view.size.height());
  const unsigned threads = static_cast<unsigned>(std::clamp<std::uint64_t>(
      (std::uint64_t{512} << 20) / std::max<std::uint64_t>(pixels, 1), 1,
      options.threads > 0 ? options.threads : CoresAvailable(env)));
  const std::uint64_t bytes = file.size() - text.offset;
  const std::uint64_t step =
      options.chunk_bytes > 0
          ? options.chunk_bytes
          : std::max<std::uint64_t>(std::uint64_t{4} << 20, bytes / (std::uint64_t{threads} * 4) + 1);
  const std::size_t chunks = static_cast<std::size_t>((bytes + step - 1) / step);
  std::mutex mutex;
  Error first_error;
  std::uint64_t first_error_at = ~std::uint64_t{0};
  struct State {
    std::unique_ptr<char[]> buffer;
    Binner binner;
  };
  // Each thread's counts, kept past its end to be added up once all have ended.
  std::vector<std::shared_ptr<State>> states;
  ParallelFor(
      threads, chunks, 1,
      [&] {
        auto state = std::make_shared<State>(State{
            std::unique_ptr<char[]>(new char[kMaxPointLineBytes + kReadBytes + kPadding]),
            Binner(view, options, false)});
        const std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        return state;
      },
      [&](std::shared_ptr<State>& state, std::size_t first, std::size_t) {
        const std::uint64_t begin = text.offset + first * step;
        const std::uint64_t end = std::min(file.size(), begin + step);
        Error error =
            BinRange(file, text.offset, begin, end, state->buffer.get(), state->binner, progress);
        if (!error) return;
        const std::lock_guard<std::mutex> lock(mutex);
        // The failure nearest the file's start is the one a reader from the top would meet.
        if (begin < first_error_at) {
          first_error = std::move(error);
          first_error_at = begin;
        }
      });
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (first_error.Is(ErrorCode::kLineTooLong)) {
    return TooLongLine(path, std::move(first_error), progress, env);
  }
  if (first_error) return first_error;
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(view.size.width()) *
                                    static_cast<std::size_t>(view.size.height()));
  if (states.empty()) return std::move(Binner(view, options, false)).Finish(std::move(counts));
  // The threads' counts added up a band of rows at a time, on every core.
  ParallelFor(threads, static_cast<std::size_t>(view.size.height()), 16,
              [&](std::size_t first, std::size_t last) {
                for (const auto& state : states) state->binner.AddRowsTo(counts, first, last);
              });
  Binner& total = states[0]->binner;
  for (std::size_t i = 1; i < states.size(); ++i) total.Merge(states[i]->binner);
  return std::move(total).Finish(std::move(counts));
}

}  // namespace

Result<PointDensity> BinPointFile(const std::string& path, const MapView& view,
                                  const DensityOptions& options, const Progress& progress,
                                  Env& env) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart text;
  if (Error error = ReadTextStart(file.fd(), text, env)) return error;
  progress.Begin(file.size() - text.offset);
  if (text.form != TextStart::Form::Bytes || file.size() == 0) {
    return BinLineByLine(path, view, options, text.form != TextStart::Form::Bytes, progress, env);
  }
  return BinInRanges(path, file, text, view, options, progress, env);
}

Result<std::vector<Point>> SamplePointFile(const std::string& path, std::size_t count,
                                           const Progress& progress, Env& env) {
  std::vector<Point> kept;
  if (count == 0) return kept;
  std::uint64_t stride = 1, seen = 0;
  const Error error = ReadPointList(
      path,
      [&](std::string_view line) {
        if (progress.Cancelled()) return false;
        if (seen++ % stride != 0) return true;
        const PointRecord record = ParsePointLine(line);
        kept.push_back({record.longitude, record.latitude});
        // Twice as many as wanted: keep every other one from here on.
        if (kept.size() >= 2 * count) {
          for (std::size_t i = 0; 2 * i < kept.size(); ++i) kept[i] = kept[2 * i];
          kept.resize((kept.size() + 1) / 2);
          stride *= 2;
        }
        return true;
      },
      env);
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (error) return error;
  if (kept.size() > count) {
    for (std::size_t i = 0; 2 * i < kept.size(); ++i) kept[i] = kept[2 * i];
    kept.resize((kept.size() + 1) / 2);
  }
  return kept;
}

}  // namespace pointtool
