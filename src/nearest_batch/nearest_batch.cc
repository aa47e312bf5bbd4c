#include "nearest_batch/nearest_batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "nearest/nearest_scan.h"
#include "nearest/result_text.h"
#include "nearest_batch/display_name.h"
#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "text/fields.h"

namespace pointtool {
namespace {

unsigned CoresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(i) for i in [0, count) on up to `threads` threads, the caller's among them. The
// first exception thrown (out of memory, in practice) is rethrown once all have stopped.
template <typename Work>
void ParallelFor(unsigned threads, std::size_t count, std::size_t step, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto run = [&]() noexcept {
    try {
      for (std::size_t i = next.fetch_add(step); i < count; i = next.fetch_add(step)) {
        work(i, std::min(i + step, count));
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, (count + step - 1) / step);
  try {
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(run);
  } catch (const std::exception&) {
    // No more threads to be had: those running, and this one, share the work.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

BatchOutcome Failure(std::string message) {
  return {BatchOutcome::Kind::Failed, std::move(message)};
}

// The warning for a table that could not be loaded, as the single query gives it.
BatchOutcome LoadFailure(const ReadFailure& failure, const std::string& shown) {
  if (failure.kind == ReadFailure::Kind::CannotRead && failure.reason.value() == ECANCELED) {
    return {BatchOutcome::Kind::Cancelled, {}};
  }
  NearestScan scan;
  scan.kind = NearestScan::Kind::ReadFailed;
  scan.failure = failure;
  return Failure(NearestFailureText(scan, shown));
}

constexpr std::uint32_t kNoRecord = std::numeric_limits<std::uint32_t>::max();

// The lines of the queries [first, last) into `out`: the query's name, ",", the result text.
void MakeLines(const PointTable& queries, const PointTable& records,
               const std::vector<std::uint32_t>& winners, std::size_t first, std::size_t last,
               LineReader& query_lines, LineReader& record_lines, std::string& out) {
  const std::vector<TablePoint>& q = queries.points();
  const std::vector<TablePoint>& r = records.points();
  // The winners' names in the order of their lines, so that the reads go forward.
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) order.emplace_back(r[winners[i]].offset, i - first);
  std::sort(order.begin(), order.end());
  std::string names;
  std::vector<std::pair<std::size_t, std::size_t>> name_at(last - first);
  std::uint64_t previous = std::numeric_limits<std::uint64_t>::max();
  std::pair<std::size_t, std::size_t> previous_at;
  for (const auto& [offset, k] : order) {
    if (offset != previous) {
      std::string_view line;
      if (!record_lines.Line(offset, line)) throw std::system_error(errno, std::generic_category());
      const std::size_t at = names.size();
      AppendDisplayName(names, SubStrView(line, ",", 3), records.utf16());
      previous = offset;
      previous_at = {at, names.size() - at};
    }
    name_at[k] = previous_at;
  }

  out.clear();
  for (std::size_t i = first; i < last; ++i) {
    std::string_view line;
    if (!query_lines.Line(q[i].offset, line)) throw std::system_error(errno, std::generic_category());
    AppendDisplayName(out, SubStrView(line, ",", 3), queries.utf16());
    out += ',';
    const TablePoint& best = r[winners[i]];
    const double dx = q[i].x - best.x;
    const double dy = q[i].y - best.y;
    const auto [at, size] = name_at[i - first];
    AppendNearestResult(out, std::string_view(names).substr(at, size), best.x, best.y,
                        std::sqrt(dx * dx + dy * dy), q[i].x, q[i].y);
    out += '\n';
  }
}

BatchOutcome Run(const std::string& queries_path, const std::string& queries_shown,
                 const std::string& records_path, const std::string& records_shown,
                 const std::function<bool(std::string_view)>& write, const Progress& progress,
                 const BatchOptions& options) {
  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable();
  PointTable records;
  if (ReadFailure failure = records.Load(records_path, progress)) {
    return LoadFailure(failure, records_shown);
  }
  if (records.lines() == 0) {
    NearestScan scan;  // NoRecord
    return Failure(NearestFailureText(scan, records_shown));
  }
  PointTable queries;
  if (ReadFailure failure = queries.Load(queries_path, progress)) {
    return LoadFailure(failure, queries_shown);
  }
  if (queries.first_not_finite_line() != 0) {
    NearestScan scan;
    scan.kind = NearestScan::Kind::NotFinite;
    scan.line = queries.first_not_finite_line();
    return Failure(NearestFailureText(scan, queries_shown));
  }
  if (records.points().size() >= kNoRecord) {
    return Failure("文件“" + records_shown + "”的点太多，一次最多只能查询" +
                   std::to_string(kNoRecord - 1) + "个点。");
  }

  const PointIndex index(records.points());
  const std::vector<TablePoint>& q = queries.points();
  std::vector<std::uint32_t> winners(q.size(), kNoRecord);
  std::atomic<bool> cancelled{false};
  ParallelFor(threads, q.size(), 4096, [&](std::size_t first, std::size_t last) {
    if (progress.Cancelled()) {
      cancelled = true;
      return;
    }
    for (std::size_t i = first; i < last; ++i) winners[i] = index.Nearest(q[i].x, q[i].y);
  });
  if (cancelled) return {BatchOutcome::Kind::Cancelled, {}};
  // The first query without an answer stops the run, before any line is written.
  if (const auto it = std::find(winners.begin(), winners.end(), kNoRecord); it != winners.end()) {
    const std::size_t i = static_cast<std::size_t>(it - winners.begin());
    NearestScan scan;
    scan.line = 1;  // every record's distance is infinite: the first line decides
    scan.kind = records.first_not_finite_line() == 1 ? NearestScan::Kind::NotFinite
                                                     : NearestScan::Kind::TooFar;
    return Failure("文件“" + queries_shown + "”第" + std::to_string(i + 1) +
                   "行的点：" + NearestFailureText(scan, records_shown));
  }

  // A round of blocks at a time, one block per thread, written in order.
  const std::size_t block = std::max<std::size_t>(options.block_queries, 1);
  std::vector<std::string> texts(threads);
  std::vector<LineReader> query_lines, record_lines;
  for (unsigned t = 0; t < threads; ++t) {
    query_lines.emplace_back(queries, std::size_t{64} << 10);
    record_lines.emplace_back(records);
  }
  for (std::size_t round = 0; round < q.size(); round += block * threads) {
    if (progress.Cancelled()) return {BatchOutcome::Kind::Cancelled, {}};
    const std::size_t round_end = std::min(q.size(), round + block * threads);
    ParallelFor(threads, round_end - round, block, [&](std::size_t first, std::size_t last) {
      const std::size_t t = first / block;
      MakeLines(queries, records, winners, round + first, round + last, query_lines[t],
                record_lines[t], texts[t]);
    });
    for (std::size_t t = 0; t * block < round_end - round; ++t) {
      if (!write(texts[t])) return {BatchOutcome::Kind::WriteFailed, {}};
    }
  }
  return {};
}

}  // namespace

BatchOutcome NearestBatch(const std::string& queries_path, const std::string& queries_shown,
                          const std::string& records_path, const std::string& records_shown,
                          const std::function<bool(std::string_view)>& write,
                          const Progress& progress, const BatchOptions& options) {
  try {
    return Run(queries_path, queries_shown, records_path, records_shown, write, progress,
               options);
  } catch (const std::exception& e) {  // out of memory, or a name that cannot be read again
    return Failure(std::string("查询最近点失败：") + e.what());
  }
}

}  // namespace pointtool
