/*
 * Loads map lines from a binary file and finds them by scale and kind. The file is read whole,
 * then a cursor walks it: magic, layer count, and per layer four header numbers, the line sizes
 * and the points. Counts are checked against the bytes left before storage is sized by them, and a
 * mismatch returns an error instead of a partial map.
 */
#include "map/basemap.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/data_dir.h"

namespace pointtool {
namespace {

constexpr char kMagic[12] = {'P', 'T', 'B', 'A', 'S', 'E', 'M', 'A', 'P', '1', '\0', '\0'};

// Little-endian numbers from a byte string, failing once it runs out.
class Bytes {
 public:
  explicit Bytes(const std::string& data) : data_(data) {}
  bool U32(std::uint32_t& value) {
    // `at_` never passes the size, so the subtraction cannot wrap; a failed read moves nothing.
    if (data_.size() - at_ < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data_.data() + at_);
    // The top byte is widened first, since 0x80 shifted by 24 as an int would reach the sign bit.
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
    at_ += 4;
    return true;
  }
  bool Skip(std::size_t count) {
    if (data_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  std::size_t left() const { return data_.size() - at_; }

 private:
  // Held by reference: the string must outlive the reader.
  const std::string& data_;
  std::size_t at_ = 0;
};

Error NotABasemap() { return Error(ErrorCode::kCannotRead); }

}  // namespace

const BasemapLayer* Basemap::Find(BasemapScale scale, BasemapKind kind) const {
  for (const BasemapLayer& layer : layers) {
    // The first match wins; the pointer lasts only while `layers` is unchanged.
    if (layer.scale == scale && layer.kind == kind) return &layer;
  }
  return nullptr;
}

Result<Basemap> ReadBasemap(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error(ErrorCode::kCannotOpen, std::error_code(errno, std::generic_category()));
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return Error(ErrorCode::kCannotRead, std::error_code(EIO, std::generic_category()));
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
    return NotABasemap();
  }
  Bytes in(data);
  in.Skip(sizeof kMagic);
  std::uint32_t layer_count = 0;
  if (!in.U32(layer_count)) return NotABasemap();
  Basemap basemap;
  for (std::uint32_t l = 0; l < layer_count; ++l) {
    std::uint32_t scale = 0, kind = 0, line_count = 0, point_count = 0;
    // Dividing the bytes left avoids line_count * 4 wrapping in 32 bits.
    if (!in.U32(scale) || !in.U32(kind) || !in.U32(line_count) || !in.U32(point_count) ||
        (scale != 110 && scale != 50) || kind > 2 || in.left() / 4 < line_count) {
      return NotABasemap();
    }
    BasemapLayer layer;
    layer.scale = scale == 110 ? BasemapScale::k110m : BasemapScale::k50m;
    layer.kind = static_cast<BasemapKind>(kind);
    std::vector<std::uint32_t> sizes(line_count);
    // 64 bits wide, so large sizes cannot wrap round to equal point_count.
    std::uint64_t total = 0;
    for (std::uint32_t& size : sizes) {
      in.U32(size);
      total += size;
    }
    if (total != point_count || in.left() / 8 < point_count) return NotABasemap();
    layer.lines.reserve(line_count);
    for (std::uint32_t size : sizes) {
      QPolygonF line;
      line.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        std::uint32_t x = 0, y = 0;
        in.U32(x);
        in.U32(y);
        // Millionths of a unit, signed: 121400000 gives 121.4 and 0xFFFFFFFF gives -0.000001.
        line.append({static_cast<std::int32_t>(x) * 1e-6, static_cast<std::int32_t>(y) * 1e-6});
      }
      // Taken before the move empties `line`; bounds[i] belongs to lines[i].
      layer.bounds.push_back(line.boundingRect());
      layer.lines.push_back(std::move(line));
    }
    basemap.layers.push_back(std::move(layer));
  }
  return basemap;
}

std::string FindBasemapFile() {
  const std::string dir = ExecutableDir();
  // The first path that opens is returned, an empty string if neither does.
  for (const std::string& path : {dir + "/basemap.bin", dir + "/../share/pointtool/basemap.bin"}) {
    if (std::ifstream(path, std::ios::binary)) return path;
  }
  return "";
}

}  // namespace pointtool
