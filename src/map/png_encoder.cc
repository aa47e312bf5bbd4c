#include "map/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/parallel_for.h"

namespace pointtool {
namespace {

// What one band of rows became.
struct Band {
  std::string deflated;   // raw deflate, ending on a byte boundary (or the stream's end)
  std::uint32_t adler = 1;
  std::size_t raw_bytes = 0;
  bool ok = false;
};

// Rows [first, last) of `image` (RGB32) as the filtered scanlines of 8-bit RGB: each row a "Sub"
// filter byte and every byte less the one a pixel to its left, which turns the map's flat
// areas into runs of zeros.
std::string FilteredRows(const QImage& image, int first, int last) {
  const int width = image.width();
  const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(width);
  std::string rows(row_bytes * static_cast<std::size_t>(last - first), '\0');
  char* out = rows.data();
  for (int y = first; y < last; ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    *out++ = 1;  // Sub
    unsigned r0 = 0, g0 = 0, b0 = 0;
    for (int x = 0; x < width; ++x) {
      const unsigned r = qRed(pixels[x]), g = qGreen(pixels[x]), b = qBlue(pixels[x]);
      *out++ = static_cast<char>(r - r0);
      *out++ = static_cast<char>(g - g0);
      *out++ = static_cast<char>(b - b0);
      r0 = r;
      g0 = g;
      b0 = b;
    }
  }
  return rows;
}

Band DeflateBand(const QImage& image, int first, int last, bool final, int level) {
  Band band;
  const std::string raw = FilteredRows(image, first, last);
  band.raw_bytes = raw.size();
  band.adler = static_cast<std::uint32_t>(
      adler32(1, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
  z_stream stream{};
  // Raw deflate: the zlib header and check are the file's, written once around all bands.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
  band.deflated.resize(deflateBound(&stream, static_cast<uLong>(raw.size())) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
  stream.avail_out = static_cast<uInt>(band.deflated.size());
  const int result = deflate(&stream, final ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = final ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  band.deflated.resize(stream.total_out);
  deflateEnd(&stream);
  return band;
}

void AppendBigEndian(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

// A chunk: its length, type and data, and the CRC of type and data.
void AppendChunk(QByteArray& out, const char* type, const char* data, std::size_t size) {
  AppendBigEndian(out, static_cast<std::uint32_t>(size));
  const qsizetype at = out.size();
  out.append(type, 4);
  out.append(data, static_cast<qsizetype>(size));
  AppendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(out.constData() + at),
                                 static_cast<uInt>(size + 4))));
}

}  // namespace

QByteArray EncodePng(const QImage& source, const PngOptions& options) {
  if (source.isNull() || source.width() == 0 || source.height() == 0) return {};
  const QImage image = source.format() == QImage::Format_RGB32 ||
                               source.format() == QImage::Format_ARGB32 ||
                               source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int height = image.height();
  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable();
  const int band_rows =
      options.band_rows > 0
          ? options.band_rows
          : std::max(8, (height + static_cast<int>(threads) * 2 - 1) / (static_cast<int>(threads) * 2));
  const std::size_t bands = static_cast<std::size_t>((height + band_rows - 1) / band_rows);
  const int level = std::clamp(options.level, 0, 9);
  std::vector<Band> done(bands);
  ParallelFor(threads, bands, 1, [&](std::size_t first, std::size_t) {
    const int top = static_cast<int>(first) * band_rows;
    done[first] = DeflateBand(image, top, std::min(height, top + band_rows), first + 1 == bands,
                              level);
  });

  // The zlib stream: its header (deflate, a 32 KiB window, the fastest level's flag), the
  // bands, and the Adler-32 of all their bytes.
  std::string idat = "\x78\x01";
  std::uint32_t adler = 1;
  for (const Band& band : done) {
    if (!band.ok) return {};
    idat += band.deflated;
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw_bytes)));
  }
  for (int shift = 24; shift >= 0; shift -= 8) idat += static_cast<char>(adler >> shift);

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  char header[13];
  const auto put = [&header](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  put(0, static_cast<std::uint32_t>(image.width()));
  put(4, static_cast<std::uint32_t>(height));
  header[8] = 8;   // bits per sample
  header[9] = 2;   // RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering, a filter byte a row
  header[12] = 0;  // not interlaced
  AppendChunk(png, "IHDR", header, sizeof header);
  AppendChunk(png, "IDAT", idat.data(), idat.size());
  AppendChunk(png, "IEND", "", 0);
  return png;
}

}  // namespace pointtool
