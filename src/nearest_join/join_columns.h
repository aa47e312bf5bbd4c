// The columns of the join's tables: the query's own, then what was found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/layer.h"

namespace pointtool {

struct JoinColumns {
  std::vector<std::string> names;
  // The records' columns that follow nearest_lat, as nearest_ + their name: all but their
  // longitude, latitude and name.
  std::vector<std::size_t> record_others;
};

// The query's columns as read, then rank, nearest_name, nearest_lon, nearest_lat, the record's
// other columns each prefixed nearest_, distance_m, bearing_deg and direction. No name stands
// twice: a query's column named as one of those that follow it (or as a query column before
// it) takes the prefix query_ until it is none of them, and a record's column that meets
// another after its nearest_ takes nearest_ again; so an output read back in as queries or
// records keeps every column under a name of its own.
JoinColumns MakeJoinColumns(const Layer& queries, const Layer& records);

}  // namespace pointtool
