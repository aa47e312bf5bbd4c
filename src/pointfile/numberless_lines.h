// Lines of a point list whose field 1 or field 2 holds no number: a header, a comment, a blank
// line. ParsePointLine reads such a field as 0, as the window does, and the line is a record
// like any other; the readers count them so that a front end can tell the user.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/fields.h"
#include "text/holds_number.h"

namespace pointtool {

struct NumberlessLines {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;  // from 1; 0 while count is 0

  // Counts line `line`, which comes after every line counted so far.
  void Note(std::uint64_t line) {
    if (count++ == 0) first_line = line;
  }

  // Adds those of `later`, counted from 1 at the line after the first `lines_before` lines of
  // this one's.
  void Append(const NumberlessLines& later, std::uint64_t lines_before) {
    if (later.count == 0) return;
    if (count == 0) first_line = lines_before + later.first_line;
    count += later.count;
  }
};

// Whether field 1 and field 2 of the line `line` (GetSubStr's fields, so none at all in a line
// without a ",") both hold a number.
inline bool CoordinatesHoldNumbers(std::string_view line) {
  return HoldsNumber(SubStrView(line, ",", 1)) && HoldsNumber(SubStrView(line, ",", 2));
}

}  // namespace pointtool
