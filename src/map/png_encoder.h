// A PNG encoder for the map's pictures that uses every core: the picture is cut into bands of
// rows, each filtered and deflated on a thread of its own, and the bands' streams joined into
// the one zlib stream of the file (each band but the last ends on a byte with a sync flush, so
// they follow one another as they are). Qt's encoder, on one thread, takes several times as long
// as the rest of a large map.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pointtool {

struct PngOptions {
  unsigned threads = 0;  // 0: one per core
  int level = 1;         // zlib's, 0 to 9
  int band_rows = 0;     // rows per band; 0: a few bands per thread
};

// The PNG file of `image`, opaque, as 8-bit RGB (any alpha is dropped: the map is opaque);
// empty for an empty image or when zlib fails.
QByteArray EncodePng(const QImage& image, const PngOptions& options = {});

}  // namespace pointtool
