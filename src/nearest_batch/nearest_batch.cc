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
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "nearest/result_text.h"
#include "nearest_batch/display_name.h"
#include "platform/parallel_for.h"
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
BatchOutcome LoadFailure(const Error& failure, const std::string& shown) {
  if (failure.Is(ErrorCode::kCancelled)) return {BatchOutcome::Kind::Cancelled, {}};
  return Failure(NearestWarning(failure, shown));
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

// The progress is polled before every query, so that a cancel ends the search for records
// within a query's time, however slow each one is; and told of every few queries answered, which
// costs more (its count is shared by all threads).
constexpr std::size_t kQueriesPerAdvance = 8;
// Queries that a thread takes at a time.
constexpr std::size_t kQueriesPerTake = 256;
// The most queries whose names are read together, and the most bytes of text (the names read,
// and the lines made) held for them at once, by default.
constexpr std::size_t kWindowQueries = std::size_t{1} << 20;
constexpr std::size_t kTextBytes = std::size_t{32} << 20;
// The lines of the queries [first, last) into `out`: the query's name, ",", the result text.
// Stops before a line whose record's name would take `out` past `max_bytes`, and after the
// first line that does (the first line is always made). Returns the query after the last.
std::size_t MakeLines(const PointTable& queries, const PointIndex& index,
                      const std::vector<std::uint32_t>& winners, const WinnerNames& names,
                      std::size_t first, std::size_t last, std::size_t max_bytes,
                      LineReader& query_lines, std::string& out) {
  const std::vector<TablePoint>& q = queries.points();
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view name = names.Of(winners[i]);
    if (i > first && out.size() + name.size() >= max_bytes) return i;
    std::string_view line;
    if (!query_lines.Line(q[i].offset, line)) throw std::system_error(errno, std::generic_category());
    AppendDisplayName(out, SubStrView(line, ",", 3), queries.utf16());
    out += ',';
    const TablePoint& best = index.point(winners[i]);
    const double dx = q[i].x - best.x;
    const double dy = q[i].y - best.y;
    AppendNearestResult(out, name, best.x, best.y, std::sqrt(dx * dx + dy * dy), q[i].x, q[i].y);
    out += '\n';
  }
  return last;
}

// A run of queries whose lines are made together, by one thread, and written in one call.
struct Block {
  std::size_t first, last;
  std::size_t made;  // the lines made are those of [first, made)
};

// The warning for a file whose text is no longer what was read, or nothing while both are.
std::optional<BatchOutcome> ChangedFile(const PointTable& records, const std::string& records_shown,
                                        const PointTable& queries,
                                        const std::string& queries_shown) {
  for (const auto& [table, shown] : {std::pair{&records, &records_shown},
                                     std::pair{&queries, &queries_shown}}) {
    bool unchanged = true;
    if (Error error = table->CheckUnchanged(unchanged)) {
      return Failure("无法读取文件“" + *shown + "”：" + error.reason());
    }
    if (!unchanged) return Failure("文件“" + *shown + "”在读取时被改动，无法查询最近点。");
  }
  return std::nullopt;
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
  Error records_failure, queries_failure;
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
    return Failure(NearestWarning(Error(ErrorCode::kNoRecord), records_shown));
  }
  if (queries_failure) return LoadFailure(queries_failure, queries_shown);
  if (queries.first_not_finite_line() != 0) {
    return Failure(NearestWarning(
        Error(ErrorCode::kNotFinite).AtLine(queries.first_not_finite_line()), queries_shown));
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
  ParallelFor(threads, q.size(), kQueriesPerTake, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last;) {
      const std::size_t end = std::min(last, i + kQueriesPerAdvance);
      const std::size_t from = i;
      for (; i < end; ++i) {
        if (cancelled.load(std::memory_order_relaxed) || progress.Cancelled()) {
          cancelled = true;
          return;
        }
        winners[i] = index.Nearest(q[i].x, q[i].y);
      }
      progress.Advance(end - from);
    }
  });
  if (cancelled) return {BatchOutcome::Kind::Cancelled, {}};
  // The first query without an answer stops the run, before any line is written.
  if (const auto it = std::find(winners.begin(), winners.end(), kNoRecord); it != winners.end()) {
    const std::size_t i = static_cast<std::size_t>(it - winners.begin());
    // Every record's distance is infinite: the first line decides.
    const Error far = Error(records.first_not_finite_line() == 1 ? ErrorCode::kNotFinite
                                                                 : ErrorCode::kTooFar)
                          .AtLine(1);
    return Failure("文件“" + queries_shown + "”第" + std::to_string(i + 1) +
                   "行的点：" + NearestWarning(far, records_shown));
  }
  if (options.before_names) options.before_names();

  // The names are read for a window of queries at a time, and their lines made a round of
  // blocks at a time, one block per thread; each round is written, in order, while the next one
  // is made. The text held is bounded whatever the names' lengths: a window whose names hold too
  // much is narrowed, a block whose lines take too much is cut short.
  const std::size_t block = std::max<std::size_t>(options.block_queries, 1);
  const std::size_t most_window = options.window_queries > 0 ? options.window_queries
                                                             : kWindowQueries;
  const std::size_t text_bytes = options.text_bytes > 0 ? options.text_bytes : kTextBytes;
  const std::size_t block_bytes = std::max<std::size_t>(text_bytes / threads, 1);
  WinnerNames names(records, index);
  std::vector<std::string> texts[2];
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
  // Everything that can stop the run between two rounds, once the lines before are written.
  auto stop = [&]() -> std::optional<BatchOutcome> {
    if (progress.Cancelled()) return BatchOutcome{BatchOutcome::Kind::Cancelled, {}};
    return ChangedFile(records, records_shown, queries, queries_shown);
  };

  int side = 0;
  std::vector<Block> blocks;
  std::size_t window = most_window;
  std::size_t per_block = block;
  try {
    for (std::size_t window_first = 0; window_first < q.size();) {
      const std::size_t window_last = std::min(q.size(), window_first + window);
      if (auto stopped = stop()) {
        finish_writing();
        return *stopped;
      }
      const WinnerNames::Outcome read =
          names.Read(winners, window_first, window_last, threads, text_bytes, progress);
      if (read == WinnerNames::Outcome::Cancelled) {
        finish_writing();
        return {BatchOutcome::Kind::Cancelled, {}};
      }
      if (read == WinnerNames::Outcome::TooLarge) {
        // Narrowed to what the names read so far say would fit, with room to spare.
        const double expected = static_cast<double>(names.bytes()) /
                                static_cast<double>(std::max<std::size_t>(names.names_read(), 1)) *
                                static_cast<double>(names.distinct());
        window = std::max<std::size_t>(
            1, std::min(window / 2,
                        static_cast<std::size_t>(static_cast<double>(window) *
                                                 static_cast<double>(text_bytes) /
                                                 (2 * expected))));
        continue;
      }
      for (std::size_t round = window_first; round < window_last;) {
        // The blocks of this round, one per thread, each of up to `per_block` queries. A block
        // whose text would grow past `block_bytes` ends early; then it is the round's last, and
        // the blocks after it are made again in the next round, of fewer queries.
        blocks.clear();
        for (std::size_t first = round; first < window_last && blocks.size() < threads;
             first += per_block) {
          blocks.push_back({first, std::min(window_last, first + per_block), first});
        }
        std::vector<std::string>& round_texts = texts[side];
        round_texts.resize(blocks.size());
        ParallelFor(threads, blocks.size(), 1, [&](std::size_t k, std::size_t) {
          std::string& text = round_texts[k];
          text.clear();
          text.reserve(block_bytes);
          blocks[k].made = MakeLines(queries, index, winners, names, blocks[k].first,
                                     blocks[k].last, block_bytes, query_lines[k], text);
        });
        std::size_t kept = 0;
        while (kept < blocks.size() && blocks[kept].made == blocks[kept].last) ++kept;
        if (kept < blocks.size()) {
          per_block = blocks[kept].made - blocks[kept].first;
          round_texts.resize(++kept);
        } else if (per_block < block &&
                   std::all_of(round_texts.begin(), round_texts.end(), [&](const std::string& t) {
                     return t.size() < block_bytes / 2;
                   })) {
          per_block = std::min(block, per_block * 2);  // lines that have grown short again
        }
        const std::size_t next = blocks[kept - 1].made;
        // The lines are made from what was read: from files unchanged, or not written.
        if (auto stopped = stop()) {
          finish_writing();
          return *stopped;
        }
        finish_writing();
        if (!written) return {BatchOutcome::Kind::WriteFailed, {}};
        try {
          writer = std::thread(write_round, std::cref(round_texts));
        } catch (const std::system_error&) {  // no thread to be had: write it here
          write_round(round_texts);
        }
        side ^= 1;
        round = next;
      }
      // Widened again after names that fit easily.
      if (names.bytes() < text_bytes / 4) window = std::min(most_window, window * 2);
      window_first = window_last;
    }
  } catch (...) {
    finish_writing();
    throw;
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
