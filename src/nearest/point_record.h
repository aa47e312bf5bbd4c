// One named point of a point list file, and the rules by which a line of such a file is read and
// written. A line is "longitude,latitude,name"; the file ends every line with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

struct PointRecord {
  double longitude = 0;  // decimal degrees, east positive
  double latitude = 0;   // decimal degrees, north positive
  std::string name;      // bytes in the file's code page; never holds ","
};

// Reads one line, its line end already removed. Rejects nothing: field 1 and field 2 are read
// with TextToNum (no number reads as 0), the name is field 3 unchanged, blanks included. A line
// without any "," reads as 0, 0 with an empty name; a fourth field and all after it is dropped.
PointRecord ParsePointLine(std::string_view line);

// The line of `record`, without its line end: the two numbers in NumToText form, then the name,
// joined by ",". A name without "," reads back unchanged with ParsePointLine.
std::string FormatPointLine(const PointRecord& record);

}  // namespace pointtool
