/*
 * Builds the join's header and, alongside it, the list of record columns still to be copied, both
 * in the one order that JoinRows later fills by position.
 */
#include "nearest_join/join_columns.h"

namespace pointtool {

JoinColumns MakeJoinColumns(const Layer& queries, const Layer& records) {
  JoinColumns columns;
  columns.names = queries.columns();
  for (const char* name : {"rank", "nearest_name", "nearest_lon", "nearest_lat"}) {
    columns.names.emplace_back(name);
  }
  for (std::size_t c = 0; c < records.columns().size(); ++c) {
    if (c == records.lon_column() || c == records.lat_column() || c == records.name_column()) {
      continue;
    }
    // Record columns id, lon, lat, name keep only 0 here and add nearest_id.
    columns.record_others.push_back(c);
    columns.names.push_back("nearest_" + records.columns()[c]);
  }
  for (const char* name : {"distance_m", "bearing_deg", "direction"}) {
    columns.names.emplace_back(name);
  }
  return columns;
}

}  // namespace pointtool
