// The arguments of `pointtool map`, checked strictly: every number a decimal number and
// nothing else, every option once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "map/map_format.h"
#include "map/map_scene.h"
#include "messages/messages.h"
#include "platform/error.h"

namespace pointtool {

// Marked for the catalogue: shown through Tr().
inline constexpr const char* kMapUsage = N_(
    "usage: pointtool map [--point P] [--segment SEGMENT] [--box X1,X2,Y1,Y2] [FILE] -o OUT\n"
    "                     [--size WxH] [--format png|svg|pdf]\n");
inline constexpr const char* kMapHelp = N_(
    "Draws a map of the point list FILE (each record, shaded by how many fall on a pixel) with\n"
    "the point P (longitude,latitude) and its nearest record of FILE, the segment\n"
    "(x1,y1,x2,y2) with the foot of the perpendicular from P, and the box of random points, on\n"
    "Natural Earth's land, coastlines and borders. OUT ends in .png, .svg or .pdf, or --format\n"
    "names the kind; the size is in pixels, 1200x800 unless given. A PNG gets its world file\n"
    "(OUT.pgw) and OUT.png.aux.xml (WGS 84, EPSG:4326) beside it, so that GIS tools place it.\n"
    "Needs no display.\n");

struct MapRequest {
  std::optional<Point> point;
  std::optional<Segment> segment;
  std::optional<MapBox> box;
  std::string file;  // empty: no point list
  std::string out;
  MapFormat format = MapFormat::kPng;  // --format's, or as OUT's ending says
  int width = 1200, height = 800;
  bool help = false;
};

// Reads the arguments after "map". A usage error is kBadArgument, detail() what is wrong (one
// sentence without the program's name, in the language of Tr()).
Result<MapRequest> ParseMapArguments(const std::vector<std::string>& args);

}  // namespace pointtool
