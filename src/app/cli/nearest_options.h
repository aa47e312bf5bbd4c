// The options of `nearest` and `nearest --batch`, read strictly, and whether they ask for more
// than the window's single answer on the plane.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "formats/layer.h"
#include "formats/row_writer.h"
#include "neighbours/neighbour_index.h"

namespace pointtool {

struct NearestOptions {
  NeighbourOptions neighbours;
  OutputFormat format = OutputFormat::kText;
  std::optional<InputFormat> input_format;  // for every input; none: by each file's name
  ColumnChoice columns;
  bool strict = false;  // lines that hold no number in field 1 or 2 are a failure
  bool wkt = false;     // --wkt: a table's rows lead with the query's point in WKT
  std::string output;   // -o: the file that the results go to, whole; empty: standard output
  std::vector<std::string_view> operands;

  // Whether the answer is the window's: one record, on the plane, without a limit, as text,
  // from files read in the window's way.
  bool WindowAnswer() const {
    return neighbours.k == 1 && neighbours.metric == Metric::kPlane &&
           !(neighbours.max_distance_m < std::numeric_limits<double>::infinity()) &&
           format == OutputFormat::kText && output.empty() && columns.separator == 0 &&
           columns.geometry.empty() && !columns.skip_invalid;
  }
};

// Reads the options among `args` (up to a "--", after which all are operands) and keeps the
// rest as operands, in order. An option's value follows it ("-k 5") or, for a long one, is
// joined by "=" ("--metric=geodesic").
Result<NearestOptions> ScanNearestOptions(const std::vector<std::string_view>& args);

}  // namespace pointtool
