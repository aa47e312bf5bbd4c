// What the layer fuzz targets compare: a layer, or the failure in its place, in one text; and a
// layer written out again, to be read back.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/layer.h"
#include "formats/row_writer.h"

namespace pointtool::fuzz {

// The columns, the coordinate and name columns, and each row's fields with their kinds and
// its point to the bit; its line too when `lines`. A failure as its code, line, count and detail.
inline std::string DumpLayer(const Result<Layer>& read, bool lines) {
  if (!read.ok()) {
    const Error e = read.error();
    return "error " + std::to_string(static_cast<int>(e.code())) + " " + std::to_string(e.line()) +
           " " + std::to_string(e.count()) + " " + e.detail();
  }
  const Layer& layer = *read;
  std::string out;
  for (const std::string& column : layer.columns()) out += column + '\x1f';
  out += std::to_string(layer.lon_column()) + " " + std::to_string(layer.lat_column()) + " " +
         (layer.name_column() ? std::to_string(*layer.name_column()) : "-") + "\n";
  for (std::size_t r = 0; r < layer.size(); ++r) {
    if (lines) out += std::to_string(layer.line(r)) + ":";
    out += std::to_string(std::bit_cast<std::uint64_t>(layer.points()[r].x)) + "," +
           std::to_string(std::bit_cast<std::uint64_t>(layer.points()[r].y));
    for (std::size_t c = 0; c < layer.columns().size(); ++c) {
      const FieldView field = layer.field(r, c);
      out += '\x1f';
      out += static_cast<char>('0' + static_cast<int>(field.kind));
      out += field.text;
    }
    out += '\x1e';
  }
  return out;
}

// Every row of `layer` with every field as read, in `format`, head and tail included.
inline std::string WriteLayer(const Layer& layer, OutputFormat format) {
  RowWriter writer(format, layer.columns(), layer.lon_column(), layer.lat_column());
  std::string out;
  writer.Begin(out);
  std::vector<FieldView> fields(layer.columns().size());
  for (std::size_t r = 0; r < layer.size(); ++r) {
    for (std::size_t c = 0; c < fields.size(); ++c) fields[c] = layer.field(r, c);
    writer.Row(fields, out);
  }
  writer.End(out);
  return out;
}

}  // namespace pointtool::fuzz
