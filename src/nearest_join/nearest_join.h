// The command line's nearest query beyond the window's single answer: for every row of a layer
// of queries, the K nearest records of another layer, within a distance, on the plane or the
// ellipsoid, written as text lines or as a table, a layer or JSON lines.
#pragma once

#include <cstddef>

#include "formats/layer.h"
#include "formats/row_writer.h"
#include "nearest_batch/nearest_batch.h"
#include "neighbours/neighbour_index.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

struct JoinOptions {
  NeighbourOptions neighbours;
  OutputFormat format = OutputFormat::kText;
  // The text format: each line starts with the query's name and "," (the batch's lines); off
  // for a single point given, whose lines are the window's result lines alone.
  bool query_name_first = true;
  // CSV and TSV: a first column WKT of the query's point (RowWriter::AddWktColumn).
  bool wkt = false;
  unsigned threads = 0;               // 0: one per core that the process may run on
  // The most queries whose rows are made and written together; fewer when their rows would
  // hold more than a few MB a thread, and a query's rows parted when they alone would.
  std::size_t block_queries = 65536;
};

// For every row of `queries`, in order, passes to `write` one row per neighbour among
// `records` (NeighbourIndex's: nearest first, ties in file order), in `options.format`:
// - kText: per neighbour the window's result line (name ",X=" lon ",y=" lat ",Dis=" metres ","
//   direction), after the query's name and "," when options.query_name_first; no line for a
//   query without a neighbour. The names' line breaks as AppendOneLineName shows them.
// - otherwise the columns of JoinColumnNames, a row per neighbour; a query without one gets
//   one row whose neighbour fields are empty (null in JSON).
// Coordinates and computed numbers are written in NumToText form; the query's other columns as
// read. Rows go to `write` in blocks of whole rows, the format's head first and its tail last.
//
// Fails before writing anything when `records` has no row (kNoRecord), when a query's point is
// not finite (kNotFinite at its line), or, on the ellipsoid, when a query's latitude lies
// outside [-90, 90] (kOutOfRange at its line); a failure of `write` stops the run with it.
// A query that no record lies at a finite distance from (in the plane, every squared distance
// overflows), whatever the limit, fails as the single query does, before the rows of its block
// are written: kNotFinite when the first record has a coordinate that
// is not finite, else kTooFar, line() the first record's and count() the query's line. A query
// whose records merely lie beyond the limit has no rows, as above. Memory that runs out, for the
// index or the rows, ends the run with kSystem, system() ENOMEM and detail() the exception's
// text, as the batch's does.
// Polls `progress` between blocks of a few hundred queries, ending with kCancelled, and tells
// it of every block answered.
Error JoinNearest(const Layer& queries, const Layer& records, const JoinOptions& options,
                  const BatchSink& write, const Progress& progress);

}  // namespace pointtool
