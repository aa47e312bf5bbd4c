// The random segment, drawn into Text8.
#pragma once

#include "form/form_ops.h"
#include "random/rand01.h"

namespace pointtool {

// The Click of Command5. Takes exactly four Rand01 draws, in the order x1, y1, x2, y2, and
// replaces the text of Text8 with the segment text "x1,y1,x2,y2": x = draw + 121 and
// y = draw + 31, so both ends lie in [121, 122) x [31, 32) whichever option is selected. The
// text grows in Text8 itself: emptied, set to x1, then read back and extended by one field
// three times. Reads no other control. Cannot fail.
//
// Throws nothing of its own: only what `form`'s operations throw, and std::bad_alloc should no
// memory be left for a text; Form1 then tells the user. Takes no button away, so none is left
// disabled.
void GenSegment(FormOps& form, RandState& rand);

}  // namespace pointtool
