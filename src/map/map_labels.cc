/*
 * Finds room for labels by testing candidate boxes against the page and a list of boxes already
 * taken. Block and each successful Place add to that list, so markers must be blocked before the
 * labels that are to avoid them.
 */
#include "map/map_labels.h"

#include <algorithm>
#include <cmath>

namespace pointtool {

LabelPlacer::LabelPlacer(const QRectF& page, const QFontMetricsF& metrics)
    : page_(page), metrics_(metrics) {}

void LabelPlacer::Block(const QRectF& box) { taken_.push_back(box); }

bool LabelPlacer::Free(const QRectF& box) const {
  // Boxes that only share an edge do not intersect, so labels may touch; a null box, such as an
  // empty legend's, blocks nothing.
  return page_.contains(box) && std::none_of(taken_.begin(), taken_.end(), [&box](const QRectF& t) {
           return t.intersects(box);
         });
}

std::optional<PlacedLabel> LabelPlacer::Place(const QString& text, QPointF anchor, double gap,
                                              const QColor& ink, int rings) {
  if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) return std::nullopt;
  // The halo reaches two pixels either side of the text and one above and below.
  const double w = metrics_.horizontalAdvance(text) + 4, h = metrics_.height() + 2;
  const double x = anchor.x(), y = anchor.y();
  for (int ring = 0; ring < rings; ++ring) {
    // With a gap of 4 and a height of 16, the rings lie 4, 20 and 36 pixels out.
    const double g = gap + ring * h;
    const QPointF corners[] = {
        {x + g, y + g},         {x + g, y - g - h},     {x - g - w, y + g},
        {x - g - w, y - g - h}, {x + g, y - h / 2},     {x - g - w, y - h / 2},
        {x - w / 2, y - g - h}, {x - w / 2, y + g},
    };
    for (const QPointF& corner : corners) {
      const QRectF box(corner, QSizeF(w, h));
      if (!Free(box)) continue;
      taken_.push_back(box);
      return PlacedLabel{text, box, corner + QPointF(2, 1 + metrics_.ascent()), ink};
    }
  }
  return std::nullopt;
}

}  // namespace pointtool
