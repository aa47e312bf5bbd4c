#include "nearest_batch/nearest_batch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "nearest/nearest_scan.h"
#include "nearest/result_text.h"
#include "nearest_batch/display_name.h"
#include "nearest_batch/parallel_for.h"
#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "nearest_batch/winner_names.h"
#include "platform/env.h"
#include "text/fields.h"

namespace pointtool {
namespace {

BatchOutcome Failure(std::string message) {
  return {BatchOutcome::Kind::Failed, std::move(message)};
}

// The warning for a table that could not be loaded, as the single query gives it.
BatchOutcome LoadFailure(const ReadFailure& failure, const std::string& shown) {
  if (failure.kind == ReadFailure::Kind::CannotRead && failure.reason.code.value() == ECANCELED) {
    return {BatchOutcome::Kind::Cancelled, {}};
  }
  NearestScan scan;
  scan.kind = NearestScan::Kind::ReadFailed;
  scan.failure = failure;
  return Failure(NearestFailureText(scan, shown));
}

// The progress that the loading of one of the two files polls: the caller's, and also stopped
// once the other file has failed in a way that is reported first.
class LoadProgress final : public Progress {
 public:
  LoadProgress(const Progress& outer, const std::atomic<bool>& stop) : outer_(outer), stop_(stop) {}
  bool Cancelled() const override {
    return stop_.load(std::memory_order_relaxed) || outer_.Cancelled();
  }

 private:
  const Progress& outer_;
  const std::atomic<bool>& stop_;
};

constexpr std::uint32_t kNoRecord = PointIndex::kNone;

// The lines of the queries [first, last) into `out`: the query's name, ",", the result text.
void MakeLines(const PointTable& queries, const PointIndex& index,
               const std::vector<std::uint32_t>& winners, const WinnerNames& names,
               std::size_t first, std::size_t last, LineReader& query_lines, std::string& out) {
  const std::vector<TablePoint>& q = queries.points();
  out.clear();
  for (std::size_t i = first; i < last; ++i) {
    std::string_view line;
    if (!query_lines.Line(q[i].offset, line)) throw std::system_error(errno, std::generic_category());
    AppendDisplayName(out, SubStrView(line, ",", 3), queries.utf16());
    out += ',';
    const TablePoint& best = index.point(winners[i]);
    const double dx = q[i].x - best.x;
    const double dy = q[i].y - best.y;
    AppendNearestResult(out, names.Of(winners[i]), best.x, best.y,
                        std::sqrt(dx * dx + dy * dy), q[i].x, q[i].y);
    out += '\n';
  }
}

BatchOutcome Run(const std::string& queries_path, const std::string& queries_shown,
                 const std::string& records_path, const std::string& records_shown,
                 const std::function<bool(std::string_view)>& write, const Progress& progress,
                 const BatchOptions& options) {
  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable();
  LoadOptions load;
  load.threads = threads;
  if (options.range_bytes > 0) load.range_bytes = options.range_bytes;
  // Both files at once. A failure of the records file is told first: the query file's reading
  // stops then.
  PointTable records, queries;
  ReadFailure records_failure, queries_failure;
  std::atomic<bool> records_failed{false};
  const LoadProgress queries_progress(progress, records_failed);
  ParallelFor(2, 2, 1, [&](std::size_t first, std::size_t) {
    if (first == 0) {
      records_failure = records.Load(records_path, progress, load);
      if (records_failure) records_failed = true;
    } else {
      queries_failure = queries.Load(queries_path, queries_progress, load);
    }
  });
  if (records_failure) return LoadFailure(records_failure, records_shown);
  if (records.lines() == 0) {
    NearestScan scan;  // NoRecord
    return Failure(NearestFailureText(scan, records_shown));
  }
  if (queries_failure) return LoadFailure(queries_failure, queries_shown);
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

  const PointIndex index(records.TakePoints(), threads);
  const std::vector<TablePoint>& q = queries.points();
  std::vector<std::uint32_t> winners(q.size(), kNoRecord);
  std::atomic<bool> cancelled{false};
  progress.Begin(q.size());
  ParallelFor(threads, q.size(), 4096, [&](std::size_t first, std::size_t last) {
    if (progress.Cancelled()) {
      cancelled = true;
      return;
    }
    for (std::size_t i = first; i < last; ++i) winners[i] = index.Nearest(q[i].x, q[i].y);
    progress.Advance(last - first);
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

  // A round of blocks at a time, one block per thread; each round is written, in order, while
  // the next one is made.
  const std::size_t block = std::max<std::size_t>(options.block_queries, 1);
  const WinnerNames names(records, index, winners, threads);
  std::vector<std::string> texts[2] = {std::vector<std::string>(threads),
                                       std::vector<std::string>(threads)};
  std::vector<LineReader> query_lines;
  for (unsigned t = 0; t < threads; ++t) query_lines.emplace_back(queries, std::size_t{64} << 10);
  bool written = true;
  auto write_round = [&write, &written](const std::vector<std::string>& round_texts) {
    for (const std::string& text : round_texts) {
      if (!text.empty() && !write(text)) {
        written = false;
        return;
      }
    }
  };
  std::thread writer;
  auto finish_writing = [&writer] {
    if (writer.joinable()) writer.join();
  };
  int side = 0;
  for (std::size_t round = 0; round < q.size(); round += block * threads, side ^= 1) {
    std::vector<std::string>& round_texts = texts[side];
    const std::size_t round_end = std::min(q.size(), round + block * threads);
    if (progress.Cancelled()) {
      finish_writing();
      return {BatchOutcome::Kind::Cancelled, {}};
    }
    try {
      for (std::string& text : round_texts) text.clear();
      ParallelFor(threads, round_end - round, block, [&](std::size_t first, std::size_t last) {
        const std::size_t t = first / block;
        MakeLines(queries, index, winners, names, round + first, round + last, query_lines[t],
                  round_texts[t]);
      });
    } catch (...) {
      finish_writing();
      throw;
    }
    finish_writing();
    if (!written) return {BatchOutcome::Kind::WriteFailed, {}};
    try {
      writer = std::thread(write_round, std::cref(round_texts));
    } catch (const std::system_error&) {  // no thread to be had: write it here
      write_round(round_texts);
    }
  }
  finish_writing();
  if (!written) return {BatchOutcome::Kind::WriteFailed, {}};
  return {};
}

}  // namespace

BatchOutcome NearestBatch(const std::string& queries_path, const std::string& queries_shown,
                          const std::string& records_path, const std::string& records_shown,
                          const std::function<bool(std::string_view)>& write,
                          const Progress& progress, const BatchOptions& options) {
  BatchOutcome outcome;
  try {
    outcome = Run(queries_path, queries_shown, records_path, records_shown, write, progress,
                  options);
  } catch (const std::exception& e) {  // out of memory, or a name that cannot be read again
    outcome = Failure(std::string("查询最近点失败：") + e.what());
  }
  // A cancel that came as the run was failing: the caller asked for no more, a message included.
  if (outcome.kind == BatchOutcome::Kind::Failed && progress.Cancelled()) {
    return {BatchOutcome::Kind::Cancelled, {}};
  }
  return outcome;
}

}  // namespace pointtool
