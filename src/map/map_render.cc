#include "map/map_render.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <GeographicLib/Geodesic.hpp>

#include "geometry/metres_per_degree.h"
#include "map/map_file.h"
#include "map/map_labels.h"
#include "map/png_encoder.h"

namespace pointtool {

// The picture's texts, in the application's language as the window's translation gives it.
class MapTexts {
  // Gives the class a static tr() whose context is the name written here. The translations are
  // looked up under that name, and a text without one comes out as it stands in the source.
  Q_DECLARE_TR_FUNCTIONS(pointtool::MapTexts)
};

namespace {

namespace colour = map_colour;

// A record's name as a label. The characters that XML cannot hold (the controls but tab, line
// feed and carriage return, U+FFFE and U+FFFF) become U+FFFD, so that an SVG stays well formed;
// bytes that are no UTF-8 become U+FFFD already, and with them any lone surrogate.
QString NameLabel(const std::string& text) {
  QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QChar& c : label) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) {
      c = QChar::ReplacementCharacter;
    }
  }
  return label;
}

// A distance as a label, to a tenth of a metre or a metre in a thousand kilometres: the boxes
// show all its digits.
QString MetresText(double metres) {
  // 1234.56 gives "1234.6 m" and 12345.6 gives "12.346 km".
  if (metres < 10000) return QString::number(metres, 'f', 1) + QStringLiteral(" m");
  return QString::number(metres / 1000, 'f', 3) + QStringLiteral(" km");
}

QPen Pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

// The lines of `layer` that reach into `shown`, as one path in degrees.
QPainterPath LayerPath(const BasemapLayer& layer, const QRectF& shown, bool closed) {
  QPainterPath path;
  // All rings go into one path because the even-odd rule works within a path: a ring inside
  // another, such as a lake in a continent, is then left unfilled. Drawn one by one, the inner
  // ring would be filled as well.
  path.setFillRule(Qt::OddEvenFill);
  for (std::size_t i = 0; i < layer.lines.size(); ++i) {
    if (!layer.bounds[i].intersects(shown) && !shown.contains(layer.bounds[i])) continue;
    if (closed) {
      path.addPolygon(layer.lines[i]);
      path.closeSubpath();
    } else {
      // Every line begins with its own moveTo, or the path would join it to the end of the line
      // before.
      path.moveTo(layer.lines[i].first());
      for (qsizetype k = 1; k < layer.lines[i].size(); ++k) path.lineTo(layer.lines[i][k]);
    }
  }
  return path;
}

void DrawBasemap(QPainter& painter, const MapView& view, const Basemap& basemap) {
  const BasemapScale scale = view.pixels_per_degree >= kDetailedBasemapPixelsPerDegree
                                 ? BasemapScale::k50m
                                 : BasemapScale::k110m;
  const Extent shown = view.Shown();
  // A little wider than the picture, so that no line ends inside it.
  const double pad = 4 / view.pixels_per_degree;
  const QRectF rect(QPointF(shown.west - pad, shown.south - pad),
                    QPointF(shown.east + pad, shown.north + pad));
  // Drawn in pixels, not through a transform in degrees: a pen a pixel wide then stays one in
  // every file, where an SVG's non-scaling stroke is lost on most of its readers.
  const QTransform to_pixels = view.Transform();
  painter.save();
  if (const BasemapLayer* land = basemap.Find(scale, BasemapKind::kLand)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::kLand);
    painter.drawPath(to_pixels.map(LayerPath(*land, rect, true)));
  }
  painter.setBrush(Qt::NoBrush);
  for (auto [kind, pen_colour] : {std::pair{BasemapKind::kBorder, colour::kBorder},
                                  std::pair{BasemapKind::kCoastline, colour::kCoast}}) {
    if (const BasemapLayer* layer = basemap.Find(scale, kind)) {
      painter.setPen(Pen(pen_colour, 1));
      painter.drawPath(to_pixels.map(LayerPath(*layer, rect, false)));
    }
  }
  painter.restore();
}

// The picture of `view` and a margin about it, beyond which no line of a mark need be drawn.
QRectF DrawnArea(const MapView& view) {
  constexpr double kMargin = 64;
  return QRectF(-kMargin, -kMargin, view.size.width() + 2 * kMargin,
                view.size.height() + 2 * kMargin);
}

// The world, -180° to 180° and -90° to 90°, in pixels, kept to a little more than the picture.
QRectF WorldRect(const MapView& view) {
  const QRectF area = DrawnArea(view);
  const auto keep = [&area](QPointF at) {
    return QPointF(std::clamp(at.x(), area.left(), area.right()),
                   std::clamp(at.y(), area.top(), area.bottom()));
  };
  return QRectF(keep(view.ToPixel({-180, 90})), keep(view.ToPixel({180, -90}))).normalized();
}

// A degree value as a label: "120°E", "31.5°N", "0°".
QString DegreeLabel(double value, double step, bool longitude) {
  int decimals = 0;
  // Counts the decimals the step needs, not the value, so that all labels of one axis have the
  // same number: a step of 0.5 is not whole, but 5 is, which makes one decimal. Six is the limit.
  while (decimals < 6 && std::abs(step * std::pow(10, decimals) - std::round(step * std::pow(10, decimals))) > 1e-9) {
    ++decimals;
  }
  // Rounding takes away the small errors that adding the step again and again leaves in the value.
  // A sum a hair beside zero thus becomes zero and gets no letter.
  const double rounded = std::round(value * std::pow(10, decimals)) / std::pow(10, decimals);
  QString text = QString::number(std::abs(rounded), 'f', decimals) + QStringLiteral("°");
  if (rounded > 0) text += longitude ? QStringLiteral("E") : QStringLiteral("N");
  if (rounded < 0) text += longitude ? QStringLiteral("W") : QStringLiteral("S");
  return text;
}

// The step of 1, 2 or 5 times a power of ten that is at least `least`.
double NiceStep(double least) {
  // `least` must be above zero for the logarithm. For 30 the power is 10, and of 10, 20, 50 and
  // 100 the first that reaches 30 is 50; for 7 the power is 1 and the result 10.
  const double power = std::pow(10, std::floor(std::log10(least)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= least) return m * power;
  }
  return 10 * power;
}

// The values k * step within [from, to], at most `most` of them and none when the range is
// empty. Counted, not stepped: far from 0 a step below the numbers' own spacing would add
// nothing, and the loop never end.
std::vector<double> GridValues(double from, double to, double step, double most) {
  std::vector<double> values;
  if (!(from <= to) || !(step > 0)) return values;
  const double first = std::ceil(from / step);
  const double count = std::min(std::floor(to / step) - first + 1, most);
  for (double k = 0; k < count; ++k) values.push_back((first + k) * step);
  return values;
}

void DrawGraticule(QPainter& painter, const MapView& view) {
  const double step = NiceStep(90 / view.pixels_per_degree);  // lines at least 90 pixels apart
  const Extent shown = view.Shown();
  const double w = view.size.width(), h = view.size.height();
  // Lines 90 pixels apart: no more of them than that fit across the picture, and only those of
  // the world's own longitudes and latitudes.
  const double most = std::max(w, h) / 90 + 2;
  painter.save();
  painter.setPen(Pen(colour::kGraticule, 1));
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  const double west = std::max(shown.west, -180.0), east = std::min(shown.east, 180.0);
  const double south = std::max(shown.south, -90.0), north = std::min(shown.north, 90.0);
  const QRectF world = WorldRect(view);
  const double top = std::max(0.0, world.top()), bottom = std::min(h, world.bottom());
  const double left = std::max(0.0, world.left()), right = std::min(w, world.right());
  for (double x : GridValues(west, east, step, most)) {
    const double px = view.ToPixel({x, 0}).x();
    painter.setPen(Pen(colour::kGraticule, 1));
    painter.drawLine(QPointF(px, top), QPointF(px, bottom));
    painter.setPen(colour::kText);
    painter.drawText(QPointF(px + 3, h - 4), DegreeLabel(x, step, true));
  }
  for (double y : GridValues(south, north, step, most)) {
    const double py = view.ToPixel({0, y}).y();
    painter.setPen(Pen(colour::kGraticule, 1));
    painter.drawLine(QPointF(left, py), QPointF(right, py));
    painter.setPen(colour::kText);
    painter.drawText(QPointF(3, py - 3), DegreeLabel(y, step, false));
  }
  painter.restore();
}

// The density as an image of the part of its pixels that holds records, whose top left pixel
// is `origin` of the density's own: more records, deeper colour. Null when none does.
QImage DensityImage(const PointDensity& density, QPoint& origin) {
  const int w = density.view.size.width(), h = density.view.size.height();
  // The null image tells DrawDensity that there is nothing to draw. Beyond this point `most` is at
  // least 1, and some row must hold a count, or the image below would have no valid size.
  if (density.most == 0) return {};
  // Records that lie far apart would each be a lone pixel: they are drawn three pixels wide.
  const bool sparse = density.shown * 20 < static_cast<std::uint64_t>(w) * h;
  // Sparse means fewer records than a twentieth of the pixels: under 48000 at 1200x800.
  const int reach = sparse ? 1 : 0;
  // The rows and columns with records, widened by the reach: a map framed close in shows few.
  int first_row = h, last_row = -1, first_col = w, last_col = -1;
  // `counts` holds the picture row by row, `w` entries each. Every row is searched from both ends,
  // and the rectangle grows to take in the outermost records.
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* counts = density.counts.data() + static_cast<std::size_t>(row) * w;
    const std::uint32_t* const end = counts + w;
    const std::uint32_t* first = std::find_if(counts, end, [](std::uint32_t c) { return c != 0; });
    if (first == end) continue;
    // The backward search cannot fail, since it runs down to `first`, which is not zero. base()
    // points one past the entry found, hence the - 1.
    const std::uint32_t* last = std::find_if(std::make_reverse_iterator(end),
                                             std::make_reverse_iterator(first),
                                             [](std::uint32_t c) { return c != 0; }).base() - 1;
    first_row = std::min(first_row, row);
    last_row = row;
    first_col = std::min(first_col, static_cast<int>(first - counts));
    last_col = std::max(last_col, static_cast<int>(last - counts));
  }
  // Held within the density's own pixels after widening. A single record at column 10, row 5 with
  // a reach of 1 gives columns 9 to 11 and rows 4 to 6: an image of 3 by 3 with its origin at (9,
  // 4).
  first_row = std::max(0, first_row - reach);
  last_row = std::min(h - 1, last_row + reach);
  first_col = std::max(0, first_col - reach);
  last_col = std::min(w - 1, last_col + reach);
  origin = QPoint(first_col, first_row);
  QImage image(last_col - first_col + 1, last_row - first_row + 1,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // A logarithmic scale, so that one crowded pixel does not push all the others down to the palest
  // shade. log1p keeps a count of 1 above zero.
  const double top = std::log1p(static_cast<double>(density.most));
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* counts = density.counts.data() + static_cast<std::size_t>(row) * w;
    for (int col = 0; col < w; ++col) {
      if (counts[col] == 0) continue;
      // A lone record still shows; the densest pixel is opaque.
      const double share = top > 0 ? std::log1p(static_cast<double>(counts[col])) / top : 1;
      // Runs from above 110 to 255. With 1000 records on the densest pixel a lone one has a share
      // of 0.693 / 6.909, about 0.10, and an alpha of 124.
      const int alpha = static_cast<int>(110 + 145 * share);
      // The image's format wants the colour already multiplied by its alpha.
      const QRgb shade = qPremultiply(qRgba(colour::kPoints.red(), colour::kPoints.green(),
                                            colour::kPoints.blue(), alpha));
      // The limits match those of the rectangle above, so `y - first_row` and `x - first_col` stay
      // inside the image.
      for (int y = std::max(0, row - reach); y <= std::min(h - 1, row + reach); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y - first_row));
        for (int x = std::max(0, col - reach); x <= std::min(w - 1, col + reach); ++x) {
          // Where the squares of neighbouring records overlap the deeper shade stays, whatever
          // order they come in. Without the test a lone record could paint over a dense pixel
          // beside it.
          if (qAlpha(line[x - first_col]) < alpha) line[x - first_col] = shade;
        }
      }
    }
  }
  return image;
}

// The density as a dot a pixel that holds records, shaded as DensityImage shades it; false,
// drawing nothing, when more than kMostVectorPoints pixels do.
bool DrawDensityDots(QPainter& painter, const MapView& view, const PointDensity& density) {
  const int w = density.view.size.width();
  const std::size_t held = static_cast<std::size_t>(std::count_if(
      density.counts.begin(), density.counts.end(), [](std::uint32_t c) { return c != 0; }));
  if (held > kMostVectorPoints) return false;
  const double top = std::log1p(static_cast<double>(density.most));
  const double radius = density.shown * 20 < density.counts.size() ? 1.5 : 0.75;
  painter.save();
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < density.counts.size(); ++i) {
    if (density.counts[i] == 0) continue;
    const double share = top > 0 ? std::log1p(static_cast<double>(density.counts[i])) / top : 1;
    QColor shade = colour::kPoints;
    shade.setAlpha(static_cast<int>(110 + 145 * share));
    painter.setBrush(shade);
    const QPointF pixel(static_cast<double>(i % w) + 0.5, static_cast<double>(i / w) + 0.5);
    painter.drawEllipse(view.ToPixel(density.view.ToPoint(pixel)), radius, radius);
  }
  painter.restore();
  return true;
}

void DrawDensity(QPainter& painter, const MapView& view, const PointDensity& density) {
  // A file of vectors holds a few records as marks of their own, many as one image.
  const bool vectors = painter.paintEngine() != nullptr &&
                       painter.paintEngine()->type() != QPaintEngine::Raster;
  if (vectors && DrawDensityDots(painter, view, density)) return;
  QPoint origin;
  const QImage image = DensityImage(density, origin);
  if (image.isNull()) return;
  const QPointF top_left = view.ToPixel(density.view.ToPoint(QPointF(origin)));
  const double scale = view.pixels_per_degree / density.view.pixels_per_degree;
  const QRectF target(top_left, QSizeF(image.width() * scale, image.height() * scale));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, image);
  painter.restore();
}

// Leaves the painter without a pen and with `fill` as its brush; a caller that draws an outline
// next must set both.
void DrawDot(QPainter& painter, QPointF at, double radius, const QColor& fill) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(at, radius, radius);
}

// A label with a pale halo, so that it reads over lines and land alike.
void DrawLabel(QPainter& painter, QPointF at, const QString& text, const QColor& ink) {
  // `at` is the left end of the text's baseline. The metrics measure from that same point, so
  // moving their box by `at` lays it around the text, with two pixels to spare at the sides and
  // one above and below.
  const QFontMetricsF metrics(painter.font());
  const QRectF box = metrics.boundingRect(text).translated(at).adjusted(-2, -1, 2, 1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 200));
  painter.drawRect(box);
  painter.setPen(ink);
  painter.drawText(at, text);
}

// Which edges of `area` `p` lies beyond: 1 left, 2 right, 4 above, 8 below.
int Beyond(QPointF p, const QRectF& area) {
  return (p.x() < area.left() ? 1 : 0) | (p.x() > area.right() ? 2 : 0) |
         (p.y() < area.top() ? 4 : 0) | (p.y() > area.bottom() ? 8 : 0);
}

// The line from `a` to `b`, only the part of it over the drawn area: a painter's own arithmetic
// loses the line's way for ends millions of pixels off the picture, as marks far out on the
// plane have. Cohen and Sutherland's clipping, each step putting an end onto an edge it lies
// beyond, exactly there along that edge's axis (a level line stays level to the last bit); two
// steps an end, and one more for rounding.
void DrawMapLine(QPainter& painter, const MapView& view, QPointF a, QPointF b) {
  const QRectF area = DrawnArea(view);
  for (int step = 0; step < 6; ++step) {
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
        !std::isfinite(b.y())) {
      return;  // beyond every number, or lost on the way
    }
    const int beyond_a = Beyond(a, area), beyond_b = Beyond(b, area);
    if ((beyond_a | beyond_b) == 0) {
      painter.drawLine(a, b);
      return;
    }
    if ((beyond_a & beyond_b) != 0) return;  // both beyond one edge: nothing over the area
    QPointF& end = beyond_a != 0 ? a : b;
    const QPointF other = beyond_a != 0 ? b : a;
    const int beyond = beyond_a != 0 ? beyond_a : beyond_b;
    if ((beyond & 3) != 0) {
      const double x = (beyond & 1) != 0 ? area.left() : area.right();
      end = QPointF(x, end.y() + (x - end.x()) * ((other.y() - end.y()) / (other.x() - end.x())));
    } else {
      const double y = (beyond & 4) != 0 ? area.top() : area.bottom();
      end = QPointF(end.x() + (y - end.y()) * ((other.x() - end.x()) / (other.y() - end.y())), y);
    }
  }
}

void DrawSegmentMarks(QPainter& painter, const MapView& view, const MapScene& scene) {
  if (scene.segment) {
    painter.setPen(Pen(colour::kSegment, 3));
    DrawMapLine(painter, view, view.ToPixel(scene.segment->first),
                view.ToPixel(scene.segment->second));
    DrawDot(painter, view.ToPixel(scene.segment->first), 3.5, colour::kSegment);
    DrawDot(painter, view.ToPixel(scene.segment->second), 3.5, colour::kSegment);
  }
  if (!scene.foot) return;
  const QPointF foot = view.ToPixel(scene.foot->foot.at);
  if (!scene.foot->foot.on_segment) {
    // The segment's line carried on to the foot, from the end nearer to it.
    const QPointF end = view.ToPixel(scene.foot->nearest);
    painter.setPen(Pen(colour::kSegment, 2, Qt::DashLine));
    DrawMapLine(painter, view, end, foot);
  }
  if (const std::optional<Point> from = scene.foot_from ? scene.foot_from : scene.p) {
    const QPointF p = view.ToPixel(*from);
    painter.setPen(Pen(colour::kFoot, 2));
    DrawMapLine(painter, view, p, foot);
    if (!scene.foot->foot.on_segment) {
      // The distance to the segment is measured to its nearer end.
      const QPointF end = view.ToPixel(scene.foot->nearest);
      painter.setPen(Pen(colour::kSegmentEnd, 2, Qt::DotLine));
      DrawMapLine(painter, view, p, end);
    }
  }
  if (!scene.foot->foot.on_segment) {
    const QPointF end = view.ToPixel(scene.foot->nearest);
    painter.setPen(Pen(Qt::black, 1));
    painter.setBrush(colour::kSegmentEnd);
    painter.drawRect(QRectF(end - QPointF(5, 5), QSizeF(10, 10)));
  }
  DrawDot(painter, foot, 4.5, colour::kFoot);
}

void DrawNearest(QPainter& painter, const MapView& view, const MapScene& scene) {
  if (!scene.nearest) return;
  const QPointF at = view.ToPixel(scene.nearest->at);
  if (scene.p) {
    const QPointF p = view.ToPixel(*scene.p);
    painter.setPen(Pen(colour::kNearest, 2));
    DrawMapLine(painter, view, p, at);
  }
  painter.setPen(Pen(colour::kNearest, 2.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(at, 9, 9);
  DrawDot(painter, at, 3, colour::kNearest);
}

// The records near P that are named on the map, nearest first: those within 200 pixels of it
// but the nearest record, when the view is close in.
std::vector<const NamedPoint*> ShownNames(const MapView& view, const MapScene& scene,
                                          const PointDensity* density) {
  std::vector<const NamedPoint*> names;
  if (!density || !scene.p || view.pixels_per_degree < kNamesPixelsPerDegree) return names;
  const QPointF p = view.ToPixel(*scene.p);
  for (const NamedPoint& near : density->near) {
    if (near.name.empty() || QLineF(p, view.ToPixel(near.at)).length() > 200) continue;
    if (scene.nearest && near.at == scene.nearest->at) continue;  // labelled as the nearest
    names.push_back(&near);
  }
  return names;
}

void DrawP(QPainter& painter, const MapView& view, const MapScene& scene) {
  if (!scene.p) return;
  const QPointF p = view.ToPixel(*scene.p);
  painter.setPen(Pen(Qt::white, 6));
  painter.drawLine(p - QPointF(9, 0), p + QPointF(9, 0));
  painter.drawLine(p - QPointF(0, 9), p + QPointF(0, 9));
  painter.setPen(Pen(colour::kP, 3));
  painter.drawLine(p - QPointF(8, 0), p + QPointF(8, 0));
  painter.drawLine(p - QPointF(0, 8), p + QPointF(0, 8));
}

// Metres a pixel east-west along the parallel at `latitude`, on the WGS84 ellipsoid: a
// degree of longitude shrinks with the latitude's cosine, as the plate carrée does not show.
double ParallelMetresPerPixel(const MapView& view, double latitude) {
  const double lat = std::clamp(latitude, -89.0, 89.0);
  // A short geodesic follows its parallel closely: a hundredth of a degree.
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(lat, 0, lat, 0.01, metres);
  return metres * 100 / view.pixels_per_degree;
}

}  // namespace

MapScaleBar ScaleBarOf(const MapView& view) {
  const double latitude = std::clamp(view.centre.y, -89.0, 89.0);
  const double per_pixel = ParallelMetresPerPixel(view, latitude);
  const double metres = NiceStep(per_pixel * 60);  // 60 to 150 pixels long
  const double length = metres / per_pixel;
  const QPointF left(view.size.width() - 12 - length, view.size.height() - 24);
  const QString distance = metres >= 1000 ? QString::number(metres / 1000) + QStringLiteral(" km")
                                          : QString::number(metres) + QStringLiteral(" m");
  const double rounded = std::round(std::abs(latitude) * 10) / 10;
  const QString at = QString::number(rounded, 'f', 1) + QStringLiteral("°") +
                     (rounded == 0 ? QString() : latitude > 0 ? QStringLiteral("N")
                                                              : QStringLiteral("S"));
  return {left, left + QPointF(length, 0), metres, latitude,
          MapTexts::tr("%1（纬度%2处）").arg(distance, at)};
}

namespace {

// Where the scale bar and its text stand.
QRectF ScaleBarBox(const MapScaleBar& bar, const QFontMetricsF& metrics) {
  const double left = std::min(bar.left.x(), bar.right.x() - metrics.horizontalAdvance(bar.text));
  const double top = bar.left.y() - 8 - metrics.ascent() - 1;
  return QRectF(left - 2, top, bar.right.x() - left + 4, bar.left.y() + 2 - top);
}

void DrawScaleBar(QPainter& painter, const MapScaleBar& bar) {
  painter.setPen(Pen(colour::kText, 2, Qt::SolidLine));
  painter.drawLine(bar.left, bar.right);
  painter.drawLine(bar.left, bar.left - QPointF(0, 5));
  painter.drawLine(bar.right, bar.right - QPointF(0, 5));
  // Right-aligned over the bar's right end: the text may be longer than the bar.
  const double width = QFontMetricsF(painter.font()).horizontalAdvance(bar.text);
  DrawLabel(painter, QPointF(std::min(bar.left.x(), bar.right.x() - width), bar.left.y() - 8),
            bar.text, colour::kText);
}

// One line of the legend: its mark drawn by `mark` in a 16-pixel square at `at`.
struct LegendEntry {
  QString text;
  // The point passed is the middle of the square. A mark may leave any pen and brush behind.
  std::function<void(QPainter&, QPointF)> mark;
};

std::vector<LegendEntry> LegendEntries(const MapScene& scene, const MapLayers& layers) {
  std::vector<LegendEntry> entries;
  if (scene.p) {
    entries.push_back({MapTexts::tr("已知点 P"), [](QPainter& p, QPointF c) {
                         p.setPen(Pen(colour::kP, 3));
                         p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
                         p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
                       }});
  }
  if (scene.nearest) {
    entries.push_back({MapTexts::tr("最近点"), [](QPainter& p, QPointF c) {
                         p.setPen(Pen(colour::kNearest, 2));
                         p.setBrush(Qt::NoBrush);
                         p.drawEllipse(c, 6, 6);
                       }});
  }
  if (scene.segment) {
    entries.push_back({MapTexts::tr("线段"), [](QPainter& p, QPointF c) {
                         p.setPen(Pen(colour::kSegment, 3));
                         p.drawLine(c - QPointF(7, 0), c + QPointF(7, 0));
                       }});
  }
  if (scene.foot) {
    entries.push_back({MapTexts::tr("垂足与垂线"), [](QPainter& p, QPointF c) {
                         p.setPen(Pen(colour::kFoot, 2));
                         p.drawLine(c - QPointF(0, 7), c);
                         DrawDot(p, c, 4, colour::kFoot);
                       }});
    if (!scene.foot->foot.on_segment) {
      entries.push_back({MapTexts::tr("延长线"), [](QPainter& p, QPointF c) {
                           p.setPen(Pen(colour::kSegment, 2, Qt::DashLine));
                           p.drawLine(c - QPointF(7, 0), c + QPointF(7, 0));
                         }});
      entries.push_back({MapTexts::tr("线段上最近点"), [](QPainter& p, QPointF c) {
                           p.setPen(Pen(Qt::black, 1));
                           p.setBrush(colour::kSegmentEnd);
                           p.drawRect(QRectF(c - QPointF(5, 5), QSizeF(10, 10)));
                         }});
    }
  }
  if (scene.box) {
    entries.push_back({MapTexts::tr("随机点范围"), [](QPainter& p, QPointF c) {
                         p.setPen(Pen(colour::kBox, 1, Qt::DashLine));
                         p.setBrush(Qt::NoBrush);
                         p.drawRect(QRectF(c - QPointF(6, 5), QSizeF(12, 10)));
                       }});
  }
  if (!scene.samples.empty()) {
    entries.push_back({MapTexts::tr("随机点"), [](QPainter& p, QPointF c) {
                         DrawDot(p, c, 2, colour::kSamples);
                       }});
  }
  if (layers.density) {
    entries.push_back({MapTexts::tr("点列表（颜色越深越密）"), [](QPainter& p, QPointF c) {
                         p.setPen(Qt::NoPen);
                         p.setBrush(colour::kPoints);
                         p.drawRect(QRectF(c - QPointF(5, 5), QSizeF(10, 10)));
                       }});
  }
  return entries;
}

double LegendLine(const QFontMetricsF& metrics) { return std::max(18.0, metrics.height() + 4); }

// The legend's frame at the top right; empty without entries.
QRectF LegendBox(const std::vector<LegendEntry>& entries, const QFontMetricsF& metrics,
                 const MapView& view) {
  if (entries.empty()) return {};
  double text_width = 0;
  for (const LegendEntry& entry : entries) {
    text_width = std::max(text_width, metrics.horizontalAdvance(entry.text));
  }
  return QRectF(view.size.width() - text_width - 46, 10, text_width + 36,
                LegendLine(metrics) * static_cast<double>(entries.size()) + 8);
}

void DrawLegend(QPainter& painter, const MapView& view, const MapScene& scene,
                const MapLayers& layers) {
  const std::vector<LegendEntry> entries = LegendEntries(scene, layers);
  if (entries.empty()) return;
  const QFontMetricsF metrics(painter.font());
  const double line = LegendLine(metrics);
  const QRectF box = LegendBox(entries, metrics, view);
  painter.setPen(Pen(colour::kCoast, 1));
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QPointF centre(box.left() + 14, box.top() + 4 + line * (static_cast<double>(i) + 0.5));
    entries[i].mark(painter, centre);
    painter.setPen(colour::kText);
    painter.drawText(QPointF(centre.x() + 14, centre.y() + metrics.ascent() / 2 - 1),
                     entries[i].text);
  }
}

// The painter as every layer wants it.
void SetUp(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(MapFont());
}

void PaintGround(QPainter& painter, const MapView& view, const Basemap* basemap) {
  // Beyond the world's longitudes and latitudes lies the page, not more sea.
  const QRectF picture(QPointF(0, 0), QSizeF(view.size));
  painter.fillRect(picture, colour::kPage);
  painter.fillRect(WorldRect(view).intersected(picture), colour::kSea);
  if (basemap) DrawBasemap(painter, view, *basemap);
  DrawGraticule(painter, view);
}

void PaintMarks(QPainter& painter, const MapView& view, const MapScene& scene,
                const MapLayers& layers) {
  if (layers.density) DrawDensity(painter, view, *layers.density);
  for (Point sample : scene.samples) DrawDot(painter, view.ToPixel(sample), 1.5, colour::kSamples);
  if (scene.box) {
    painter.setPen(Pen(colour::kBox, 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // Its corners kept to a little more than the picture: an edge beyond that is not seen.
    const QRectF area = DrawnArea(view);
    const auto keep = [&area](QPointF at) {
      return QPointF(std::clamp(at.x(), area.left(), area.right()),
                     std::clamp(at.y(), area.top(), area.bottom()));
    };
    painter.drawRect(QRectF(keep(view.ToPixel({scene.box->x1, scene.box->y2})),
                            keep(view.ToPixel({scene.box->x2, scene.box->y1})))
                         .normalized());
  }
  DrawSegmentMarks(painter, view, scene);
  for (const NamedPoint* name : ShownNames(view, scene, layers.density)) {
    DrawDot(painter, view.ToPixel(name->at), 2, colour::kText);
  }
  DrawNearest(painter, view, scene);
  DrawP(painter, view, scene);
  DrawScaleBar(painter, ScaleBarOf(view));
  DrawLegend(painter, view, scene, layers);
  for (const PlacedLabel& label : PlaceMapLabels(view, scene, layers, painter.font())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRect(label.box);
    painter.setPen(label.ink);
    painter.drawText(label.baseline, label.text);
  }
}

// What no label may cover: the markers of P, the nearest record, the foot, the segment's ends
// and its nearest point, the named records' dots, the scale bar and the legend.
void BlockMarkers(LabelPlacer& placer, const MapView& view, const MapScene& scene,
                  const MapLayers& layers, const QFontMetricsF& metrics) {
  const auto block = [&placer, &view](Point at, double reach) {
    const QPointF c = view.ToPixel(at);
    placer.Block(QRectF(c - QPointF(reach, reach), c + QPointF(reach, reach)));
  };
  if (scene.p) block(*scene.p, 10);
  if (scene.nearest) block(scene.nearest->at, 11);
  if (scene.segment) {
    block(scene.segment->first, 4);
    block(scene.segment->second, 4);
  }
  if (scene.foot) {
    block(scene.foot->foot.at, 5);
    if (!scene.foot->foot.on_segment) block(scene.foot->nearest, 6);
  }
  for (const NamedPoint* name : ShownNames(view, scene, layers.density)) block(name->at, 3);
  placer.Block(ScaleBarBox(ScaleBarOf(view), metrics));
  placer.Block(LegendBox(LegendEntries(scene, layers), metrics, view));
}

}  // namespace

QFont MapFont() {
  QFont font;
  font.setPixelSize(12);
  return font;
}

std::vector<PlacedLabel> PlaceMapLabels(const MapView& view, const MapScene& scene,
                                        const MapLayers& layers, const QFont& font) {
  const QFontMetricsF metrics(font);
  LabelPlacer placer(QRectF(QPointF(0, 0), QSizeF(view.size)), metrics);
  BlockMarkers(placer, view, scene, layers, metrics);
  std::vector<PlacedLabel> labels;
  // A distance may stand a little off its line's middle; a name stays beside its point.
  const auto place = [&](const QString& text, QPointF at, double gap, const QColor& ink,
                         int rings = 1) {
    if (std::optional<PlacedLabel> label = placer.Place(text, at, gap, ink, rings)) {
      labels.push_back(std::move(*label));
    }
  };
  const std::optional<QPointF> p =
      scene.p ? std::optional<QPointF>(view.ToPixel(*scene.p)) : std::nullopt;
  if (p) place(QStringLiteral("P"), *p, 11, colour::kP);
  if (scene.nearest) {
    const QPointF at = view.ToPixel(scene.nearest->at);
    if (!scene.nearest->name.empty()) place(NameLabel(scene.nearest->name), at, 12, colour::kText);
    if (p) place(MetresText(scene.nearest->metres), (*p + at) / 2, 4, colour::kNearest.darker(150), 3);
  }
  const std::optional<Point> foot_from = scene.foot_from ? scene.foot_from : scene.p;
  if (scene.foot && foot_from) {
    // Off the segment the distance is measured to its nearer end.
    const QPointF to = view.ToPixel(scene.foot->foot.on_segment ? scene.foot->foot.at
                                                                : scene.foot->nearest);
    place(MetresText(scene.foot->metres), (view.ToPixel(*foot_from) + to) / 2, 4, colour::kText,
          3);
  }
  for (const NamedPoint* name : ShownNames(view, scene, layers.density)) {
    place(NameLabel(name->name), view.ToPixel(name->at), 4, colour::kText);
  }
  return labels;
}

// The whole picture on any painter, which gets its own state back at the end.
void RenderMap(QPainter& painter, const MapView& view, const MapScene& scene,
               const MapLayers& layers) {
  painter.save();
  SetUp(painter);
  PaintGround(painter, view, layers.basemap);
  PaintMarks(painter, view, scene, layers);
  painter.restore();
}

// The first stage alone, for a caller that draws several scenes over the same view and wants to
// paint the basemap just once.
QImage RenderMapGround(const MapView& view, const Basemap* basemap) {
  QImage image(view.size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  SetUp(painter);
  PaintGround(painter, view, basemap);
  return image;
}

// Paints straight into `ground`, so a caller that needs it again passes a copy. `view` has to be
// the one the ground was painted with, or the marks will not fit the land; `layers.basemap` is not
// used here.
void RenderMapOnGround(QImage& ground, const MapView& view, const MapScene& scene,
                       const MapLayers& layers) {
  QPainter painter(&ground);
  SetUp(painter);
  PaintMarks(painter, view, scene, layers);
}

QImage RenderMapImage(const MapView& view, const MapScene& scene, const MapLayers& layers) {
  QImage image(view.size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  RenderMap(painter, view, scene, layers);
  painter.end();
  return image;
}

bool WriteMapPng(QIODevice& out, const MapView& view, const MapScene& scene,
                 const MapLayers& layers, QImage ground) {
  QImage picture;
  // An image of another size, a null one included, means drawing everything afresh. Only the size
  // is compared: that the ground belongs to this view is up to the caller. As `ground` is passed
  // by value, the caller's own image stays unmarked.
  if (ground.size() == view.size) {
    RenderMapOnGround(ground, view, scene, layers);
    picture = std::move(ground);
  } else {
    picture = RenderMapImage(view, scene, layers);
  }
  const QByteArray png = EncodePng(picture);
  // A write that takes fewer bytes than given counts as a failure.
  return !png.isEmpty() && out.write(png) == png.size();
}

namespace {

// QSvgGenerator gives the size in millimetres at its resolution; a map's is in pixels, as the
// viewBox is, so that every program opens it at the size it was drawn.
void SizeInPixels(QByteArray& svg, QSize size) {
  const qsizetype start = svg.indexOf("<svg");
  const qsizetype width = svg.indexOf(" width=\"", start);
  const qsizetype close = svg.indexOf('>', start);
  if (start < 0 || width < 0 || width > close) return;
  const qsizetype end = svg.indexOf("mm\"", svg.indexOf("height=\"", width));
  if (end < 0 || end > close) return;
  svg.replace(width, end + 3 - width,
              QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height())
                  .toUtf8());
}

QByteArray SvgBytes(const MapView& view, const MapScene& scene, const MapLayers& layers) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(view.size);
  generator.setViewBox(QRect(QPoint(0, 0), view.size));
  generator.setTitle(MapTexts::tr("地图"));
  {
    QPainter painter(&generator);
    RenderMap(painter, view, scene, layers);
  }
  QByteArray svg = buffer.data();
  SizeInPixels(svg, view.size);
  return svg;
}

// A point of the page a pixel, with no margin: the page is the picture.
QByteArray PdfBytes(const MapView& view, const MapScene& scene, const MapLayers& layers) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(view.size), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(MapTexts::tr("地图"));
    QPainter painter(&writer);
    RenderMap(painter, view, scene, layers);
  }
  return buffer.data();
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The world file's name for a picture at `path`: its ending replaced by .pgw, or .pgw added.
std::string WorldFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    return path + ".pgw";
  }
  return path.substr(0, dot) + ".pgw";
}

}  // namespace

QByteArray MapFileBytes(MapFormat format, const MapView& view, const MapScene& scene,
                        const MapLayers& layers, QImage ground) {
  if (format == MapFormat::kSvg) return SvgBytes(view, scene, layers);
  if (format == MapFormat::kPdf) return PdfBytes(view, scene, layers);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  return WriteMapPng(buffer, view, scene, layers, std::move(ground)) ? buffer.data()
                                                                     : QByteArray();
}

std::string WorldFileText(const MapView& view) {
  const double step = 1 / view.pixels_per_degree;
  const Point corner = view.ToPoint(QPointF(0.5, 0.5));
  return Number(step) + "\n0\n0\n" + Number(-step) + "\n" + Number(corner.x) + "\n" +
         Number(corner.y) + "\n";
}

std::string AuxXmlText() {
  // The file's axes are longitude then latitude, EPSG:4326's the other way round.
  return "<PAMDataset>\n"
         "  <SRS dataAxisToSRSAxisMapping=\"2,1\">GEOGCS[&quot;WGS 84&quot;,"
         "DATUM[&quot;WGS_1984&quot;,SPHEROID[&quot;WGS 84&quot;,6378137,298.257223563,"
         "AUTHORITY[&quot;EPSG&quot;,&quot;7030&quot;]],AUTHORITY[&quot;EPSG&quot;,&quot;6326&quot;]],"
         "PRIMEM[&quot;Greenwich&quot;,0,AUTHORITY[&quot;EPSG&quot;,&quot;8901&quot;]],"
         "UNIT[&quot;degree&quot;,0.0174532925199433,AUTHORITY[&quot;EPSG&quot;,&quot;9122&quot;]],"
         "AXIS[&quot;Latitude&quot;,NORTH],AXIS[&quot;Longitude&quot;,EAST],"
         "AUTHORITY[&quot;EPSG&quot;,&quot;4326&quot;]]</SRS>\n"
         "</PAMDataset>\n";
}

Error WriteMapFile(const std::string& path, const MapView& view, const MapScene& scene,
                   const MapLayers& layers, const Progress& progress, Env& env, QImage ground,
                   std::optional<MapFormat> format) {
  const MapFormat kind = format.value_or(MapFormatOfPath(path).value_or(MapFormat::kPng));
  const QByteArray bytes = MapFileBytes(kind, view, scene, layers, std::move(ground));
  if (bytes.isEmpty()) {
    return Error(ErrorCode::kCannotWrite, std::make_error_code(std::errc::not_enough_memory));
  }
  const std::string_view picture(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::vector<BesideFile> beside;
  if (kind == MapFormat::kPng) {
    beside = {{WorldFilePath(path), WorldFileText(view)}, {path + ".aux.xml", AuxXmlText()}};
  }
  return WriteMapBytes(path, picture, progress, env, beside);
}

}  // namespace pointtool
