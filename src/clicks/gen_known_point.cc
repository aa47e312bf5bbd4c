/*
 * Empties the box and reads the option before DrawKnownPoint uses `rand`, so an exception from
 * either form call leaves the random sequence untouched.
 */
#include "clicks/gen_known_point.h"

#include "clicks/grow_text.h"
#include "known_point/known_point.h"
#include "known_point/point_text.h"

namespace pointtool {

void GenKnownPoint(FormOps& form, RandState& rand) {
  form.SetText(TextBox::Text1, "");
  const Spread spread = form.IsSelected(OptionButton::Option1) ? Spread::kTenth : Spread::kWhole;
  GrowText(form, TextBox::Text1, PointFields(DrawKnownPoint(rand, spread)));
}

}  // namespace pointtool
