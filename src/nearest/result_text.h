// The texts that the nearest-point query shows: the result line of Text2 and the warning for a
// query that found nothing. Every front end that answers the query shows these.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "nearest/find_nearest.h"
#include "platform/error.h"

namespace pointtool {

// The result line for `nearest`:
//   name ",X=" longitude ",y=" latitude ",Dis=" metres "," direction
// The name is decoded for display (from the code page, or taken as UTF-8 when from_utf16), the
// numbers are in NumToText form, the distance in metres (degrees × MetresPerDegree), and the
// direction word is "东", "北", "西" or "南", none for Direction::kNone and none at a distance
// of 0, also when the offsets are not (a denormal offset, whose square underflows).
std::string NearestResultText(const Nearest& nearest);

// The same line for a record found elsewhere, appended to `out`: `shown_name` is the name as
// shown (decoded already), `distance` the record's distance from (px, py) in degrees.
void AppendNearestResult(std::string& out, std::string_view shown_name, double longitude,
                         double latitude, double distance, double px, double py);

// The same line for a record at `metres` from the point, in `direction` from it, by whatever
// measure of distance: appended to `out`.
void AppendResultLine(std::string& out, std::string_view shown_name, Point at, double metres,
                      Direction direction);

// The direction's word: "东", "北", "西" or "南", empty for Direction::kNone.
std::string_view DirectionWord(Direction direction);

// The direction as a table's column holds it: "E", "N", "W" or "S", empty for Direction::kNone.
// A column is data that programs read, so it is the same letter in every language.
std::string_view DirectionLetter(Direction direction);

// The warning for `error`, a failure of FindNearest other than kCancelled, naming the file as
// `path`. For P itself (kNotFinite at line 0) it names P as error.detail(), the text the user
// gave it as, which the front end puts in.
std::string NearestWarning(const Error& error, const std::string& path);

// The warning for a query that ended in an exception: memory or threads ran out.
std::string NearestWarning(const std::exception& exception);

}  // namespace pointtool
