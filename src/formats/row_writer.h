// Rows of fields written out as a table (CSV, TSV), as JSON lines or as a GeoJSON collection of
// points, in the forms that pandas, GDAL/QGIS and Python's own readers take.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer.h"

namespace pointtool {

enum class OutputFormat { kText, kCsv, kTsv, kJsonl, kGeoJson };

// The format named "text", "csv", "tsv", "jsonl" or "geojson"; none for any other name.
std::optional<OutputFormat> OutputFormatByName(std::string_view name);

// Appends the rows of one output to a string, the caller writing it out as it grows. kText, the
// window's own lines, is not written here.
//
// kCsv, kTsv: a header row of the columns, then a row per Row(), the fields separated by "," or
// a tab; a field that holds the separator, a quote, CR or LF is quoted, its quotes doubled, as
// RFC 4180 has it. Every row ends with LF, as pandas and GDAL write on this system (both read
// CR LF too). A kNull field is empty; the others are their text.
// kJsonl: one JSON object per row, its keys the columns in order, followed by LF.
// kGeoJson: {"type":"FeatureCollection","features":[…]}, a Feature per row whose geometry is the
// Point of the two coordinate columns and whose properties are the other columns.
// In JSON a kText field is a string (control characters, quotes and backslashes escaped, a byte
// that is no part of valid UTF-8 as U+FFFD); kNumber a number (a number in another form than
// JSON's, "+1" or ".5", as its value in NumToText form; one beyond a double's range, or no number
// at all, as null); kNull null; kJson its text, which must be JSON.
class RowWriter {
 public:
  // Precondition: `format` is not kText. For kGeoJson, `lon_column` and `lat_column` are
  // columns; a row whose coordinates are no numbers has a null geometry.
  RowWriter(OutputFormat format, std::vector<std::string> columns, std::size_t lon_column,
            std::size_t lat_column);

  // For kCsv and kTsv: a first column WKT, "POINT (lon lat)" of the coordinate columns (empty
  // where either is null or no number), which GDAL's CSV driver and QGIS take for the rows'
  // geometry without being told; unless a column is named WKT already, in any case, which then
  // is the geometry. Nothing for the other formats, whose points are their own.
  void AddWktColumn();
  // What comes before the rows: the header row for CSV and TSV, the collection's start for
  // GeoJSON, nothing for JSON lines.
  void Begin(std::string& out);
  // One row; `fields` holds one field per column, in their order.
  void Row(std::span<const FieldView> fields, std::string& out);
  // What comes after the rows: the collection's end for GeoJSON.
  void End(std::string& out);
  // A copy that writes its rows as rows that follow others (in GeoJSON each after a ","), for
  // blocks of rows written on other threads, each into a string of its own, then put together
  // in order after the first block: Row() is safe on different writers at once.
  RowWriter AfterRows() const {
    RowWriter copy = *this;
    copy.first_row_ = false;
    return copy;
  }

 private:
  void TableField(std::string_view text, std::string& out) const;
  void JsonValue(const FieldView& field, std::string& out) const;
  // The WKT point of the row's coordinates, or nothing when either is none.
  void WktPoint(std::span<const FieldView> fields, std::string& out) const;

  const OutputFormat format_;
  const std::vector<std::string> columns_;
  std::vector<std::string> keys_;  // each column as a JSON string followed by ":"
  const std::size_t lon_column_;
  const std::size_t lat_column_;
  const char separator_;
  std::array<bool, 256> quoted_{};  // the bytes that make a table's field quoted
  bool first_row_ = true;
  bool wkt_ = false;
};

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string_view text, std::string& out);

}  // namespace pointtool
