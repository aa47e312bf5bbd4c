/*
 * Writes a random segment into Text8 one coordinate at a time, with the box itself holding the
 * partial text between draws, so the statement order fixes both the random sequence and the texts
 * the box passes through.
 */
#include "segment/gen_segment.h"

#include <string>

#include "text/number_text.h"

namespace pointtool {

namespace {

// Reads Text8 back and appends "," and `value`.
void AppendField(FormOps& form, double value) {
  // With "121.5" in the box and 31.25 as `value`, the box becomes "121.5,31.25".
  form.SetText(TextBox::Text8, form.Text(TextBox::Text8) + "," + NumToText(value));
}

}  // namespace

void GenSegment(FormOps& form, RandState& rand) {
  form.SetText(TextBox::Text8, "");

  const double x1 = static_cast<double>(Rand01(rand)) + 121;
  form.SetText(TextBox::Text8, NumToText(x1));

  const double y1 = static_cast<double>(Rand01(rand)) + 31;
  AppendField(form, y1);

  const double x2 = static_cast<double>(Rand01(rand)) + 121;
  AppendField(form, x2);

  const double y2 = static_cast<double>(Rand01(rand)) + 31;
  AppendField(form, y2);
}

}  // namespace pointtool
