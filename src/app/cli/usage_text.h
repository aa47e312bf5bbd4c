// The command line's short usage, the longer help that --help adds to it, and the help of each
// command ("pointtool CMD --help"), as written: Tr() gives them in the chosen language.
#pragma once

#include <string_view>

#include "messages/messages.h"

namespace pointtool {

inline constexpr std::string_view kUsageText =
    N_("usage: pointtool                      open the window\n"
    "       pointtool nearest [OPTIONS] P [FILE]\n"
    "                                      the record of FILE nearest to the point P\n"
    "       pointtool nearest --batch [OPTIONS] QUERIES [FILE]\n"
    "                                      the nearest record for every point of QUERIES\n"
    "       pointtool points [-n N] [--box X1,X2,Y1,Y2] [-o FILE]\n"
    "                                      write N random points in the box to FILE\n"
    "       pointtool foot P SEGMENT       the perpendicular foot from P to SEGMENT\n"
    "       pointtool known [--spread 0.1|1] [-n K]\n"
    "                                      K known points, as the first K clicks draw them\n"
    "       pointtool segment [-n K]       K segments, as the first K clicks draw them\n"
    "       pointtool map [--point P] [--segment SEGMENT] [--box X1,X2,Y1,Y2] [FILE] -o OUT\n"
    "                     [--size WxH]     a map of them as PNG or SVG\n"
    "       pointtool CMD --help           the usage and options of the command CMD\n"
    "       pointtool --help | -V | --version\n");

inline constexpr std::string_view kHelpText =
    N_("Points given as longitude,latitude in decimal degrees; distances in metres on the plane\n"
    "(one degree is 111319.9338 m). FILE is a point list, \"longitude,latitude,name\" a line;\n"
    "\"-\" reads it from standard input. By default \"nearest\" reads temp.txt and \"points\"\n"
    "writes latlon.txt, both in the program directory. N and the box default to 30000 and\n"
    "100,130,20,50; K to 1. Results go to standard output, one a line.\n"
    "\n"
    "Exit status: 0 done; 1 the action failed (the reason on standard error); 2 a usage error;\n"
    "128 + n ended by signal n (130 for Ctrl+C), any file being written left as it was.\n");

inline constexpr std::string_view kNearestHelp =
    N_("usage: pointtool nearest [OPTIONS] [--] P [FILE]\n"
    "       pointtool nearest --batch [OPTIONS] [--] QUERIES [FILE]\n"
    "\n"
    "The record of the point list FILE nearest to the point P: its name, coordinates, distance\n"
    "in metres on the plane and direction, on one line. With --batch, the same for every point\n"
    "of QUERIES, each line led by the query's name, in the order of QUERIES.\n"
    "\n"
    "  P          longitude,latitude in decimal degrees, as 121.47,31.23\n"
    "  FILE       the records: a point list, \"longitude,latitude,name\" a line, a CSV or TSV\n"
    "             table with a header, or GeoJSON points; \"-\" reads standard input;\n"
    "             by default temp.txt in the program directory\n"
    "  QUERIES    the query points, in any of the same formats\n"
    "\n"
    "Options:\n"
    "  --batch              answer every point of QUERIES\n"
    "  -k K                 the K nearest records, nearest first (default 1)\n"
    "  --max-distance M     only records at most M metres away\n"
    "  --metric METRIC      plane (default: degrees times 111319.9338 m) or geodesic (the\n"
    "                       distance on the WGS84 ellipsoid and the azimuth at the query)\n"
    "  -f, --format FMT     text (default), csv, tsv, jsonl or geojson\n"
    "  --wkt                lead each row of csv and tsv with the query's point as WKT, so\n"
    "                       that GDAL and QGIS read the rows as points without options\n"
    "  -o FILE              write the results to FILE, replacing it only once all are written\n"
    "                       (\"-\" for standard output, the default)\n"
    "  --input-format FMT   lines, csv, tsv or geojson for every input (default: by each file's\n"
    "                       name: .csv, .tsv or .tab, .geojson, .json, .geojsonl, .geojsons or\n"
    "                       .ndjson; lines otherwise, or tsv when its first line has tabs and\n"
    "                       no comma); a file with a NUL byte near its start is refused\n"
    "  --separator C        the separator of a table: , ; | or tab (default: the one that its\n"
    "                       header holds most; with ; a decimal comma in a coordinate is read)\n"
    "  --x COL, --y COL     the columns of longitude and latitude of a table (default: found by\n"
    "                       name: lon, lng, long, longitude, x, 经度; lat, latitude, y, 纬度)\n"
    "  --geometry COL       a column of WKT points, POINT (x y) (default without --x and --y\n"
    "                       found: WKT, geometry, geom, the_geom); lon and lat follow it out\n"
    "  --skip-invalid       leave out rows with empty coordinates and features without a\n"
    "                       geometry, telling how many on standard error, instead of failing\n"
    "  --name COL           the column or property of the names (default: name, 名称, title)\n"
    "  --strict             fail on point list lines without a number in field 1 or 2 (a header,\n"
    "                       a comment, a blank line) instead of reading them as 0\n"
    "  -h, --help           show this help\n"
    "  --                   what follows is no option (a P or a file name that starts with \"-\")\n"
    "\n"
    "The table formats have the query's own columns, then rank, nearest_name, nearest_lon,\n"
    "nearest_lat, the record's other columns as nearest_COLUMN, distance_m, bearing_deg (0 to\n"
    "360, clockwise from north) and direction; a query without a record within --max-distance\n"
    "gets one row with these empty (null in JSON), and no line in the text format. A query's\n"
    "own column of one of these names (an output read back in) takes the prefix query_, so\n"
    "that no name stands twice.\n");

inline constexpr std::string_view kPointsHelp =
    N_("usage: pointtool points [-n N] [--box X1,X2,Y1,Y2] [-o FILE]\n"
    "\n"
    "Writes N random points in the box, \"longitude,latitude,name\" a line, to FILE, replacing\n"
    "it only once every point is written.\n"
    "\n"
    "Options:\n"
    "  -n N                 how many points, a whole number (default 30000)\n"
    "  --box X1,X2,Y1,Y2    the box: longitudes X1 to X2, latitudes Y1 to Y2 (default\n"
    "                       100,130,20,50)\n"
    "  -o FILE              the file to write, \"-\" for standard output (default latlon.txt in\n"
    "                       the program directory)\n"
    "  -h, --help           show this help\n");

inline constexpr std::string_view kFootHelp =
    N_("usage: pointtool foot [--] P SEGMENT\n"
    "\n"
    "The foot of the perpendicular from the point P to the line through SEGMENT, whether it\n"
    "lies on the segment, and the distance in metres on the plane.\n"
    "\n"
    "  P          longitude,latitude in decimal degrees\n"
    "  SEGMENT    its two ends, x1,y1,x2,y2\n"
    "\n"
    "Options:\n"
    "  -h, --help show this help\n");

inline constexpr std::string_view kKnownHelp =
    N_("usage: pointtool known [--spread 0.1|1] [-n K]\n"
    "\n"
    "K known points P, one a line, as the window's first K clicks draw them.\n"
    "\n"
    "Options:\n"
    "  --spread 0.1|1   the side of the square the points lie in, in degrees: 0.1 from\n"
    "                   121.4,31.2, 1 from 121,31 (default 0.1)\n"
    "  -n K             how many points, a whole number (default 1)\n"
    "  -h, --help       show this help\n");

inline constexpr std::string_view kSegmentHelp =
    N_("usage: pointtool segment [-n K]\n"
    "\n"
    "K segments, x1,y1,x2,y2 a line, as the window's first K clicks draw them.\n"
    "\n"
    "Options:\n"
    "  -n K             how many segments, a whole number (default 1)\n"
    "  -h, --help       show this help\n");

// The help of `command`, as written (for Tr()), empty for no command.
constexpr std::string_view CommandHelp(std::string_view command) {
  if (command == "nearest") return kNearestHelp;
  if (command == "points") return kPointsHelp;
  if (command == "foot") return kFootHelp;
  if (command == "known") return kKnownHelp;
  if (command == "segment") return kSegmentHelp;
  return {};
}

}  // namespace pointtool
