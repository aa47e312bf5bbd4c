// The known point P, drawn at random into Text1.
#pragma once

#include "form/form_ops.h"
#include "random/rand01.h"

namespace pointtool {

// The Click of Command3. Draws P with two Rand01 draws (longitude first) and replaces the text of
// Text1 with the point text "x,y". With Option1 selected P lies in [121.4, 121.5) x [31.2, 31.3)
// (draw × 0.1 + 121.4, draw × 0.1 + 31.2); otherwise in [121, 122) x [31, 32). Cannot fail.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void GenKnownPoint(FormOps& form, RandState& rand);

}  // namespace pointtool
