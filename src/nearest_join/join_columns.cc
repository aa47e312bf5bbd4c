#include "nearest_join/join_columns.h"

#include <algorithm>
#include <unordered_set>

namespace pointtool {
namespace {

// `name` with `prefix` before it as many times as it takes to be none of `taken`, which it
// then joins.
std::string Unique(std::string name, const std::string& prefix,
                   std::unordered_set<std::string>& taken) {
  while (taken.contains(name)) name.insert(0, prefix);
  taken.insert(name);
  return name;
}

}  // namespace

JoinColumns MakeJoinColumns(const Layer& queries, const Layer& records) {
  JoinColumns columns;
  std::vector<std::string> found;
  std::unordered_set<std::string> taken;
  for (const char* name : {"rank", "nearest_name", "nearest_lon", "nearest_lat"}) {
    found.emplace_back(name);
  }
  for (const char* name : {"distance_m", "bearing_deg", "direction"}) taken.insert(name);
  taken.insert(found.begin(), found.end());
  for (std::size_t c = 0; c < records.columns().size(); ++c) {
    if (c == records.lon_column() || c == records.lat_column() || c == records.name_column()) {
      continue;
    }
    columns.record_others.push_back(c);
    found.push_back(Unique("nearest_" + records.columns()[c], "nearest_", taken));
  }
  // A query's own column of a name that the answer's columns have (an output read back in)
  // keeps its place under query_ before its name, so that no name stands twice.
  for (const std::string& name : queries.columns()) {
    columns.names.push_back(Unique(name, "query_", taken));
  }
  columns.names.insert(columns.names.end(), found.begin(), found.end());
  for (const char* name : {"distance_m", "bearing_deg", "direction"}) {
    columns.names.emplace_back(name);
  }
  return columns;
}

}  // namespace pointtool
