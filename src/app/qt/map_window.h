// The map window, "地图": a non-modal window beside Form1 that shows the program's state on the
// map and follows the actions. The basemap and the marks draw at once; the point list is binned
// on worker threads meanwhile, and its density joins the picture when ready.
#pragma once

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "map/basemap.h"
#include "map/map_render.h"
#include "map/map_scene.h"
#include "map/map_view.h"
#include "map/point_density.h"
#include "progress/progress.h"

class QLabel;

namespace pointtool {

class MapCanvas;

// What the map is to show, as Form1's boxes and the actions so far give it. The nearest record
// and the random points' sample are read from their files by the map's worker.
struct MapState {
  std::optional<Point> p;
  std::optional<Segment> segment;
  bool show_nearest = false;   // QueryNearest has run: the record of `point_list` nearest to P
  bool show_foot = false;      // CalcFoot has run: its foot, of foot_p on foot_segment
  std::optional<Point> foot_p;            // the boxes' P and segment when CalcFoot last ran
  std::optional<Segment> foot_segment;
  std::optional<MapBox> box;   // GenRandomPoints has run: its box, and a sample of `random_file`
  std::string point_list;      // temp.txt, drawn whole; empty for none
  std::string random_file;     // latlon.txt
};

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  // `basemap_file`: the basemap to draw; empty for FindBasemapFile()'s.
  explicit MapWindow(QWidget* parent = nullptr, const std::string& basemap_file = "");
  ~MapWindow() override;

  // Shows `state`: at once for what the boxes hold, and the files' parts once read. Frames it
  // again unless the user has panned or zoomed since the last framing.
  void showState(const MapState& state);

  // Frames everything again, and the map follows the actions again (the Home key).
  void frameAll();
  // Saves the picture as it shows to `path`, PNG or SVG by its ending; false, with the reason
  // told in a message box, when it could not be written.
  bool saveTo(const QString& path);

  const MapScene& scene() const { return scene_; }
  const MapView& view() const { return view_; }
  // The point list's density, once binned for some view.
  const PointDensity* density() const { return density_ ? &*density_ : nullptr; }
  bool userMoved() const { return user_moved_; }
  // Whether the worker is reading a file.
  bool busy() const { return worker_busy_; }

 Q_SIGNALS:
  // The picture changed: a new state, a file read, a new view.
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class MapCanvas;
  // The view moved by the user (a drag, the wheel, + or -).
  void moveView(const MapView& view);
  void canvasResized(QSize size);
  void pointerAt(QPointF pixel);
  // Frames the scene unless the user has moved the view.
  void follow();
  // (Re)starts the worker: the nearest record and sample when asked for, then the point list's
  // density for the current view.
  void startWorker(bool files_changed);
  void stopWorker();
  void askToSave();

  Basemap basemap_;
  MapState state_;
  MapScene scene_;
  MapView view_;
  bool user_moved_ = false;
  std::optional<PointDensity> density_;
  MapCanvas* canvas_;
  QLabel* status_;
  QTimer* rebin_;  // bins again once the view has stopped moving a while

  // The worker and its cancelling.
  class StopFlag final : public Progress {
   public:
    bool Cancelled() const override { return stop.load(std::memory_order_relaxed); }
    std::atomic<bool> stop{false};
  };
  std::unique_ptr<StopFlag> stop_;
  std::thread worker_;
  std::uint64_t generation_ = 0;  // of the worker's results to take; older ones are dropped
  bool worker_busy_ = false;
};

}  // namespace pointtool
