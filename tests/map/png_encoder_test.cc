#include "map/png_encoder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <string>

namespace pointtool {
namespace {

// A picture with flat areas, edges and noise, as a map has them.
QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 220, 240));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(240, 230, 200));
  painter.drawEllipse(QRectF(width * 0.1, height * 0.2, width * 0.7, height * 0.6));
  painter.end();
  std::uint32_t state = 12345;
  for (int y = 0; y < height; y += 3) {
    for (int x = y % 7; x < width; x += 11) {
      state = state * 1664525 + 1013904223;
      image.setPixel(x, y, qRgb(state >> 24, state >> 16, state >> 8));
    }
  }
  return image;
}

// Read back by Qt's decoder (libpng, which checks every chunk's CRC and the stream's Adler-32),
// the file holds the very pixels, whatever the bands, threads and level.
TEST(PngEncoderTest, DecodesToTheSamePixels) {
  struct Case {
    int width, height;
    PngOptions options;
  };
  const Case cases[] = {
      {1, 1, {}},
      {3, 2, {}},
      {37, 29, {1, 1, 1}},
      {37, 29, {4, 1, 1}},
      {37, 29, {4, 1, 5}},
      {37, 29, {3, 0, 2}},
      {37, 29, {3, 9, 7}},
      {1200, 800, {}},
      {1201, 17, {15, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " band " +
                 std::to_string(c.options.band_rows) + " level " +
                 std::to_string(c.options.level));
    const QImage picture = Picture(c.width, c.height);
    const QByteArray png = EncodePng(picture, c.options);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(decoded.size(), picture.size());
    EXPECT_FALSE(decoded.hasAlphaChannel());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), picture);
  }
  // A premultiplied picture, as the map is painted, the same when opaque.
  const QImage premultiplied = Picture(50, 40).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(EncodePng(premultiplied), "PNG"));
  EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
            premultiplied.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(EncodePng(QImage()).isEmpty());
}

}  // namespace
}  // namespace pointtool
