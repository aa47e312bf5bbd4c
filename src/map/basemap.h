// The map's land, coastlines and country borders, read from the basemap file that
// scripts/make_basemap.sh makes from Natural Earth.
#pragma once

#include <QPolygonF>
#include <QRectF>

#include <string>
#include <vector>

#include "platform/error.h"

namespace pointtool {

enum class BasemapScale { k110m, k50m };
enum class BasemapKind { kLand, kCoastline, kBorder };

// The lines of one kind at one scale, in degrees (x longitude, y latitude). Land lines are closed
// rings, filled together with the even-odd rule; the others are open lines.
struct BasemapLayer {
  BasemapScale scale = BasemapScale::k110m;
  BasemapKind kind = BasemapKind::kLand;
  std::vector<QPolygonF> lines;
  std::vector<QRectF> bounds;  // of each line, to leave out those outside a view
};

struct Basemap {
  std::vector<BasemapLayer> layers;
  // The layer of `kind` at `scale`, or nullptr when the file had none.
  const BasemapLayer* Find(BasemapScale scale, BasemapKind kind) const;
};

// Reads the basemap file at `path`. Fails with kCannotOpen or kCannotRead (the system's reason),
// or kCannotRead without one when the file is not a basemap file or is cut short.
Result<Basemap> ReadBasemap(const std::string& path);

// Where the program's basemap file lies: basemap.bin beside the executable (the build tree, the
// portable folder), or in ../share/pointtool from it (an installed copy). The first that exists,
// or "" when neither does.
std::string FindBasemapFile();

}  // namespace pointtool
