// Draws a map onto any QPainter: a QImage for PNG, a QSvgGenerator for SVG, the map window.
#pragma once

#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/basemap.h"
#include "map/map_format.h"
#include "map/map_labels.h"
#include "map/map_scene.h"
#include "map/map_view.h"
#include "map/point_density.h"
#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// The colours, from the Okabe-Ito set for the marks so that they stay apart for colour-blind
// eyes, and pale greys for the basemap beneath them.
namespace map_colour {
inline const QColor kSea{0xEE, 0xF3, 0xF7};
inline const QColor kPage{0xFF, 0xFF, 0xFF};  // beyond the world's edges
inline const QColor kLand{0xE3, 0xDF, 0xD3};
inline const QColor kCoast{0x8A, 0x8A, 0x8A};
inline const QColor kBorder{0xAA, 0xAA, 0xAA};
inline const QColor kGraticule{0xC6, 0xCE, 0xD6};
inline const QColor kText{0x40, 0x40, 0x40};
inline const QColor kPoints{0xCC, 0x79, 0xA7};    // reddish purple, shaded by density
inline const QColor kP{0xD5, 0x5E, 0x00};         // vermillion
inline const QColor kNearest{0x00, 0x9E, 0x73};   // bluish green
inline const QColor kSegment{0x00, 0x72, 0xB2};   // blue
inline const QColor kFoot{0xE6, 0x9F, 0x00};      // orange
inline const QColor kSegmentEnd{0x56, 0xB4, 0xE9};  // sky blue
inline const QColor kBox{0x00, 0x00, 0x00};
inline const QColor kSamples{0x00, 0x00, 0x00};
}  // namespace map_colour

// From this scale on the basemap is drawn from the 1:50m lines, below it from the 1:110m ones.
inline constexpr double kDetailedBasemapPixelsPerDegree = 12;
// From this scale on the names of the records nearest to P are shown.
inline constexpr double kNamesPixelsPerDegree = 100;

struct MapLayers {
  const Basemap* basemap = nullptr;        // none: the sea alone
  const PointDensity* density = nullptr;   // none: no point list, or not binned yet
};

// Paints the map of `view` onto `painter`, whose device is view.size pixels: the sea and the
// basemap (1:110m or 1:50m by the scale), the graticule with degree labels, the point list's
// density, the random points' samples and box, the segment, the foot with the perpendicular
// from P (off the segment, the extension to the foot dashed and the segment's nearest point
// marked), the nearest record as a ring with its line from P labelled with the distance, the
// names near P when close in, P as a cross on top, then the scale bar and the legend. A density
// binned for another view is drawn stretched to where its pixels now fall.
void RenderMap(QPainter& painter, const MapView& view, const MapScene& scene,
               const MapLayers& layers);

// The scale bar at the bottom right: `metres` (1, 2 or 5 times a power of ten) long on the
// WGS84 ellipsoid east-west along the parallel of the view's centre, where it holds (at the
// poles, at 89°), and its text, such as "500 km（纬度70.0°N处）" or in English "500 km at 70.0°N".
struct MapScaleBar {
  QPointF left, right;  // its ends, in pixels
  double metres = 0;
  double latitude = 0;
  QString text;
};
MapScaleBar ScaleBarOf(const MapView& view);

// The font of the map's texts: the application's, 12 pixels high.
QFont MapFont();

// The labels as RenderMap sets them in `font`, in the order of their importance: "P", the
// nearest record's name, the distance to it, the distance to the segment, then the names of
// the records near P, nearest first. Each stands at the first free place of several around its
// point (LabelPlacer), over no other label, no marker (P's cross, the nearest record's ring, the
// foot, the segment's ends and nearest point, a named record's dot), neither the scale bar nor
// the legend, and within the picture; one that finds no place is left out.
std::vector<PlacedLabel> PlaceMapLabels(const MapView& view, const MapScene& scene,
                                        const MapLayers& layers, const QFont& font);

// The map as an image of view.size pixels.
QImage RenderMapImage(const MapView& view, const MapScene& scene, const MapLayers& layers);

// The map in two steps, the first of which needs neither the scene nor the point list and may
// be drawn on any thread meanwhile: the ground (the sea, the basemap and the graticule) as an
// image of view.size pixels, then the rest of RenderMap's layers onto it.
QImage RenderMapGround(const MapView& view, const Basemap* basemap);
void RenderMapOnGround(QImage& ground, const MapView& view, const MapScene& scene,
                       const MapLayers& layers);

// Writes the map of `view` as PNG to `out`, encoded on every core at zlib's fastest level;
// false when the picture could not be encoded or written. `ground`, when of view.size, is
// RenderMapGround's image for this view and layers.basemap, drawn already.
bool WriteMapPng(QIODevice& out, const MapView& view, const MapScene& scene,
                 const MapLayers& layers, QImage ground = QImage());

// The map as the bytes of a file of `format`: a PNG as WriteMapPng encodes it; an SVG of
// view.size pixels (width="1200" height="800"), its lines stroked at their widths in pixels and
// the point list as a dot a pixel that holds records when there are at most kMostVectorPoints
// such pixels, as an image otherwise; a PDF of a point a pixel. Empty when the PNG could not be
// encoded. `ground` as for WriteMapPng; an SVG or a PDF draws its own.
inline constexpr std::size_t kMostVectorPoints = 5000;
QByteArray MapFileBytes(MapFormat format, const MapView& view, const MapScene& scene,
                        const MapLayers& layers, QImage ground = QImage());

// The world file that places a PNG of `view` on the plane (its six lines: the pixel's size,
// two zeros, minus the pixel's size, the longitude and latitude of the top left pixel's
// centre), and its companion .aux.xml that names the plane's coordinates, WGS 84 longitude
// and latitude (EPSG:4326), so that GIS tools place the picture.
std::string WorldFileText(const MapView& view);
std::string AuxXmlText();

// Writes the map to `path` as `format`, or as its ending says (a PNG when it says none), as
// WriteMapBytes (map_file.h) writes a file and with its failures; a PNG written as a regular
// file gets its world file (the path's ending replaced by .pgw, or .pgw added) and PATH.aux.xml
// beside it. A PNG that cannot be encoded fails with kCannotWrite and ENOMEM.
Error WriteMapFile(const std::string& path, const MapView& view, const MapScene& scene,
                   const MapLayers& layers, const Progress& progress = NoProgress(),
                   Env& env = DefaultEnv(), QImage ground = QImage(),
                   std::optional<MapFormat> format = std::nullopt);

}  // namespace pointtool
