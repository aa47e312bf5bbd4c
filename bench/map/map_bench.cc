// Times the map of a random point file at 1200 × 800, as `pointtool map --point P FILE -o
// map.png` draws it (the nearest record found, the list binned, drawn and encoded as PNG),
// against the nearest-point query over the same file, both with the file in the page cache, in
// the same run; the map's target is twice the query's time. The binning, the drawing and the
// PNG encoding alone are shown beside them, the whole list in view.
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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "geometry/metres_per_degree.h"
#include "map/basemap.h"
#include "map/map_render.h"
#include "map/point_density.h"
#include "nearest/find_nearest.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "random/rand01.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

std::uint64_t WritePointFile(const std::string& path, long lines) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  RandState rand;
  std::string buffer, name;
  std::uint64_t size = 0;
  auto flush = [&] {
    if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      throw std::runtime_error("cannot write " + path);
    }
    size += buffer.size();
    buffer.clear();
  };
  for (long i = 1; i <= lines; ++i) {
    const double x = (130.0 - 100.0) * static_cast<double>(Rand01(rand)) + 100.0;
    const double y = (50.0 - 20.0) * static_cast<double>(Rand01(rand)) + 20.0;
    char number[kNumTextMax];
    name.assign("自定义名称");
    name.append(number, NumToChars(number, static_cast<double>(i)));
    AppendPointLine(buffer, x, y, name);
    if (buffer.size() >= (1u << 20)) flush();
  }
  flush();
  ::close(fd);
  return size;
}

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
    DensityOptions options;
    options.near_to = p;
    const PointDensity density = Must(BinPointFile(path, view, options, NoProgress()), "binning");
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    RenderMapImage(view, scene, {&basemap, &density}).save(&png, "PNG", kMapPngQuality);
  };
  query();  // into the page cache
  map();
  const double query_s = Median(repeats, query);
  const double map_s = Median(repeats, map);
  // The whole list on the picture: the box of the records framed.
  MapView whole = FrameExtent({100, 130, 20, 50, false}, size);
  const double bin_s = Median(repeats, [&] {
    Must(BinPointFile(path, whole, {}, NoProgress()), "binning");
  });
  const PointDensity density = Must(BinPointFile(path, whole, {}, NoProgress()), "binning");
  const double draw_s =
      Median(repeats, [&] { RenderMapImage(whole, scene, {&basemap, &density}); });
  const QImage picture = RenderMapImage(whole, scene, {&basemap, &density});
  const double encode_s = Median(repeats, [&] {
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG", kMapPngQuality);
  });
  ::unlink(path.c_str());

  std::printf("cores: %u (hardware_concurrency %u)\n", CoresAvailable(),
              std::thread::hardware_concurrency());
  std::printf("file: %ld lines, %.1f MiB, in the page cache; %d repeats, medians\n", lines,
              static_cast<double>(bytes) / (1 << 20), repeats);
  std::printf("query (FindNearest)                 %8.3f s\n", query_s);
  std::printf("map 1200x800 PNG (query+bin+draw)   %8.3f s   %.2f x the query (target 2)\n",
              map_s, map_s / query_s);
  std::printf("  binning alone, whole list in view %8.3f s   %.2f x the query\n", bin_s,
              bin_s / query_s);
  std::printf("  drawing alone                     %8.3f s\n", draw_s);
  std::printf("  PNG encoding alone                %8.3f s\n", encode_s);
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
