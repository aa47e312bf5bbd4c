// The texts that the nearest-point query shows: the result line of Text2 and the warning for a
// query that found nothing. Every front end that answers the query shows these.
#pragma once

#include <string>
#include <string_view>

#include "nearest/nearest_scan.h"

namespace pointtool {

// The result line for `scan` (kind Found) seen from (px, py):
//   name ",X=" longitude ",y=" latitude ",Dis=" metres "," direction
// The name is decoded for display (from the code page, or taken as UTF-8 when scan.utf16), the
// numbers are in NumToText form, and the direction word is "东", "北", "西" or "南" along the
// larger offset from P, none when both offsets are equal in size.
std::string NearestResultText(const NearestScan& scan, double px, double py);

// The same line for a record found elsewhere, appended to `out`: `shown_name` is the name as
// shown (decoded already), `distance` the record's distance from (px, py) in degrees.
void AppendNearestResult(std::string& out, std::string_view shown_name, double longitude,
                         double latitude, double distance, double px, double py);

// The warning for `scan` of any kind but Found and Cancelled, naming the file as `path`.
std::string NearestFailureText(const NearestScan& scan, const std::string& path);

}  // namespace pointtool
