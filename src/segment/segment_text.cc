/*
 * Turns a segment into comma-separated text and back; both directions rely on the same field
 * order, so a change to one needs the other changed too.
 */
#include "segment/segment_text.h"

#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

std::array<std::string, 4> SegmentFields(const Segment& segment) {
  return {NumToText(segment.first.x), NumToText(segment.first.y), NumToText(segment.second.x),
          NumToText(segment.second.y)};
}

std::string SegmentText(const Segment& segment) {
  const std::array<std::string, 4> fields = SegmentFields(segment);
  return fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3];
}

// "121.5,31.25" gives the ends (121.5, 31.25) and (0, 0).
Segment SegmentFromText(std::string_view text) {
  return {{NumberField(text, 1), NumberField(text, 2)},
          {NumberField(text, 3), NumberField(text, 4)}};
}

}  // namespace pointtool
