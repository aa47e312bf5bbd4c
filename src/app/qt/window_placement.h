// Where a second window goes beside the main one, wholly on the screen that holds it.
#pragma once

#include <QRect>
#include <QSize>

namespace pointtool {

// The frame for a window of `frame` size beside `form` (the main window's frame) on a screen
// whose room for windows is `available`: to the form's right, `gap` pixels from it, when at
// least `least` of its width fits there (narrowed to what fits); else to its left likewise;
// else over the form, at the form's top and as far right as the screen lets it. The frame is
// never larger than `available` and always wholly within it.
QRect PlaceBeside(const QRect& form, QSize frame, const QRect& available, int least = 480,
                  int gap = 8);

}  // namespace pointtool
