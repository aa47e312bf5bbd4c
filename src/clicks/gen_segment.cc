/*
 * Empties the box before DrawSegment uses `rand`, then has GrowText write the fields one by one.
 */
#include "clicks/gen_segment.h"

#include "clicks/grow_text.h"
#include "segment/draw_segment.h"
#include "segment/segment_text.h"

namespace pointtool {

void GenSegment(FormOps& form, RandState& rand) {
  form.SetText(TextBox::Text8, "");
  GrowText(form, TextBox::Text8, SegmentFields(DrawSegment(rand)));
}

}  // namespace pointtool
