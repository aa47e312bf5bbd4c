// The click of Command3: the known point P, drawn at random into Text1.
#pragma once

#include "form/form_ops.h"
#include "random/rand01.h"

namespace pointtool {

// Empties Text1, then draws P with DrawKnownPoint: Spread::kTenth when Option1 is selected,
// otherwise Spread::kWhole. Text1 then grows to the point text "x,y" (PointText): set to x,
// then read back and extended by "," and y. Cannot fail.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void GenKnownPoint(FormOps& form, RandState& rand);

}  // namespace pointtool
