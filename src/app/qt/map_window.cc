/*
 * Draws the map and its marks on the window's thread while one worker thread at a time reads the
 * point files. A new state, a drag, a wheel turn, a key or a resize changes the scene or the view,
 * repaints at once and leads to a new worker, directly or through a short timer. The worker gets
 * copies of the state, scene and view, and hands its results back as queued calls, so the members
 * it fills are written on the window's thread. Before a worker starts, the one before it is told
 * to stop and joined.
 */
#include "app/qt/map_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <utility>

#include "geometry/metres_per_degree.h"
#include "nearest/find_nearest.h"
#include "nearest/result_text.h"
#include "text/codepage.h"

namespace pointtool {

// The picture, and the pointer's drags and wheel turns on it.
class MapCanvas : public QWidget {
 public:
  explicit MapCanvas(MapWindow* map) : QWidget(map), map_(map) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    RenderMap(painter, map_->view_, map_->scene_,
              {map_->basemap_.layers.empty() ? nullptr : &map_->basemap_, map_->density()});
  }
  void resizeEvent(QResizeEvent*) override { map_->canvasResized(size()); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    drag_from_ = event->position();
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    map_->pointerAt(event->position());
    if (!drag_from_) return;
    // Each move pans by the step since the last one, so the steps add up: a press at x = 100 with
    // moves to 110 and 130 pans by 10, then by 20.
    map_->moveView(PanBy(map_->view_, *drag_from_, event->position()));
    drag_from_ = event->position();
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    drag_from_.reset();
    setCursor(Qt::OpenHandCursor);
  }
  // The factor is a power, so fine steps multiply to the same zoom as a whole notch: two events of
  // 60 give 1.118 each, 1.25 together, and -120 gives 0.8, which undoes +120.
  void wheelEvent(QWheelEvent* event) override {
    // A notch of the wheel (120) zooms by a quarter.
    const double factor = std::pow(1.25, event->angleDelta().y() / 120.0);
    map_->moveView(ZoomAround(map_->view_, factor, event->position()));
  }

 private:
  MapWindow* map_;
  // Where the drag has got to; empty while no drag is on, which is how a move tells panning from
  // hovering.
  std::optional<QPointF> drag_from_;
};

namespace {

constexpr std::size_t kSampleCount = 5000;
// Each view change restarts this wait, so a drag leads to one binning after it rests, not one per
// mouse move.
constexpr int kRebinDelayMs = 200;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MapWindow::MapWindow(QWidget* parent, const std::string& basemap_file)
    : QWidget(parent, Qt::Window), canvas_(new MapCanvas(this)), status_(new QLabel(this)),
      rebin_(new QTimer(this)) {
  setWindowTitle(tr("地图"));
  setObjectName(QStringLiteral("MapWindow"));
  canvas_->setObjectName(QStringLiteral("MapCanvas"));
  status_->setObjectName(QStringLiteral("MapStatus"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(canvas_, 1);
  layout->addWidget(status_);
  status_->setContentsMargins(6, 2, 6, 2);
  // As high with a text as without: the picture keeps its size, and its view, as texts come.
  status_->setFixedHeight(status_->fontMetrics().height() + 6);
  resize(900, 640);
  rebin_->setSingleShot(true);
  rebin_->setInterval(kRebinDelayMs);
  // false: only the view has changed, so the nearest record and the sample are kept and just the
  // density is binned again.
  connect(rebin_, &QTimer::timeout, this, [this] { startWorker(false); });
  const std::string path = basemap_file.empty() ? FindBasemapFile() : basemap_file;
  // No path is treated like a file that cannot be read: basemap_ stays without layers, and the
  // painting then gets a null basemap.
  if (Result<Basemap> read = path.empty() ? Result<Basemap>(Error(ErrorCode::kCannotOpen))
                                          : ReadBasemap(path);
      read.ok()) {
    basemap_ = std::move(*read);
  }
  view_ = FrameExtent({}, canvas_->size());
}

// The worker uses this object and *stop_, and destroying a std::thread that is still joinable ends
// the program, so it is joined first.
MapWindow::~MapWindow() { stopWorker(); }

void MapWindow::showState(const MapState& state) {
  // The nearest record of another P would be drawn with a line from the new one: it goes until
  // the worker has found the new one's.
  const bool nearest_stays = state.show_nearest && state.p && state_.p && *state.p == *state_.p &&
                             state.point_list == state_.point_list;
  // Only now, since the comparison above needs the previous state.
  state_ = state;
  scene_.p = state.p;
  scene_.segment = state.segment;
  scene_.box = state.box;
  scene_.foot.reset();
  scene_.foot_from.reset();
  // The foot that the Foot box shows, of the P and segment it was computed for.
  if (state.show_foot && state.foot_p && state.foot_segment) {
    scene_.foot = SceneFoot(*state.foot_p, *state.foot_segment);
    // The foot belongs to the P it was computed for; when P has changed or gone since, that older
    // P is kept as the point the foot starts from.
    if (!state.p || *state.p != *state.foot_p) scene_.foot_from = state.foot_p;
  }
  if (!nearest_stays) scene_.nearest.reset();
  if (!state.box) scene_.samples.clear();
  // Before the worker starts, because it copies scene_ and view_ as they are then.
  follow();
  startWorker(true);
}

void MapWindow::follow() {
  if (user_moved_) return;
  view_ = FrameExtent(SceneExtent(scene_), canvas_->size());
  canvas_->update();
  Q_EMIT changed();
}

void MapWindow::frameAll() {
  user_moved_ = false;
  follow();
  // follow() only frames and repaints; the density for the new view has to be asked for here.
  rebin_->start();
}

void MapWindow::moveView(const MapView& view) {
  // An unchanged view does not count as a move by the user, so the map goes on following the
  // actions.
  if (view == view_) return;
  view_ = view;
  user_moved_ = true;
  canvas_->update();
  rebin_->start();
  Q_EMIT changed();
}

void MapWindow::canvasResized(QSize size) {
  if (user_moved_) {
    // The user's view is kept and only its size is updated; an unmoved one is framed anew for the
    // new size.
    view_.size = size;
  } else {
    view_ = FrameExtent(SceneExtent(scene_), size);
  }
  rebin_->start();
  Q_EMIT changed();
}

void MapWindow::pointerAt(QPointF pixel) {
  const Point at = view_.ToPoint(pixel);
  QString text = tr("经度 %1°  纬度 %2°").arg(at.x, 0, 'f', 5).arg(at.y, 0, 'f', 5);
  if (worker_busy_) text += QStringLiteral("    ") + tr("正在读取点列表…");
  status_->setText(text);
}

void MapWindow::keyPressEvent(QKeyEvent* event) {
  const QPoint pointer = canvas_->mapFromGlobal(QCursor::pos());
  // Zooming keeps to the pointer while it is over the picture, else to the picture's centre.
  const QPointF around = canvas_->rect().contains(pointer) ? QPointF(pointer)
                                                            : QPointF(canvas_->rect().center());
  if (event->matches(QKeySequence::Save)) {
    askToSave();
  } else if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
    moveView(ZoomAround(view_, 2, around));
  } else if (event->key() == Qt::Key_Minus) {
    moveView(ZoomAround(view_, 0.5, around));
  } else if (event->key() == Qt::Key_Home) {
    frameAll();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void MapWindow::closeEvent(QCloseEvent* event) {
  stopWorker();
  QWidget::closeEvent(event);
}

void MapWindow::askToSave() {
  const QString path = QFileDialog::getSaveFileName(
      this, tr("保存地图"), QStringLiteral("map.png"),
      tr("PNG 图像 (*.png);;SVG 图像 (*.svg);;PDF 文档 (*.pdf)"));
  if (!path.isEmpty()) saveTo(path);
}

bool MapWindow::saveTo(const QString& path) {
  QString file = path;
  // A path without a known picture ending is saved as PNG: "map" becomes "map.png".
  if (!MapFormatOfPath(QFile::encodeName(file).toStdString())) {
    file += QStringLiteral(".png");
  }
  const Error error = WriteMapFile(QFile::encodeName(file).toStdString(), view_, scene_,
                                   {basemap_.layers.empty() ? nullptr : &basemap_, density()});
  if (!error) return true;
  const QString reason = QString::fromLocal8Bit(error.reason().c_str());
  QMessageBox::warning(this, windowTitle(), tr("无法保存“%1”：%2").arg(file, reason));
  return false;
}

void MapWindow::stopWorker() {
  // A thread that has finished but was not joined is still joinable, so it passes here too and the
  // join returns at once.
  if (!worker_.joinable()) return;
  stop_->stop = true;
  worker_.join();
  // A cancelled worker returns without its last call, which would have cleared this.
  worker_busy_ = false;
}

void MapWindow::startWorker(bool files_changed) {
  stopWorker();
  // This run bins the current view anyway; a pending timeout would only cancel it and start over.
  rebin_->stop();
  const bool want_nearest = files_changed && state_.show_nearest && state_.p;
  const bool want_sample = files_changed && state_.box;
  if (!want_nearest && !want_sample && state_.point_list.empty()) return;
  stop_ = std::make_unique<StopFlag>();
  // Calls queued by an earlier worker may still wait in the event loop after its join. If worker 3
  // left one and worker 4 has started, 3 no longer matches generation_ and the call does nothing.
  const std::uint64_t generation = ++generation_;
  worker_busy_ = true;
  const MapState state = state_;
  MapScene scene = scene_;
  const MapView shown = view_;
  const bool moved = user_moved_;
  // The reference stays valid for the thread's life, as stop_ is replaced only after stopWorker()
  // has joined it.
  const Progress& stop = *stop_;
  worker_ = std::thread([this, state, scene, shown, moved, want_nearest, want_sample, generation,
                         &stop]() mutable {
    std::string problem;
    if (want_nearest) {
      const Result<Nearest> nearest = FindNearest(*state.p, state.point_list, {}, stop, DefaultEnv());
      if (nearest.ok()) {
        scene.nearest = NearestMark{nearest->at, ShownName(nearest->name, nearest->from_utf16),
                                    nearest->distance * MetresPerDegree};
      } else if (!nearest.error().Is(ErrorCode::kCancelled)) {
        problem = NearestWarning(nearest.error(), state.point_list);
      }
    }
    if (want_sample) {
      Result<std::vector<Point>> samples = SamplePointFile(state.random_file, kSampleCount, stop);
      // A sample that cannot be read leaves no points and gives no message, unlike a failed search
      // for the nearest.
      scene.samples = samples.ok() ? std::move(*samples) : std::vector<Point>{};
    }
    if (stop.Cancelled()) return;
    // The marks first, framed as the window will frame them; the points then for that view.
    const MapView view = moved ? shown : FrameExtent(SceneExtent(scene), shown.size);
    if (want_nearest || want_sample) {
      // Queued, because widgets may be touched only on the window's thread. It is sent before the
      // binning, so the marks need not wait for a long point list.
      QMetaObject::invokeMethod(this, [this, scene, generation, problem] {
        if (generation != generation_) return;
        scene_.nearest = scene.nearest;
        scene_.samples = scene.samples;
        if (!problem.empty()) status_->setText(FromUtf8(problem));
        follow();
        // follow() does nothing once the user has moved the view, so the repaint and the signal
        // are made here as well.
        canvas_->update();
        Q_EMIT changed();
      }, Qt::QueuedConnection);
    }
    std::optional<PointDensity> density;
    if (!state.point_list.empty()) {
      DensityOptions options;
      options.near_to = state.p;
      options.extent = false;  // the view is framed: the records off it are passed over
      Result<PointDensity> binned = BinPointFile(state.point_list, view, options, stop);
      if (stop.Cancelled()) return;
      if (binned.ok()) density = std::move(*binned);
    }
    // Sent even when there is no density, since this call ends the busy state; the density drawn
    // before then stays.
    QMetaObject::invokeMethod(this, [this, density = std::move(density), generation]() mutable {
      if (generation != generation_) return;
      worker_busy_ = false;
      if (density) density_ = std::move(density);
      canvas_->update();
      Q_EMIT changed();
    }, Qt::QueuedConnection);
  });
}

}  // namespace pointtool
