// Building the bytes of a point list file: one record's line and its CR LF at a time.
#pragma once

#include <string>
#include <string_view>

#include "nearest/point_record.h"

namespace pointtool {

// Appends the line of a record (longitude, latitude and name as FormatPointLine writes them)
// followed by CR LF to `out`. The numbers are written straight into `out`, so a caller that
// reuses one buffer for many lines allocates only when the buffer has to grow. `name` is taken
// as it stands (bytes in the file's code page); a "," in it would split the name when read back.
// Cannot fail.
void AppendPointLine(std::string& out, double longitude, double latitude, std::string_view name);

// The same for a whole record.
inline void AppendPointLine(std::string& out, const PointRecord& record) {
  AppendPointLine(out, record.longitude, record.latitude, record.name);
}

}  // namespace pointtool
