// `nearest` and `nearest --batch` beyond the window's single answer on the plane: several
// records, a distance limit, the ellipsoid, tables, GeoJSON and JSON lines.
#pragma once

#include "app/cli/command_line.h"
#include "app/cli/nearest_options.h"

namespace pointtool {

// Whether `options` ask for more than the window's answer: several records, a limit, the
// ellipsoid, another output format, or an input in another format than the point list lines
// (by --input-format or by the name of a file among the operands; the batch's first operand
// is its queries, the single query's is P), or a point list file that only the layer's reader
// reads right (PointListNeedsLayer), or a table option (--separator, --geometry, --skip-invalid).
bool NeedsJoin(const NearestOptions& options, bool batch);

// Runs the query that `options` ask for: for the point P (operands P [FILE]) or, with `batch`,
// for every row of QUERIES (operands QUERIES [FILE]). Returns the exit status.
int NearestJoinCommand(const NearestOptions& options, bool batch, CommandLineIo& io);

}  // namespace pointtool
