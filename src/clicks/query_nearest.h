// The click of Command2: the record of "temp.txt" nearest to the known point P, read from and
// shown in the window's boxes, found by FindNearest.
#pragma once

#include <string>

#include "form/form_ops.h"
#include "nearest/find_nearest.h"
#include "platform/env.h"
#include "progress/progress.h"

namespace pointtool {

// The Click of Command2. Disables Command2, reads P from fields 1 and 2 of Text1 (GetSubStr,
// TextToNum), finds the record of "temp.txt" in the program directory nearest to P (the first
// on a tie) and sets Text2 to
//   name ",X=" longitude ",y=" latitude ",Dis=" metres "," direction
// with the numbers in NumToText form, the distance in metres (degrees × MetresPerDegree), the
// name decoded for display (from the code page, or from UTF-8 for a UTF-16 file), and the
// direction word "东", "北", "西" or "南" along the larger offset from P (none when both offsets
// are equal in size). A record too far from P for its distance to be a finite double (a
// coordinate too large for a double included) is never the nearest. Enables Command2 again at
// the end.
//
// On failure Text2 keeps its text, one warning box names what failed, and then Command2 is
// enabled again: the file (full path and the system's reason) when it cannot be opened or read,
// the file when it holds no line or is UTF-16 with an odd number of bytes, P when a coordinate
// of it is not a finite number, the line number when a line is too long, and the first line
// when no record lies at a finite distance. When `progress` is cancelled during the reading, or
// by the time a failure would be shown, the query ends without a box: Text2 keeps its text and
// Command2 is enabled. The file is closed in every case, before any box is shown.
//
// Never throws: running out of memory or threads is a failure like those above. Only an
// exception from `form`'s own operations passes through, and Command2 is enabled before it does.
void QueryNearest(FormOps& form, const Progress& progress = NoProgress());

// The same with the scan's work divided as `options` says, and every system call made through
// `env`; the result is the same.
void QueryNearest(FormOps& form, const ScanOptions& options,
                  const Progress& progress = NoProgress(), Env& env = DefaultEnv());

// The same over the point list file at `path` in place of "temp.txt"; the messages name it as
// `shown_path`. A file named as a table or GeoJSON (.csv, .tsv, .tab, .geojson, .json) is read
// in that format, as the command line reads it, with the same record, digits and direction as
// over the same points in a point list; its failures are the command line's for that format.
void QueryNearestIn(FormOps& form, const std::string& path, const std::string& shown_path,
                    const ScanOptions& options = {}, const Progress& progress = NoProgress(),
                    Env& env = DefaultEnv());

}  // namespace pointtool
