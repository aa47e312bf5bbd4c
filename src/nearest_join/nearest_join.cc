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

// The bytes of rows that a piece of a block, made by one thread, holds at most (but for its
// last row), and that a block holds for each thread: the rows in flight are bounded by these
// whatever K, the names' length or the table's width.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kBlockBytesPerThread = std::size_t{4} << 20;
// The bytes of a row guessed before any is made.
constexpr double kRowBytesGuess = 64;

// Where the rows stop: a query and the index of its next neighbour.
struct Position {
  std::size_t query = 0;
  std::size_t neighbour = 0;
  bool operator==(const Position&) const = default;
};

// The rows of consecutive queries that one thread made, and where they stop.
struct Piece {
  std::string rows;
  Position next;
  std::size_t told = 0;  // the queries whose rows it ended, told to the progress
};

struct Answerer {
  JoinRows rows;
  std::vector<Neighbour> found;
};

// The queries of a block and of each of its pieces, for rows of `per_query` bytes a query.
struct Plan {
  std::size_t count;
  std::size_t step;
  std::size_t piece_bytes;  // where a piece stops, the block's share of each
};

Plan PlanBlock(double per_query, std::size_t left, std::size_t block_queries, unsigned threads) {
  const double block_bytes = static_cast<double>(kBlockBytesPerThread) * threads;
  const auto fit = [per_query](double bytes, std::size_t most) {
    return static_cast<std::size_t>(std::clamp(bytes / per_query, 1.0, static_cast<double>(most)));
  };
  const std::size_t count = std::min(fit(block_bytes, block_queries), left);
  const std::size_t step = fit(static_cast<double>(kPieceBytes), kStep);
  const double pieces = static_cast<double>((count + step - 1) / step);
  // Queries of more rows than a piece's share each fill one, rather than stopping their block
  // at the first.
  return {count, step,
          std::max(kPieceBytes, static_cast<std::size_t>(block_bytes / pieces))};
}

// Lowers `unreached` to `query`.
void MarkUnreached(std::atomic<std::size_t>& unreached, std::size_t query) {
  std::size_t seen = unreached.load();
  while (query < seen && !unreached.compare_exchange_weak(seen, query)) {
  }
}

// Tells `progress` of `done` queries answered, less those in `retold`: queries told of before
// whose rows are made again.
void Tell(const Progress& progress, std::atomic<std::size_t>& retold, std::size_t done) {
  std::size_t seen = retold.load();
  while (seen > 0 && !retold.compare_exchange_weak(seen, seen - std::min(seen, done))) {
  }
  if (done > seen) progress.Advance(done - seen);
}

// What the threads that answer one block share.
struct Block {
  const Layer& queries;
  const NeighbourIndex& index;
  const JoinOptions& options;
  const Plan& plan;
  Position at;  // the block's first row
  std::vector<Piece>& pieces;
  std::atomic<std::size_t>& unreached;
  std::atomic<std::size_t>& retold;
  const Progress& progress;
};

// Makes the rows of the block's queries `first` to `last` into their piece, up to the piece's
// bytes or the first query that no record reaches.
void AnswerPiece(const Block& block, Answerer& answerer, std::size_t first, std::size_t last) {
  const Position at = block.at;
  Piece& piece = block.pieces[first / block.plan.step];
  piece.next = {at.query + last, 0};
  for (std::size_t i = at.query + first; i < at.query + last; ++i) {
    if (block.progress.Cancelled()) return;
    const Point query = block.queries.points()[i];
    answerer.found.clear();
    block.index.Find(query, answerer.found);
    if (answerer.found.empty() && block.options.neighbours.k > 0 && !block.index.Reaches(query)) {
      MarkUnreached(block.unreached, i);
      piece.next = {i, 0};
      return;
    }
    const std::size_t from = i == at.query ? at.neighbour : 0;
    const std::size_t upto =
        answerer.rows.Append(i, answerer.found, from, block.plan.piece_bytes, piece.rows);
    if (upto < answerer.found.size() || piece.rows.size() >= block.plan.piece_bytes) {
      piece.next = upto < answerer.found.size() ? Position{i, upto} : Position{i + 1, 0};
      break;
    }
  }
  piece.told = piece.next.query - (at.query + first);
  Tell(block.progress, block.retold, piece.told);
}

// How many of the block's pieces go out: those in order up to the first that stopped short;
// the rest is made again.
std::size_t PiecesWritten(const std::vector<Piece>& pieces, const Plan& plan, Position at) {
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const std::size_t end = std::min(at.query + (p + 1) * plan.step, at.query + plan.count);
    if (!(pieces[p].next == Position{end, 0})) return p + 1;
  }
  return pieces.size();
}

// Writes the rows of the first `count` pieces, each as it is, without a copy, adding their size
// to `bytes`; `any_rows` tells whether rows went out before.
Error WritePieces(const std::vector<Piece>& pieces, std::size_t count, bool geojson,
                  const BatchSink& write, bool& any_rows, std::size_t& bytes) {
  for (std::size_t p = 0; p < count; ++p) {
    const std::string& piece = pieces[p].rows;
    if (piece.empty()) continue;
    bytes += piece.size();
    // Every row was made as if after another; the first of all follows only the head.
    const std::size_t skip = !any_rows && geojson ? 1 : 0;
    any_rows = true;
    if (Error error = write(std::string_view(piece).substr(skip))) return error;
  }
  return {};
}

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
  const std::size_t block_queries = std::max<std::size_t>(options.block_queries, 1);
  const std::size_t k = std::min(options.neighbours.k, records.size());
  double per_query = kRowBytesGuess * static_cast<double>(std::max<std::size_t>(k, 1));
  std::vector<Piece> pieces;
  bool any_rows = false;
  // The first query that no record reaches; the rows from it on are not written.
  std::atomic<std::size_t> unreached = queries.size();
  Position at;  // the first row not written yet
  std::atomic<std::size_t> retold = 0;
  while (at.query < queries.size()) {
    const Plan plan = PlanBlock(per_query, queries.size() - at.query, block_queries, threads);
    pieces.assign((plan.count + plan.step - 1) / plan.step, Piece());
    const Block block{queries, index, options, plan, at, pieces, unreached, retold, progress};
    ParallelFor(
        threads, plan.count, plan.step,
        [&] {
          return Answerer{JoinRows(queries, records, columns, options.format,
                                   options.query_name_first, writer.AfterRows()),
                          {}};
        },
        [&](Answerer& answerer, std::size_t first, std::size_t last) {
          AnswerPiece(block, answerer, first, last);
        });
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    const std::size_t written = PiecesWritten(pieces, plan, at);
    const Position next = pieces[written - 1].next;
    if (unreached <= next.query && unreached < queries.size()) {
      return NoRecordReached(queries, records, unreached);
    }
    unreached = queries.size();
    // The head goes out before the first rows.
    if (!text.empty()) {
      if (Error error = write(text)) return error;
      text.clear();
    }
    std::size_t bytes = 0;
    const bool geojson = options.format == OutputFormat::kGeoJson;
    if (Error error = WritePieces(pieces, written, geojson, write, any_rows, bytes)) return error;
    const std::size_t done = next.query - at.query;
    // The next block is sized by the rows of this one; a query whose rows did not end counts
    // as all that it made.
    per_query = std::max(
        1.0, static_cast<double>(bytes) / static_cast<double>(std::max<std::size_t>(done, 1)));
    for (std::size_t p = written; p < pieces.size(); ++p) retold += pieces[p].told;
    at = next;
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
