// The click of Command6: the foot of the perpendicular from P to the segment, into Text9.
#pragma once

#include "form/form_ops.h"

namespace pointtool {

// Reads P from Text1 (PointFromText) and then the segment from Text8 (SegmentFromText), and
// finds the foot with FindFoot.
//
// A foot on the segment is measured (MeasureFoot) and Text9 set once to its text (FootText).
// For a foot off the segment Text9 is first set to OffSegmentText; then the foot is measured,
// and Text9 is read back and extended by NearerEndText.
//
// On failure shows one warning, FootWarning of the error, and writes nothing more: a failure to
// find the foot, or to measure one on the segment, leaves Text9 as it was; one in measuring a
// foot off the segment leaves the first text.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void CalcFoot(FormOps& form);

}  // namespace pointtool
