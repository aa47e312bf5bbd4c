#include "nearest_batch/nearest_batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "nearest_batch/answer_lines.h"
#include "platform/parallel_for.h"
#include "nearest_batch/point_index.h"
#include "nearest_batch/point_table.h"
#include "nearest_batch/query_order.h"

namespace pointtool {
namespace {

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

// A file of the batch: where it is, and how messages name it.
struct BatchFile {
  const std::string& path;
  const std::string& shown;
};

// The failure for a table that could not be loaded, naming its file; a cancel names none.
Error LoadFailure(Error failure, const std::string& shown) {
  if (failure.Is(ErrorCode::kCancelled)) return failure;
  return std::move(failure).WithPath(shown);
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

// Loads both files at once, and checks that they make a batch. A failure of the records file is
// told first: the query file's reading stops then.
Error LoadTables(const BatchFile& queries_file, const BatchFile& records_file,
                 const LoadOptions& load, const Progress& progress, Env& env,
                 PointTable& queries, PointTable& records) {
  Error records_failure, queries_failure;
  std::atomic<bool> records_failed{false};
  const LoadProgress queries_progress(progress, records_failed);
  ParallelFor(2, 2, 1, [&](std::size_t first, std::size_t) {
    if (first == 0) {
      records_failure = records.Load(records_file.path, progress, env, load);
      if (records_failure) records_failed = true;
    } else {
      queries_failure = queries.Load(queries_file.path, queries_progress, env, load);
    }
  });
  if (records_failure) return LoadFailure(records_failure, records_file.shown);
  if (records.lines() == 0) return Error(ErrorCode::kNoRecord).WithPath(records_file.shown);
  if (queries_failure) return LoadFailure(queries_failure, queries_file.shown);
  if (queries.first_not_finite_line() != 0) {
    return Error(ErrorCode::kNotFinite)
        .WithPath(queries_file.shown)
        .AtLine(queries.first_not_finite_line());
  }
  if (records.points().size() >= kNoRecord) {
    return Error(ErrorCode::kTooLarge)
        .WithPath(records_file.shown)
        .WithAmounts(records.points().size(), kNoRecord - 1);
  }
  return {};
}

// The most queries ordered and sought together, by default: a 16 MiB order.
constexpr std::size_t kOrderQueries = std::size_t{1} << 22;
// Queries ahead of the one answered whose point and answer are fetched meanwhile: in the order
// of the index, they lie all over the query table.
constexpr std::size_t kFetchAhead = 8;

// Sets winners[i] to the place in `index` of query i's record, kNoRecord where none lies at a
// finite distance. The queries are answered in the order of where their searches start, up to
// `at_once` of them at a time; each answer is that of the query alone, whatever the order.
Error FindRecords(const PointIndex& index, const PointTable& queries, unsigned threads,
                  std::size_t at_once, const Progress& progress,
                  std::vector<std::uint32_t>& winners) {
  const std::vector<TablePoint>& q = queries.points();
  winners.assign(q.size(), kNoRecord);
  progress.Begin(q.size());
  std::vector<std::uint32_t> order;
  std::atomic<bool> cancelled{false};
  for (std::size_t base = 0; base < q.size(); base += at_once) {
    const std::size_t count = std::min(q.size() - base, at_once);
    // Their answers' places hold their groups meanwhile.
    if (Error error =
            OrderBySpace(index, q, base, base + count, threads, progress, winners, order)) {
      return error;
    }
    ParallelFor(threads, count, kQueriesPerTake, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last;) {
        const std::size_t end = std::min(last, k + kQueriesPerAdvance);
        const std::size_t from = k;
        for (; k < end; ++k) {
          if (cancelled.load(std::memory_order_relaxed) || progress.Cancelled()) {
            cancelled = true;
            return;
          }
          if (k + kFetchAhead < last) {
            const std::size_t ahead = base + order[k + kFetchAhead];
            __builtin_prefetch(&q[ahead]);
            __builtin_prefetch(&winners[ahead], 1);
          }
          const std::size_t i = base + order[k];
          winners[i] = index.Nearest(q[i].x, q[i].y);
        }
        progress.Advance(end - from);
      }
    });
    if (cancelled) return Error(ErrorCode::kCancelled);
  }
  return {};
}

// The single query's failure for the first query without a record, or success when every query
// has one.
Error FirstUnanswered(const std::vector<std::uint32_t>& winners, const PointTable& records,
                      const BatchFile& queries_file, const BatchFile& records_file) {
  const auto it = std::find(winners.begin(), winners.end(), kNoRecord);
  if (it == winners.end()) return {};
  // Every record's distance is infinite: the first line decides.
  const ErrorCode code = records.first_not_finite_line() == 1 ? ErrorCode::kNotFinite
                                                              : ErrorCode::kTooFar;
  return Error(code)
      .WithPath(records_file.shown)
      .AtLine(1)
      .WithDetail(queries_file.shown)
      .WithAmounts(static_cast<std::uint64_t>(it - winners.begin()) + 1, 0);
}

// A failure for a file whose text is no longer what was read, or success while both are.
Error ChangedFile(const PointTable& records, const std::string& records_shown,
                  const PointTable& queries, const std::string& queries_shown) {
  if (Error error = records.CheckUnchanged()) return error.WithPath(records_shown);
  if (Error error = queries.CheckUnchanged()) return error.WithPath(queries_shown);
  return {};
}

Error Run(const BatchFile& queries_file, const BatchFile& records_file, const BatchSink& write,
          const Progress& progress, Env& env, const BatchOptions& options) {
  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable(env);
  LoadOptions load;
  load.threads = threads;
  if (options.range_bytes > 0) load.range_bytes = options.range_bytes;
  PointTable records, queries;
  if (Error error = LoadTables(queries_file, records_file, load, progress, env, queries,
                               records)) {
    return error;
  }
  if (options.loaded) {
    if (Error error = options.loaded(queries.numberless(), records.numberless())) return error;
  }
  const PointIndex index(records.TakePoints(), threads);
  std::vector<std::uint32_t> winners;
  const std::size_t order_queries =
      options.order_queries > 0 ? std::min<std::size_t>(options.order_queries, kNoRecord)
                                : kOrderQueries;
  if (Error error = FindRecords(index, queries, threads, order_queries, progress, winners)) {
    return error;
  }
  // The first query without an answer stops the run, before any line is written.
  if (Error error = FirstUnanswered(winners, records, queries_file, records_file)) return error;
  if (options.before_names) options.before_names();

  const LineBounds bounds{
      threads, std::max<std::size_t>(options.block_queries, 1),
      options.window_queries > 0 ? options.window_queries : kWindowQueries,
      options.text_bytes > 0 ? options.text_bytes : kTextBytes};
  // Everything that can stop the run between two rounds, once the lines before are written.
  const std::function<Error()> check = [&]() -> Error {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    return ChangedFile(records, records_file.shown, queries, queries_file.shown);
  };
  return WriteAnswers({queries, records, index, winners}, bounds, check, write, progress);
}

}  // namespace

Error NearestBatch(const std::string& queries_path, const std::string& queries_shown,
                   const std::string& records_path, const std::string& records_shown,
                   const BatchSink& write, const Progress& progress, Env& env,
                   const BatchOptions& options) {
  Error error;
  try {
    error = Run({queries_path, queries_shown}, {records_path, records_shown}, write, progress,
                env, options);
  } catch (const std::bad_alloc& e) {
    error = Error(ErrorCode::kSystem, std::make_error_code(std::errc::not_enough_memory))
                .WithDetail(e.what());
  }
  // A cancel that came as the run was failing: the caller asked for no more, a message included.
  if (error && !error.Is(ErrorCode::kCannotWrite) && progress.Cancelled()) {
    return Error(ErrorCode::kCancelled);
  }
  return error;
}

}  // namespace pointtool
