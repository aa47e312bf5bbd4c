#include "nearest_join/nearest_join.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <cmath>
#include <string>
#include <vector>

#include "nearest_join/join_columns.h"
#include "nearest_join/join_rows.h"
#include "platform/env.h"
#include "platform/parallel_for.h"

namespace pointtool {
namespace {

// The queries that a thread takes at a time: enough that taking them costs nothing. A cancel
// is polled before each query, as one query far from a long line of records, on the ellipsoid,
// can take milliseconds.
constexpr std::size_t kStep = 256;

// Why a query's point cannot be sought, at its line; success when it can.
Error CheckQueries(const Layer& queries, Metric metric) {
  const std::vector<Point>& points = queries.points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      return Error(ErrorCode::kNotFinite).AtLine(queries.line(i));
    }
    if (metric == Metric::kGeodesic && std::abs(p.y) > 90) {
      return Error(ErrorCode::kOutOfRange).AtLine(queries.line(i));
    }
  }
  return {};
}

// The failure of query `row`, whose records all lie at no finite distance, as the single
// query tells it: of the first record, whose coordinate is too large or which lies too far.
Error NoRecordReached(const Layer& queries, const Layer& records, std::size_t row) {
  const Point first = records.points()[0];
  const bool finite = std::isfinite(first.x) && std::isfinite(first.y);
  return Error(finite ? ErrorCode::kTooFar : ErrorCode::kNotFinite)
      .AtLine(records.line(0))
      .WithAmounts(queries.line(row), 0);
}

// Answers the queries [first, last) and makes their rows, appended to `out`.
struct Answerer {
  JoinRows rows;
  std::vector<Neighbour> found;
};

// JoinNearest, but for running out of memory.
Error Join(const Layer& queries, const Layer& records, const JoinOptions& options,
           const BatchSink& write, const Progress& progress) {
  if (records.size() == 0) return Error(ErrorCode::kNoRecord);
  if (Error error = CheckQueries(queries, options.neighbours.metric)) return error;
  const unsigned threads = options.threads != 0 ? options.threads : CoresAvailable();
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  const NeighbourIndex index(records.points(), options.neighbours, threads);
  const JoinColumns columns = MakeJoinColumns(queries, records);
  RowWriter writer(options.format == OutputFormat::kText ? OutputFormat::kCsv : options.format,
                   columns.names, queries.lon_column(), queries.lat_column());
  if (options.wkt) writer.AddWktColumn();
  std::string text;
  if (options.format != OutputFormat::kText) writer.Begin(text);
  progress.Begin(queries.size());
  const std::size_t block = std::max<std::size_t>(options.block_queries, 1);
  std::vector<std::string> pieces;
  bool any_rows = false;
  // The first query of a block that no record reaches; the block's rows are not written.
  std::atomic<std::size_t> unreached = queries.size();
  for (std::size_t start = 0; start < queries.size(); start += block) {
    const std::size_t count = std::min(block, queries.size() - start);
    pieces.assign((count + kStep - 1) / kStep, std::string());
    ParallelFor(
        threads, count, kStep,
        [&] {
          return Answerer{JoinRows(queries, records, columns, options.format,
                                   options.query_name_first, writer.AfterRows()),
                          {}};
        },
        [&](Answerer& answerer, std::size_t first, std::size_t last) {
          std::string& out = pieces[first / kStep];
          for (std::size_t i = start + first; i < start + last; ++i) {
            if (progress.Cancelled()) return;
            answerer.found.clear();
            index.Find(queries.points()[i], answerer.found);
            if (answerer.found.empty() && options.neighbours.k > 0 &&
                !index.Reaches(queries.points()[i])) {
              std::size_t seen = unreached.load();
              while (i < seen && !unreached.compare_exchange_weak(seen, i)) {
              }
              return;
            }
            answerer.rows.Append(i, answerer.found, out);
          }
          progress.Advance(last - first);
        });
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    if (unreached < queries.size()) return NoRecordReached(queries, records, unreached);
    // The head goes out before the first rows; then each piece as it is, without a copy.
    if (!text.empty()) {
      if (Error error = write(text)) return error;
      text.clear();
    }
    for (std::string& piece : pieces) {
      if (piece.empty()) continue;
      // Every row was made as if after another; the first of all follows only the head.
      const std::size_t skip = !any_rows && options.format == OutputFormat::kGeoJson ? 1 : 0;
      any_rows = true;
      if (Error error = write(std::string_view(piece).substr(skip))) return error;
    }
  }
  if (options.format != OutputFormat::kText) writer.End(text);
  if (text.empty()) return {};
  return write(text);
}

}  // namespace

Error JoinNearest(const Layer& queries, const Layer& records, const JoinOptions& options,
                  const BatchSink& write, const Progress& progress) {
  try {
    return Join(queries, records, options, write, progress);
  } catch (const std::bad_alloc& e) {
    return Error(ErrorCode::kSystem, std::make_error_code(std::errc::not_enough_memory))
        .WithDetail(e.what());
  }
}

}  // namespace pointtool
