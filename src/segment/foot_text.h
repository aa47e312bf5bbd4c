// The foot as the text of Text9, and the warnings that say why there is none.
#pragma once

#include <string>

#include "geometry/point.h"
#include "platform/error.h"
#include "segment/foot.h"

namespace pointtool {

// "垂足：X:fx,Y:fy,不在线段上": the text shown first for a foot off the segment, before its
// distance is measured.
std::string OffSegmentText(const FootPoint& foot);

// ",最近点：X:exY:ey距离:d": the nearer end and the distance from P to it, which complete the
// text of a foot off the segment.
std::string NearerEndText(const Foot& foot);

// The whole text: "垂足：X:fx,Y:fy,在线段上,距离:d" for a foot on the segment, otherwise
// OffSegmentText followed by NearerEndText. Numbers are in NumToText form.
std::string FootText(const Foot& foot);

// The warning for a failure of FindFoot or MeasureFoot on `segment`, in Chinese: the ends that
// coincide, named by the first end's coordinates (kNoLine); a distance out of range
// (kOverflow); or otherwise coordinates out of the range of the arithmetic (kNotFinite).
std::string FootWarning(const Error& error, const Segment& segment);

}  // namespace pointtool
