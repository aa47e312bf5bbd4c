// The foot of the perpendicular from P to the segment, and the distance from P to the segment.
#pragma once

#include "form/form_ops.h"

namespace pointtool {

// The Click of Command6. Reads P from fields 1 and 2 of Text1 and the segment's first and
// second end from fields 1 to 4 of Text8 (missing fields and text without a number read as 0;
// later fields are ignored), and computes the foot (fx, fy) on the line through the two ends:
// (x1, py) for a vertical segment (x1 = x2, y1 ≠ y2), (px, y1) for a horizontal one (y1 = y2,
// x1 ≠ x2), and from the line's slope for every other.
//
// When the foot lies within the segment's bounding box, bounds included, Text9 is set once to
// "垂足：X:fx,Y:fy,在线段上,距离:d" with d the distance in metres from P to the foot. Otherwise
// Text9 is first set to "垂足：X:fx,Y:fy,不在线段上", then read back and extended by
// ",最近点：X:exY:ey距离:d": the end nearer to the foot (the second end on a tie) and the
// distance in metres from P to that end. Numbers are in NumToText form.
//
// On failure shows one warning that says why, in Chinese, and writes nothing more: no line runs
// through ends that coincide (the window's initial Text8 reads as four zeros), and a number read
// as infinite, or numbers too large or too small for the arithmetic (a slope that overflows or
// comes out as 0 for ends apart in both x and y), give no foot or no distance. A fault in the
// foot, or in the distance to a foot on the segment, leaves Text9 as it was; one in the
// distances after "不在线段上" has been written leaves that first text.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void CalcFoot(FormOps& form);

}  // namespace pointtool
