// One named point of a point list file, and the rules by which a line of such a file is read and
// written. A line is "longitude,latitude,name"; the file ends every line with CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/fields.h"
#include "text/plain_number.h"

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

// The two coordinates of the line [line, eol) of a buffer, exactly as ParsePointLine reads them:
// "number,number" in the writer's plain form straight from the buffer, anything else through
// NumberField. `eol` is the line's first CR or LF, and `ready_end`, past it, bounds how far the
// plain reader may look.
inline void ReadPointCoordinates(const char* line, const char* eol, const char* ready_end,
                                 double& longitude, double& latitude) {
  if (const char* q = ParsePlainNumber(line, ready_end, longitude); q != nullptr && *q == ',') {
    // Neither number can run past the line end, which is no part of a number.
    if (const char* r = ParsePlainNumber(q + 1, ready_end, latitude);
        r != nullptr && (r == eol || *r == ',')) {
      return;
    }
  }
  const std::string_view text(line, static_cast<std::size_t>(eol - line));
  longitude = NumberField(text, 1);
  latitude = NumberField(text, 2);
}

// The line of `record`, without its line end: the two numbers in NumToText form, then the name,
// joined by ",". A name without "," reads back unchanged with ParsePointLine.
std::string FormatPointLine(const PointRecord& record);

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
