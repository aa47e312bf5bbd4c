// Times the map of a random point file at 1200 × 800, as `pointtool map --point P FILE -o
// map.png` draws it (the nearest record found, the list binned, drawn and encoded as PNG),
// against the nearest-point query over the same file, both with the file in the page cache, in
// the same run; the map's target is twice the query's time. Each of the map's steps is timed
// alone too, for its own view and with the whole list in view, and the binning and the query on
// one thread each (their cost a record, apart from how busy the other cores are); Qt's PNG
// encoder beside the map's own.
//
//   map_bench [lines] [repeats]     (defaults: 10000000 lines, 3 repeats)
//
// The file has the random point file's form: "lon,lat,自定义名称N" and CR LF, lon in [100, 130),
// lat in [20, 50), the numbers in NumToText form.
#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "geometry/metres_per_degree.h"
#include "map/basemap.h"
#include "map/map_render.h"
#include "map/png_encoder.h"
#include "map/point_density.h"
#include "nearest/find_nearest.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "random/rand01.h"
#include "text/number_text.h"
#include "../support/random_point_file.h"

namespace pointtool {
namespace {

using bench::WritePointFile;

// The median of `repeats` runs, in seconds.
double Median(int repeats, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename T>
const T& Must(const Result<T>& result, const char* what) {
  if (!result.ok()) throw std::runtime_error(std::string(what) + " failed");
  return *result;
}

int Main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/map_bench_" +
                           std::to_string(::getpid()) + ".txt";
  const std::uint64_t bytes = WritePointFile(path, lines);
  const Point p{121.4, 31.2};
  const QSize size(1200, 800);
  // The window's first picture: the basemap read and drawn with the marks, no points yet.
  const auto opened = std::chrono::steady_clock::now();
  const Basemap basemap = Must(ReadBasemap(FindBasemapFile()), "reading the basemap");
  {
    MapScene marks;
    marks.p = p;
    RenderMapImage(FrameExtent(SceneExtent(marks), {900, 620}), marks, {&basemap, nullptr});
  }
  const double first_paint_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();

  auto query = [&] { Must(FindNearest(p, path, {}, NoProgress(), DefaultEnv()), "the query"); };
  MapScene scene;
  scene.p = p;
  MapView view;
  auto map = [&] {
    const Nearest& nearest = Must(FindNearest(p, path, {}, NoProgress(), DefaultEnv()), "the query");
    scene.nearest = NearestMark{nearest.at, nearest.name, nearest.distance * MetresPerDegree};
    view = FrameExtent(SceneExtent(scene), size);
    // The ground drawn while the list is binned, as pointtool map does.
    std::future<QImage> ground = std::async(std::launch::async, RenderMapGround, view, &basemap);
    DensityOptions options;
    options.near_to = p;
    options.extent = false;  // as pointtool map bins for its framed view
    const PointDensity density = Must(BinPointFile(path, view, options, NoProgress()), "binning");
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!WriteMapPng(png, view, scene, {&basemap, &density}, ground.get())) {
      throw std::runtime_error("encoding");
    }
  };
  query();  // into the page cache
  map();
  const double query_s = Median(repeats, query);
  const double map_s = Median(repeats, map);
  // The map's steps alone, for the view it framed.
  DensityOptions near_p;
  near_p.near_to = p;
  near_p.extent = false;
  const double map_bin_s = Median(repeats, [&] {
    Must(BinPointFile(path, view, near_p, NoProgress()), "binning");
  });
  const PointDensity map_density = Must(BinPointFile(path, view, near_p, NoProgress()), "binning");
  const double map_draw_s =
      Median(repeats, [&] { RenderMapImage(view, scene, {&basemap, &map_density}); });
  const double map_ground_s = Median(repeats, [&] { RenderMapGround(view, &basemap); });
  const QImage map_ground = RenderMapGround(view, &basemap);
  const double map_marks_s = Median(repeats, [&] {
    QImage picture = map_ground;
    RenderMapOnGround(picture, view, scene, {&basemap, &map_density});
  });
  const QImage map_picture = RenderMapImage(view, scene, {&basemap, &map_density});
  const double map_encode_s = Median(repeats, [&] { EncodePng(map_picture); });
  // The whole list on the picture: the box of the records framed.
  MapView whole = FrameExtent({100, 130, 20, 50, false}, size);
  const double bin_s = Median(repeats, [&] {
    Must(BinPointFile(path, whole, {}, NoProgress()), "binning");
  });
  const PointDensity density = Must(BinPointFile(path, whole, {}, NoProgress()), "binning");
  // On one thread each, the cost per record, apart from how busy the other cores are.
  ScanOptions one_scan;
  one_scan.threads = 1;
  const double query1_s = Median(repeats, [&] {
    Must(FindNearest(p, path, one_scan, NoProgress(), DefaultEnv()), "the query");
  });
  DensityOptions one_near_p = near_p;
  one_near_p.threads = 1;
  const double map_bin1_s = Median(repeats, [&] {
    Must(BinPointFile(path, view, one_near_p, NoProgress()), "binning");
  });
  DensityOptions one_bin;
  one_bin.threads = 1;
  const double bin1_s = Median(repeats, [&] {
    Must(BinPointFile(path, whole, one_bin, NoProgress()), "binning");
  });
  const double draw_s =
      Median(repeats, [&] { RenderMapImage(whole, scene, {&basemap, &density}); });
  const QImage picture = RenderMapImage(whole, scene, {&basemap, &density});
  QByteArray encoded;
  const double encode_s = Median(repeats, [&] { encoded = EncodePng(picture); });
  // Qt's own encoder at its quality 80 (zlib's fast levels), as the map was written before.
  QByteArray qt_encoded;
  const double qt_encode_s = Median(repeats, [&] {
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG", 80);
    qt_encoded = png.data();
  });
  ::unlink(path.c_str());

  std::printf("cores: %u (hardware_concurrency %u)\n", CoresAvailable(),
              std::thread::hardware_concurrency());
  std::printf("file: %ld lines, %.1f MiB, in the page cache; %d repeats, medians\n", lines,
              static_cast<double>(bytes) / (1 << 20), repeats);
  const auto times = [query_s](const char* what, double s) {
    std::printf("%-38s %8.4f s   %5.2f x the query\n", what, s, s / query_s);
  };
  std::printf("query (FindNearest)                    %8.4f s\n", query_s);
  times("map 1200x800 PNG, P and its nearest", map_s);
  std::printf("  target: 2 x the query\n");
  times("  its binning alone", map_bin_s);
  std::printf("  its binning alone, one thread        %8.4f s   %5.2f x the query on one thread\n",
              map_bin1_s, map_bin1_s / query1_s);
  times("  its drawing alone", map_draw_s);
  times("    its ground (drawn while binning)", map_ground_s);
  times("    its marks and points on the ground", map_marks_s);
  times("  its PNG encoding alone", map_encode_s);
  std::printf("the whole list in view:\n");
  times("  binning alone", bin_s);
  times("  drawing alone", draw_s);
  times("  PNG encoding alone", encode_s);
  std::printf("  binning alone, one thread             %8.4f s   %5.2f x the query on one thread (%.4f s)\n",
              bin1_s, bin1_s / query1_s, query1_s);
  std::printf("  PNG size %.0f KiB\n", static_cast<double>(encoded.size()) / 1024);
  times("  Qt's PNG encoder, quality 80", qt_encode_s);
  std::printf("  its PNG size %.0f KiB\n", static_cast<double>(qt_encoded.size()) / 1024);
  std::printf("window's first picture (basemap read, marks drawn, 900x620) %.3f s\n",
              first_paint_s);
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  try {
    return pointtool::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "map_bench: %s\n", error.what());
    return 1;
  }
}
