/*
 * Turns a point into its two-field text and back, writing through NumToText and reading through
 * NumberField.
 */
#include "known_point/point_text.h"

#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

std::array<std::string, 2> PointFields(Point p) { return {NumToText(p.x), NumToText(p.y)}; }

std::string PointText(Point p) {
  const std::array<std::string, 2> fields = PointFields(p);
  return fields[0] + "," + fields[1];
}

// Field numbers start at 1.
Point PointFromText(std::string_view text) { return {NumberField(text, 1), NumberField(text, 2)}; }

}  // namespace pointtool
