// A comma-separated text written field by field into its box, as the window's clicks grow it.
#pragma once

#include <span>
#include <string>

#include "form/form_ops.h"

namespace pointtool {

// Sets `box` to the first of `fields`, then for each further field reads the box back and sets
// it to that text, "," and the field: a box that alters what it is given keeps the alteration.
// `fields` must not be empty.
inline void GrowText(FormOps& form, TextBox box, std::span<const std::string> fields) {
  form.SetText(box, fields.front());
  for (const std::string& field : fields.subspan(1)) {
    form.SetText(box, form.Text(box) + "," + field);
  }
}

}  // namespace pointtool
