/*
 * Runs the file writing between disabling and enabling the button, handing WriteRandomPoints two
 * callbacks that read the boxes only when it asks for them. The outcome then becomes a message, or
 * silence when cancelled.
 */
#include "clicks/gen_random_points.h"

#include "form/enable_at_end.h"
#include "randpoints/points_warning.h"
#include "randpoints/random_points.h"
#include "text/number_text.h"

namespace pointtool {

void GenRandomPoints(FormOps& form, RandState& rand, const Progress& progress, Env& env) {
  GenRandomPointsTo(form, rand, form.ProgramDir() + "/latlon.txt", progress, env);
}

void GenRandomPointsTo(FormOps& form, RandState& rand, const std::string& path,
                       const Progress& progress, Env& env) {
  form.SetEnabled(Button::Command4, false);
  EnableAtEnd enable(form, Button::Command4);
  // Declared outside the callback so that the warning can quote the bounds as they were read; the
  // texts stay empty if the bounds were never asked for.
  BoundTexts bounds;
  const PointsInput input{
      [&] {
        const std::string n = form.Text(TextBox::Text7);
        return RecordCount(TextToNum(n), n);
      },
      [&] {
        // A braced list is evaluated left to right, which fixes the order in which the boxes are
        // read.
        bounds = {form.Text(TextBox::Text3), form.Text(TextBox::Text4),
                  form.Text(TextBox::Text5), form.Text(TextBox::Text6)};
        return PointBox{TextToNum(bounds[0]), TextToNum(bounds[1]), TextToNum(bounds[2]),
                        TextToNum(bounds[3])};
      }};
  const Error error = WriteRandomPoints(path, input, rand, progress, env);
  // Before the message box, which would otherwise hold the button disabled until it is closed.
  enable.Enable();
  // Cancelled, the program is ending: a box would only hold it up.
  if (error.Is(ErrorCode::kCancelled)) return;
  if (error) return form.ShowMessage(PointsWarning(error, path, bounds), MessageIcon::Warning);
  form.ShowMessage("OK", MessageIcon::None);
}

}  // namespace pointtool
