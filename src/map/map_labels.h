// Labels set about their points so that none covers another, a marker or the picture's edge:
// each tried at several places around its point in turn, the first free one taken, and left out
// when none is. Placed in the order of their importance, the first label gets the best place.
#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace pointtool {

struct PlacedLabel {
  QString text;
  QRectF box;        // the text and its halo, in pixels
  QPointF baseline;  // where the text's baseline starts
  QColor ink;
};

class LabelPlacer {
 public:
  // Labels within `page`, measured by `metrics`.
  LabelPlacer(const QRectF& page, const QFontMetricsF& metrics);

  // Keeps every later label off `box`: a marker, or a box drawn already (the legend, say).
  void Block(const QRectF& box);

  // Places `text` at the first free place around `anchor`, `gap` pixels from it: to the right
  // below and above, to the left below and above, right and left at its height, then above and
  // below it; with `rings` above 1, then at those places a label's height farther out, ring by
  // ring. Returns the place and blocks it; nothing when no place is free, or `anchor` is not
  // finite.
  std::optional<PlacedLabel> Place(const QString& text, QPointF anchor, double gap,
                                   const QColor& ink, int rings = 1);

 private:
  bool Free(const QRectF& box) const;

  QRectF page_;
  QFontMetricsF metrics_;
  std::vector<QRectF> taken_;
};

}  // namespace pointtool
