/*
 * Bounds the frame to the screen, then tries right, left and finally an overlap, returning the
 * first that fits.
 */
#include "app/qt/window_placement.h"

#include <algorithm>

namespace pointtool {

QRect PlaceBeside(const QRect& form, QSize frame, const QRect& available, int least, int gap) {
  const QSize size = frame.boundedTo(available.size());
  // The bounded height keeps the upper limit from falling below the lower, which std::clamp
  // requires.
  const int top = std::clamp(form.top(), available.top(), available.bottom() + 1 - size.height());
  // A frame narrower than `least` needs room just for its own width.
  const int least_width = std::min(least, size.width());
  // QRect::right() is left + width - 1, hence the + 1: left 100, width 800, gap 8 give 908.
  const int right_side = form.right() + 1 + gap;
  const int right_room = available.right() + 1 - right_side;
  if (right_room >= least_width) {
    return QRect(QPoint(right_side, top), QSize(std::min(size.width(), right_room), size.height()));
  }
  const int left_room = form.left() - gap - available.left();
  if (left_room >= least_width) {
    const int width = std::min(size.width(), left_room);
    return QRect(QPoint(form.left() - gap - width, top), QSize(width, size.height()));
  }
  // No room on either side: over the form, kept on the screen.
  const int left = std::clamp(form.right() + 1 - size.width(), available.left(),
                              available.right() + 1 - size.width());
  return QRect(QPoint(left, top), size);
}

}  // namespace pointtool
