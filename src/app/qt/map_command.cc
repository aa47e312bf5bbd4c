// `pointtool map`: the map drawn on the offscreen platform and written as PNG or SVG. It lives in
// the window module because the command line itself has no toolkit.
#include <QByteArray>
#include <QGuiApplication>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/qt/translation.h"
#include "app/window_main.h"
#include "geometry/metres_per_degree.h"
#include "map/basemap.h"
#include "map/map_arguments.h"
#include "map/map_render.h"
#include "map/point_density.h"
#include "messages/messages.h"
#include "nearest/find_nearest.h"
#include "nearest/result_text.h"
#include "platform/stop_signals.h"
#include "text/codepage.h"

namespace {

// The toolkit's notes and warnings (no runtime folder, say) are nothing to a command's user;
// what is fatal still ends it.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "pointtool: map: %s\n", message.toLocal8Bit().constData());
  }
}

void Say(const std::string& text) { std::fprintf(stderr, "pointtool: map: %s\n", text.c_str()); }

// The status for work that a stop signal ended, or `status`.
int Ended(const pointtool::WindowStart& start, int status) {
  const int signal = start.stop_signal ? start.stop_signal() : 0;
  return signal != 0 ? pointtool::ExitStatusForSignal(signal) : status;
}

std::string ReadFailure(const pointtool::Error& error, const std::string& path) {
  return pointtool::NearestWarning(error, path);
}

// Why the picture was not written, in the words the random point file's failures have.
std::string WriteFailure(const pointtool::Error& error, const std::string& path) {
  using pointtool::ErrorCode, pointtool::Fill, pointtool::Tr;
  const std::string file = "“" + path + "”";
  switch (error.code()) {
    case ErrorCode::kCannotCreate:
      return Fill(Tr("无法创建文件%1：%2"), {file, error.reason()});
    case ErrorCode::kNotRegularFile:
      if (error.detail() == "block device") {
        return Fill(Tr("无法写入文件%1：它是块设备（磁盘或分区），写入会毁掉上面的数据。"),
                    {file});
      }
      return Fill(Tr("无法写入文件%1：它是套接字，不能当作文件写入。"), {file});
    case ErrorCode::kCannotReplace:
      return Fill(Tr("无法保存文件%1：%2"), {file, error.reason()});
    default:
      return Fill(Tr("无法写入文件%1：%2"), {file, error.reason()});
  }
}

int PrintHelp() {
  using pointtool::Tr;
  std::fputs(std::string(Tr(pointtool::kMapUsage)).c_str(), stdout);
  std::fputs("\n", stdout);
  std::fputs(std::string(Tr(pointtool::kMapHelp)).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The basemap, or none (said so) when there is no file to read.
pointtool::Basemap TheBasemap() {
  using namespace pointtool;
  const std::string path = FindBasemapFile();
  if (Result<Basemap> read = path.empty() ? Result<Basemap>(Error(ErrorCode::kCannotOpen))
                                          : ReadBasemap(path);
      read.ok()) {
    return std::move(*read);
  }
  Say(std::string(Tr(
      "no basemap (basemap.bin beside the program or in ../share/pointtool): drawn without it")));
  return {};
}

using namespace pointtool;

// The scene of `request`: its marks, and the nearest record of its list to P; the exit status
// instead when the list cannot be read.
std::variant<MapScene, int> RequestedScene(const MapRequest& request,
                                           const WindowStart& start) {
  MapScene scene;
  scene.p = request.point;
  scene.segment = request.segment;
  scene.box = request.box;
  if (scene.p && scene.segment) {
    scene.foot = SceneFoot(*scene.p, *scene.segment);
    if (!scene.foot) {
      Say(std::string(Tr("no foot of P on this segment (upright, level or a single point)")));
    }
  }
  if (!request.file.empty() && scene.p) {
    const Result<Nearest> nearest =
        FindNearest(*scene.p, request.file, {}, *start.stop, DefaultEnv());
    if (!nearest.ok()) {
      if (!nearest.error().Is(ErrorCode::kCancelled)) {
        Say(ReadFailure(nearest.error(), request.file));
      }
      return Ended(start, 1);
    }
    scene.nearest = NearestMark{nearest->at, ShownName(nearest->name, nearest->from_utf16),
                                nearest->distance * MetresPerDegree};
  }
  return scene;
}

// The list of `request` binned to the pixels of `view`; nothing without a list, or the exit
// status when it cannot be read.
std::variant<std::optional<PointDensity>, int> RequestedDensity(const MapRequest& request,
                                                               const MapView& view,
                                                               const DensityOptions& options,
                                                               const WindowStart& start) {
  if (request.file.empty()) return std::optional<PointDensity>();
  Result<PointDensity> binned = BinPointFile(request.file, view, options, *start.stop);
  if (!binned.ok()) {
    if (!binned.error().Is(ErrorCode::kCancelled)) Say(ReadFailure(binned.error(), request.file));
    return Ended(start, 1);
  }
  return std::optional<PointDensity>(std::move(*binned));
}

// Draws the map that `request` asks for into its file; the exit status.
int DrawRequestedMap(const MapRequest& request, const WindowStart& start) {
  const Basemap basemap = TheBasemap();
  std::variant<MapScene, int> made = RequestedScene(request, start);
  if (const int* status = std::get_if<int>(&made)) return *status;
  const MapScene& scene = std::get<MapScene>(made);

  const QSize size(request.width, request.height);
  Extent extent = SceneExtent(scene);
  DensityOptions options;
  options.near_to = scene.p;
  options.extent = false;  // the view is framed: the records off it are passed over
  // With nothing else to frame, the list frames itself: a first pass finds its extent.
  if (!request.file.empty() && extent.empty) {
    std::variant<std::optional<PointDensity>, int> whole =
        RequestedDensity(request, FrameExtent({}, size), {}, start);
    if (const int* status = std::get_if<int>(&whole)) return *status;
    extent = std::get<std::optional<PointDensity>>(whole)->extent;
  }
  const MapView view = FrameExtent(extent, size);
  const Basemap* const shown_basemap = basemap.layers.empty() ? nullptr : &basemap;
  // A picture's ground needs neither the list nor the marks: drawn on a thread of its own while
  // the list is binned.
  std::future<QImage> ground;
  if (request.format == MapFormat::kPng) {
    ground = std::async(std::launch::async, RenderMapGround, view, shown_basemap);
  }
  std::variant<std::optional<PointDensity>, int> binned =
      RequestedDensity(request, view, options, start);
  if (const int* status = std::get_if<int>(&binned)) return *status;
  const std::optional<PointDensity>& density = std::get<std::optional<PointDensity>>(binned);
  if (const Error error = WriteMapFile(request.out, view, scene,
                                       {shown_basemap, density ? &*density : nullptr}, *start.stop,
                                       DefaultEnv(), ground.valid() ? ground.get() : QImage(),
                                       request.format)) {
    if (!error.Is(ErrorCode::kCancelled)) Say(WriteFailure(error, request.out));
    return Ended(start, 1);
  }
  return Ended(start, 0);
}

}  // namespace

extern "C" int pointtool_run_map(int argc, char** argv, const pointtool::WindowStart* start) {
  using namespace pointtool;
  // The module keeps a catalogue of its own: told the language as the program's is.
  SetLanguage(LanguageFromEnvironment());
  const Result<MapRequest> request =
      ParseMapArguments(std::vector<std::string>(argv + 2, argv + argc));
  if (!request.ok()) {
    std::fprintf(stderr, "pointtool: map: %s\n%s\n", request.error().detail().c_str(),
                 Fill(Tr("Try 'pointtool %1--help'."), {"map "}).c_str());
    return 2;
  }
  if (request->help) return PrintHelp();

  // No display is wanted, whatever the environment names; nor the toolkit's own arguments.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QGuiApplication app(qt_argc, qt_argv);
  // The picture's texts in the user's language, as the window speaks it; a translation that
  // cannot be loaded leaves the Chinese.
  InstallTranslation(app, QLocale::system().uiLanguages());
  // That chose the messages' language too, by Qt's reading of the locale: the command's own
  // stay in the command line's.
  SetLanguage(LanguageFromEnvironment());
  return DrawRequestedMap(*request, *start);
}
