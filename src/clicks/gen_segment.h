// The click of Command5: a random segment, drawn into Text8.
#pragma once

#include "form/form_ops.h"
#include "random/rand01.h"

namespace pointtool {

// Empties Text8, then draws the segment with DrawSegment, whichever option is selected. Text8
// then grows to the segment text "x1,y1,x2,y2" (SegmentText): set to x1, then read back and
// extended by one field three times. Reads no other control. Cannot fail.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void GenSegment(FormOps& form, RandState& rand);

}  // namespace pointtool
