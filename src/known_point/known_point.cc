#include "known_point/known_point.h"

#include "text/number_text.h"

namespace pointtool {

void GenKnownPoint(FormOps& form, RandState& rand) {
  form.SetText(TextBox::Text1, "");
  const bool narrow = form.IsSelected(OptionButton::Option1);

  const double r1 = Rand01(rand);
  const double x = narrow ? r1 * 0.1 + 121.4 : r1 + 121;
  form.SetText(TextBox::Text1, NumToText(x));

  const double r2 = Rand01(rand);
  const double y = narrow ? r2 * 0.1 + 31.2 : r2 + 31;
  form.SetText(TextBox::Text1, form.Text(TextBox::Text1) + "," + NumToText(y));
}

}  // namespace pointtool
