#include "map/map_render.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "nearest/find_nearest.h"
#include "support/map_pixels.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::Near;
using testing::PixelAt;
using testing::TempDir;

const Basemap& TheBasemap() {
  static const Basemap basemap = [] {
    Result<Basemap> read = ReadBasemap(POINTTOOL_BASEMAP_FILE);
    EXPECT_TRUE(read.ok());
    return read.ok() ? *read : Basemap{};
  }();
  return basemap;
}

// East China: P off Shanghai, the nearest of three records inland, a segment to the south-west
// whose foot lies on its extension, and the random points' box.
struct KnownScene {
  TempDir dir;
  MapScene scene;
  PointDensity density;
  MapView view;

  explicit KnownScene(Segment segment = {{116.3, 27.3}, {118.9, 29.1}}) {
    dir.Write("temp.txt", "125.3,34.1,far\r\n119.5,32.1,near\r\n117.0,35.5,other\r\n");
    const std::string path = (dir.path() / "temp.txt").string();
    scene.p = Point{121.5, 31.2};
    // The program's own query and foot.
    const Result<Nearest> nearest = FindNearest(*scene.p, path, {}, NoProgress(), DefaultEnv());
    EXPECT_TRUE(nearest.ok());
    scene.nearest = NearestMark{nearest->at, nearest->name, nearest->distance * 111319.9338};
    scene.segment = segment;
    scene.foot = SceneFoot(*scene.p, segment);
    EXPECT_TRUE(scene.foot.has_value());
    scene.box = MapBox{115.0, 125.0, 26.5, 35.8};
    view = FrameExtent({114, 126, 26, 36, false}, {1200, 800});
    DensityOptions options;
    options.near_to = scene.p;
    density = *BinPointFile(path, view, options, NoProgress());
  }
};


#define EXPECT_COLOUR(actual, expected) \
  EXPECT_TRUE(Near(actual, expected)) << (actual).name().toStdString() << " is not " \
                                      << (expected).name().toStdString()

TEST(MapRenderTest, MarksHaveTheirColoursAndTheRestIsBasemap) {
  const KnownScene known;
  const MapScene& scene = known.scene;
  ASSERT_EQ(scene.nearest->name, "near");
  ASSERT_FALSE(scene.foot->foot.on_segment);
  const QImage image =
      RenderMapImage(known.view, scene, {&TheBasemap(), &known.density});
  EXPECT_COLOUR(PixelAt(image, known.view, *scene.p), map_colour::kP);
  EXPECT_COLOUR(PixelAt(image, known.view, scene.nearest->at), map_colour::kNearest);
  EXPECT_COLOUR(PixelAt(image, known.view, scene.foot->foot.at), map_colour::kFoot);
  EXPECT_COLOUR(PixelAt(image, known.view, scene.foot->nearest), map_colour::kSegmentEnd);
  EXPECT_COLOUR(PixelAt(image, known.view, scene.segment->first), map_colour::kSegment);
  // Half way along the segment, and half way from P to the foot.
  const Segment& s = *scene.segment;
  EXPECT_COLOUR(PixelAt(image, known.view, {(s.first.x + s.second.x) / 2, (s.first.y + s.second.y) / 2}),
                map_colour::kSegment);
  const Point foot = scene.foot->foot.at;
  EXPECT_COLOUR(PixelAt(image, known.view, {(scene.p->x + foot.x) / 2, (scene.p->y + foot.y) / 2}),
                map_colour::kFoot);
  // Open sea east of Zhejiang and land in Anhui, away from the graticule (every 2 degrees here)
  // and from every mark.
  EXPECT_COLOUR(PixelAt(image, known.view, {124.3, 27.3}), map_colour::kSea);
  EXPECT_COLOUR(PixelAt(image, known.view, {116.7, 33.3}), map_colour::kLand);
  // A record of the list that is no mark of its own: shaded over the land.
  const QColor record = PixelAt(image, known.view, {117.0, 35.5});
  EXPECT_FALSE(Near(record, map_colour::kLand));
  EXPECT_GT(record.red(), record.green());
  EXPECT_GT(record.blue(), record.green());
}

// Points binned for one view, drawn in a closer one, stretched to where they now fall: shaded
// at a record, not a little way off it.
TEST(MapRenderTest, PointsBinnedForAnotherViewFallWhereTheyLie) {
  const KnownScene known;
  for (const Point record : {Point{117.0, 35.5}, Point{125.3, 34.1}}) {
    const MapView closer = ZoomAround(known.view, 2, known.view.ToPixel(record));
    const QImage image = RenderMapImage(closer, {}, {&TheBasemap(), &known.density});
    const QColor at = PixelAt(image, closer, record);
    EXPECT_GT(at.red(), at.green());
    EXPECT_GT(at.blue(), at.green());
    const QPointF beside = closer.ToPixel(record) + QPointF(12, 12);
    const QColor off = image.pixelColor(beside.toPoint());
    EXPECT_FALSE(off.red() > off.green() && off.blue() > off.green()) << off.name().toStdString();
  }
}

// The ground drawn first, on another thread, and the rest onto it: the very picture of one go.
TEST(MapRenderTest, TheGroundDrawnApartMakesTheSamePicture) {
  const KnownScene known;
  QImage ground;
  std::thread([&] { ground = RenderMapGround(known.view, &TheBasemap()); }).join();
  RenderMapOnGround(ground, known.view, known.scene, {&TheBasemap(), &known.density});
  EXPECT_EQ(ground, RenderMapImage(known.view, known.scene, {&TheBasemap(), &known.density}));
}

TEST(MapRenderTest, AFootOnTheSegmentHasNoExtensionNorNearestEnd) {
  // Through P's neighbourhood from south-west to north-east: the foot falls between the ends.
  const KnownScene known(Segment{{119.0, 28.0}, {124.0, 33.0}});
  ASSERT_TRUE(known.scene.foot->foot.on_segment);
  const QImage image = RenderMapImage(known.view, known.scene, {&TheBasemap(), nullptr});
  EXPECT_COLOUR(PixelAt(image, known.view, known.scene.foot->foot.at), map_colour::kFoot);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ASSERT_FALSE(Near(image.pixelColor(x, y), map_colour::kSegmentEnd)) << x << "," << y;
    }
  }
}

TEST(MapRenderTest, TheBasemapSwitchesToTheDetailedScaleCloseIn) {
  // The Zhoushan islands, off Shanghai: most of them are too small for 1:110m.
  MapView view = FrameExtent({121.8, 122.6, 29.8, 30.4, false}, {600, 400});
  ASSERT_GE(view.pixels_per_degree, kDetailedBasemapPixelsPerDegree);
  const QImage close = RenderMapImage(view, {}, {&TheBasemap(), nullptr});
  int land = 0;
  for (int y = 0; y < close.height(); ++y) {
    for (int x = 0; x < close.width(); ++x) land += Near(close.pixelColor(x, y), map_colour::kLand);
  }
  EXPECT_GT(land, 1000);
}

// A name with characters that XML cannot hold still makes a well-formed SVG, each such
// character shown as U+FFFD.
TEST(MapRenderTest, TheSvgHoldsNamesWithCharactersXmlCannot) {
  KnownScene known;
  known.scene.nearest->name = "a\x01" "b\xEF\xBF\xBE" "c\x1B" "d";  // U+0001, U+FFFE, ESC
  const QString path = QString::fromStdString((known.dir.path() / "map.svg").string());
  const Error error =
      WriteMapFile(path.toStdString(), known.view, known.scene, {&TheBasemap(), &known.density});
  ASSERT_FALSE(error) << error.reason();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  bool named = false;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::Characters) {
      named = named || xml.text() == QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd");
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(named);
}

// Marks and records far out on the plane, where one step of a double is many degrees: each
// map is drawn, as a picture and as SVG, with what can be drawn of it (the segment across it).
TEST(MapRenderTest, FarMarksAndRecordsAreDrawnAllTheSame) {
  struct Case {
    const char* name;
    std::optional<Point> p;
    std::optional<Segment> segment;
    std::optional<MapBox> box;
    const char* list;  // the point list, or null
  };
  const double kFar = 1.7e308;
  const Case cases[] = {
      {"box to 1e19", {}, {}, MapBox{0, 1e19, 0, 1}, nullptr},
      {"segment to 1e19", {}, Segment{{0, 0}, {1e19, 0}}, {}, nullptr},
      {"box to 1e300", {}, {}, MapBox{0, 1e300, 0, 1e300}, nullptr},
      {"P and segment at the ends of the doubles", Point{kFar, kFar},
       Segment{{-kFar, -kFar}, {kFar, kFar}}, {}, nullptr},
      {"record at 1e19", {}, {}, {}, "1e19,0,far\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapScene scene;
    scene.p = c.p;
    scene.segment = c.segment;
    scene.box = c.box;
    TempDir dir;
    const QSize size(600, 400);
    MapView view = FrameExtent(SceneExtent(scene), size);
    std::optional<PointDensity> density;
    if (c.list) {
      dir.Write("list.txt", c.list);
      Result<PointDensity> whole =
          BinPointFile((dir.path() / "list.txt").string(), FrameExtent({}, size), {}, NoProgress());
      ASSERT_TRUE(whole.ok());
      view = FrameExtent(whole->extent, size);
      density = *BinPointFile((dir.path() / "list.txt").string(), view, {}, NoProgress());
    }
    const MapLayers layers{&TheBasemap(), density ? &*density : nullptr};
    const QImage image = RenderMapImage(view, scene, layers);
    ASSERT_EQ(image.size(), size);
    if (c.segment && c.segment->first.y == c.segment->second.y) {
      // Across the whole picture, at the full width of its pen.
      for (const int x : {20, 300, 580}) {
        for (const int dy : {-1, 0}) {
          EXPECT_COLOUR(image.pixelColor(x, static_cast<int>(view.ToPixel({0, 0}).y()) + dy),
                        map_colour::kSegment) << " at x " << x << ", dy " << dy;
        }
      }
    }
    const Error error = WriteMapFile((dir.path() / "map.svg").string(), view, scene, layers);
    EXPECT_FALSE(error) << error.reason();
  }
}

// The SVG's elements, with their attributes and the fill of the group they stand in.
struct SvgElement {
  QString name;
  QXmlStreamAttributes attributes;
  QString fill;
};

std::vector<SvgElement> ReadSvg(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<SvgElement> elements;
  std::vector<QString> fills{QString()};
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QXmlStreamAttributes attributes = xml.attributes();
      QString fill = attributes.hasAttribute("fill") ? attributes.value("fill").toString() : fills.back();
      fills.push_back(fill);
      elements.push_back({xml.name().toString(), attributes, fill});
    } else if (xml.isEndElement()) {
      fills.pop_back();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return elements;
}

// Whether an ellipse of `fill` is centred on `at`.
bool HasDot(const std::vector<SvgElement>& elements, QPointF at, const QColor& fill) {
  for (const SvgElement& e : elements) {
    if (e.name != "ellipse" && e.name != "circle") continue;
    const double cx = e.attributes.value("cx").toDouble(), cy = e.attributes.value("cy").toDouble();
    if (std::abs(cx - at.x()) < 0.01 && std::abs(cy - at.y()) < 0.01 &&
        QColor(e.fill) == fill) {
      return true;
    }
  }
  return false;
}

TEST(MapRenderTest, TheSvgHasItsElementsWhereTheMarksAre) {
  const KnownScene known;
  const QString path = QString::fromStdString((known.dir.path() / "map.svg").string());
  const Error error =
      WriteMapFile(path.toStdString(), known.view, known.scene, {&TheBasemap(), &known.density});
  ASSERT_FALSE(error) << error.reason();
  const std::vector<SvgElement> elements = ReadSvg(path);
  const MapView& view = known.view;
  EXPECT_TRUE(HasDot(elements, view.ToPixel(known.scene.foot->foot.at), map_colour::kFoot));
  EXPECT_TRUE(HasDot(elements, view.ToPixel(known.scene.nearest->at), map_colour::kNearest));
  EXPECT_TRUE(HasDot(elements, view.ToPixel(known.scene.segment->second), map_colour::kSegment));
  EXPECT_FALSE(HasDot(elements, view.ToPixel(*known.scene.p), map_colour::kFoot));
  int texts = 0;
  for (const SvgElement& e : elements) texts += e.name == "text";
  EXPECT_GT(texts, 5);  // the labels stay text
}

// Whether a dot of `fill` lies within a pixel of `at`.
bool HasDotNear(const std::vector<SvgElement>& elements, QPointF at, const QColor& fill) {
  for (const SvgElement& e : elements) {
    if (e.name != "ellipse" && e.name != "circle") continue;
    const QPointF centre(e.attributes.value("cx").toDouble(), e.attributes.value("cy").toDouble());
    if (QLineF(centre, at).length() < 1 && QColor(e.fill).rgb() == fill.rgb()) return true;
  }
  return false;
}

int CountOf(const std::vector<SvgElement>& elements, const QString& name) {
  int count = 0;
  for (const SvgElement& e : elements) count += e.name == name;
  return count;
}

// Sized in pixels, its lines stroked at their own widths on every reader (none of them in
// degrees with a non-scaling stroke, which most readers ignore), a few records as dots.
TEST(MapRenderTest, TheSvgIsInPixelsWithStrokesAndRecordsDrawnAsVectors) {
  const KnownScene known;
  const QString path = QString::fromStdString((known.dir.path() / "map.svg").string());
  ASSERT_FALSE(WriteMapFile(path.toStdString(), known.view, known.scene,
                            {&TheBasemap(), &known.density}));
  const std::vector<SvgElement> elements = ReadSvg(path);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0].attributes.value("width").toString(), QStringLiteral("1200"));
  EXPECT_EQ(elements[0].attributes.value("height").toString(), QStringLiteral("800"));
  int coast_groups = 0;
  for (const SvgElement& e : elements) {
    EXPECT_NE(e.attributes.value("vector-effect").toString(), QStringLiteral("non-scaling-stroke"))
        << e.name.toStdString();
    if (QColor(e.attributes.value("stroke").toString()) != map_colour::kCoast) continue;
    ++coast_groups;
    EXPECT_EQ(e.attributes.value("transform").toString(), QStringLiteral("matrix(1,0,0,1,0,0)"));
  }
  EXPECT_GT(coast_groups, 0);
  EXPECT_EQ(CountOf(elements, "image"), 0);
  for (const Point record : {Point{125.3, 34.1}, Point{117.0, 35.5}}) {
    EXPECT_TRUE(HasDotNear(elements, known.view.ToPixel(record), map_colour::kPoints))
        << record.x << "," << record.y;
  }
}

// A list that fills more pixels than vectors would hold well is one image in the SVG.
TEST(MapRenderTest, TheSvgHoldsManyRecordsAsAnImage) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 120; ++i) {
    for (int k = 0; k < 60; ++k) {
      list += std::to_string(114.05 + 0.1 * i) + "," + std::to_string(30.05 + 0.1 * k) + ",r\n";
    }
  }
  dir.Write("list.txt", list);
  const MapView view = FrameExtent({114, 126, 26, 36, false}, {1200, 800});
  const PointDensity density =
      *BinPointFile((dir.path() / "list.txt").string(), view, {}, NoProgress());
  ASSERT_GT(density.shown, kMostVectorPoints);
  const QString path = QString::fromStdString((dir.path() / "map.svg").string());
  ASSERT_FALSE(WriteMapFile(path.toStdString(), view, {}, {nullptr, &density}));
  const std::vector<SvgElement> elements = ReadSvg(path);
  EXPECT_EQ(CountOf(elements, "image"), 1);
  EXPECT_FALSE(HasDotNear(elements, view.ToPixel({114.05, 30.05}), map_colour::kPoints));
}

// A PNG's world file puts each pixel's centre where the map drew it, and its .aux.xml names
// WGS 84; a PNG written into a device gets neither.
TEST(MapRenderTest, APngGetsItsWorldFileAndCrsBesideIt) {
  const KnownScene known;
  const std::filesystem::path png = known.dir.path() / "map.png";
  ASSERT_FALSE(WriteMapFile(png.string(), known.view, known.scene, {&TheBasemap(), nullptr}));
  std::ifstream world(known.dir.path() / "map.pgw");
  std::vector<double> numbers;
  for (double n = 0; world >> n;) numbers.push_back(n);
  ASSERT_EQ(numbers.size(), 6u);
  EXPECT_EQ(numbers[1], 0);
  EXPECT_EQ(numbers[2], 0);
  const QPointF p = known.view.ToPixel(*known.scene.p);
  // The world file's coordinates are of pixel centres, (0, 0) being the first one's.
  EXPECT_NEAR(numbers[4] + numbers[0] * (p.x() - 0.5), known.scene.p->x, 1e-9);
  EXPECT_NEAR(numbers[5] + numbers[3] * (p.y() - 0.5), known.scene.p->y, 1e-9);
  EXPECT_NEAR(numbers[0], 1 / known.view.pixels_per_degree, 1e-15);
  EXPECT_EQ(numbers[3], -numbers[0]);
  std::ifstream aux(known.dir.path() / "map.png.aux.xml");
  const std::string crs((std::istreambuf_iterator<char>(aux)), std::istreambuf_iterator<char>());
  EXPECT_NE(crs.find("AUTHORITY[&quot;EPSG&quot;,&quot;4326&quot;]]</SRS>"), std::string::npos);

  std::filesystem::create_symlink("/dev/null", known.dir.path() / "null.png");
  ASSERT_FALSE(WriteMapFile((known.dir.path() / "null.png").string(), known.view, known.scene,
                            {nullptr, nullptr}));
  EXPECT_FALSE(std::filesystem::exists(known.dir.path() / "null.pgw"));
  EXPECT_FALSE(std::filesystem::exists(known.dir.path() / "null.png.aux.xml"));
}

// A PDF whose page is the picture, a point a pixel.
TEST(MapRenderTest, APdfPageIsThePicture) {
  const KnownScene known;
  const QByteArray pdf =
      MapFileBytes(MapFormat::kPdf, known.view, known.scene, {&TheBasemap(), &known.density});
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 1200.000000 800.000000]"));
}

// The scale bar is as long as the geodesic along the view's middle parallel between its ends,
// and says at which latitude it holds.
TEST(MapRenderTest, TheScaleBarHoldsOnTheEllipsoidAtTheCentreLatitude) {
  struct Case {
    double latitude;
    const char* says;
  };
  const Case cases[] = {{0, "at 0.0°"}, {31.2, "at 31.2°N"}, {70, "at 70.0°N"}, {-45.25, "at 45.3°S"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    MapView view;
    view.centre = Point{20, c.latitude};
    view.pixels_per_degree = 120;
    const MapScaleBar bar = ScaleBarOf(view);
    const Point left = view.ToPoint(bar.left), right = view.ToPoint(bar.right);
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(c.latitude, left.x, c.latitude, right.x, metres);
    EXPECT_NEAR(metres, bar.metres, bar.metres * 1e-4);
    EXPECT_GE(bar.right.x() - bar.left.x(), 59);
    EXPECT_LE(bar.right.x() - bar.left.x(), 151);
    // The window's English translation is not loaded here: the Chinese text, its latitude.
    EXPECT_TRUE(bar.text.contains(QString::fromUtf8(c.says).mid(3))) << bar.text.toStdString();
  }
}

// Beyond the world's edges the picture shows the page, within them the sea.
TEST(MapRenderTest, BeyondTheWorldIsThePageNotTheSea) {
  const MapView view = FrameExtent({}, {1200, 800});
  const QImage image = RenderMapImage(view, {}, {});
  ASSERT_LT(view.ToPixel({0, 90}).y(), 390);
  EXPECT_COLOUR(image.pixelColor(600, static_cast<int>(view.ToPixel({0, 90}).y()) - 3),
                QColor(Qt::white));
  EXPECT_COLOUR(image.pixelColor(600, static_cast<int>(view.ToPixel({0, -90}).y()) + 3),
                QColor(Qt::white));
  EXPECT_COLOUR(image.pixelColor(300, static_cast<int>(view.ToPixel({0, 80}).y())),
                map_colour::kSea);
}

// The land that crosses ±180° fills right on the plane, on either side, and no stroke runs
// across the world where a ring or a line was cut.
TEST(MapRenderTest, LandAcrossTheAntimeridianFillsRightAndNoStrokeCrossesTheWorld) {
  const MapView view = FrameExtent({-180, 180, -90, 90, false}, {1800, 900});
  const QImage image = RenderMapImage(view, {}, {&TheBasemap(), nullptr});
  struct Place {
    const char* name;
    Point at;
    bool land;
  };
  const Place places[] = {
      {"Lapland", {25, 67}, true},           {"the Urals' north", {60, 66.5}, true},
      {"Yakutia", {130, 66}, true},          {"Antarctica at 10°E", {10, -80}, true},
      {"Antarctica by 180°E", {178, -86}, true}, {"Antarctica by 180°W", {-178, -86}, true},
      {"Norwegian Sea", {2, 71}, false},     {"Chukchi Sea", {-167, 71}, false},
      {"Pacific by 180°E", {178, 5}, false}, {"Pacific by 180°W", {-178, 5}, false},
      {"South Atlantic", {-20, -16.5}, false}, {"Indian Ocean", {80, -16.5}, false},
  };
  for (const Place& place : places) {
    EXPECT_COLOUR(PixelAt(image, view, place.at), place.land ? map_colour::kLand : map_colour::kSea)
        << " at " << place.name;
  }
  for (const double latitude : {71.0, -16.5, -60.0}) {
    const int row = static_cast<int>(view.ToPixel({0, latitude}).y());
    // A coast crosses the row in a few pixels; a stroke along it runs on and on.
    int run = 0, longest = 0;
    for (int x = 0; x < image.width(); ++x) {
      run = qGray(image.pixel(x, row)) < 0xC0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 40) << " at " << latitude;
  }
}

}  // namespace
}  // namespace pointtool
