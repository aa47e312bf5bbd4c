// A layer of points read from one of the formats that people hold points in: the point list
// lines of the window, a CSV or TSV table with a header, or a GeoJSON collection of points.
// Each reader keeps every column as read, so that what goes out can carry them along.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/point.h"
#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

enum class InputFormat { kLines, kCsv, kTsv, kGeoJson };

// The format that a file's name suggests: ".csv" is CSV; ".tsv" and ".tab" TSV; ".geojson",
// ".json" and the text sequences ".geojsonl", ".geojsons" and ".ndjson" GeoJSON, each ignoring
// the case of its letters. Anything else, "-" (standard
// input) included, is the point list lines.
InputFormat InputFormatForPath(std::string_view path);

// The format named "lines", "csv", "tsv" or "geojson"; none for any other name.
std::optional<InputFormat> InputFormatByName(std::string_view name);

// The columns a table's points come from, by name, and how its rows are read; an empty name
// leaves it to the names the reader knows.
struct ColumnChoice {
  std::string x, y, name;
  std::string geometry{};     // a column of WKT points ("POINT (x y)")
  char separator{};           // a table's separator; 0: ",", ";", tab or "|", as its header shows
  bool skip_invalid{};        // a row or feature without a point is left out, not a failure
};

// What a field holds, as it was written in its file.
enum class FieldKind : std::uint8_t {
  kText,    // text (a CSV field, a JSON string, a point list name)
  kNumber,  // a number, in the text that it was written as
  kNull,    // nothing: a JSON null, or a property that a feature lacks
  kJson,    // JSON other than a string, a number and null: true, false, an object, an array
};

struct FieldView {
  std::string_view text;  // a kNull holds ""
  FieldKind kind = FieldKind::kText;
};

// An allocator that leaves the new elements of a vector unset: for a buffer that is written in
// full right after it grows, on many threads, which then also make its pages.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}  // NOLINT: as std::allocator converts
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// A point layer held in memory: the columns' names, the points, and every field's text in one
// buffer, tens of bytes a row above the text itself; the columns that a row lacks take none.
class Layer {
 public:
  // A column index that stands for no column.
  static constexpr std::size_t kNoColumn = std::numeric_limits<std::size_t>::max();

  Layer() = default;  // no column, no row
  Layer(Layer&&) = default;
  Layer& operator=(Layer&&) = default;

  // Every column as read, in order: lon, lat and name for the lines; the header's names for a
  // table; lon, lat, then every property's key in the order first seen for GeoJSON.
  const std::vector<std::string>& columns() const { return columns_; }
  // The columns of the coordinates; kNoColumn only for a table without any header at all.
  std::size_t lon_column() const { return lon_column_; }
  std::size_t lat_column() const { return lat_column_; }
  // The column of the names, none when the file has none.
  std::optional<std::size_t> name_column() const { return name_column_; }

  std::size_t size() const { return points_.size(); }
  // The points in file order: x the longitude, y the latitude.
  const std::vector<Point>& points() const { return points_; }

  // Field `column` of row `row`; both must be in range. Valid as long as the layer is.
  FieldView field(std::size_t row, std::size_t column) const {
    const std::size_t i = FieldIndex(row, column);
    if (i == kNoColumn) return {std::string_view(), missing_kind_};
    return {std::string_view(text_.data() + starts_[i], starts_[i + 1] - starts_[i]),
            kinds_.empty() ? column_kinds_[column] : kinds_[i]};
  }
  // The name of row `row` as it is shown (UTF-8); empty without a name column.
  std::string_view name(std::size_t row) const {
    return name_column_ ? field(row, *name_column_).text : std::string_view();
  }
  // Asks for the memory that name(row) reads first, ahead of the read: rows met in a search's
  // order lie far apart, and fetches asked for together wait as one.
  void PrefetchName(std::size_t row) const {
    if (name_column_ && row_entries_.empty()) {
      __builtin_prefetch(starts_.data() + row * columns_.size() + *name_column_);
    } else if (name_column_) {
      __builtin_prefetch(row_entries_.data() + row);
    }
    __builtin_prefetch(points_.data() + row);
  }
  // The same for the name's text. It reads where the name starts, so it does best after
  // PrefetchName of every row wanted.
  void PrefetchNameText(std::size_t row) const {
    if (!name_column_) return;
    const std::size_t i = FieldIndex(row, *name_column_);
    if (i != kNoColumn) __builtin_prefetch(text_.data() + starts_[i]);
  }
  // Where row `row` comes from: the line (from 1) that it starts on for the lines and tables,
  // the feature's index in the collection (from 0) for GeoJSON.
  std::uint64_t line(std::size_t row) const {
    return lines_.empty() ? first_line_ + row : lines_[row];
  }

  // For the lines only: how many lines hold no number in field 1 or in field 2 (a header, a
  // comment, a blank line), which read as records at 0,0 all the same, and the first of them
  // (0 when there is none).
  std::uint64_t no_number_lines() const { return no_number_lines_; }
  std::uint64_t first_no_number_line() const { return first_no_number_line_; }

  // With ColumnChoice::skip_invalid: how many rows or features without a point were left out,
  // and where the first was (as line() tells it; 0 when there is none).
  std::uint64_t skipped() const { return skipped_; }
  std::uint64_t first_skipped() const { return first_skipped_; }

 private:
  friend class LayerAssembly;

  // Where field `column` of row `row` is among the fields kept; kNoColumn for one that a row
  // of a sparse layer lacks.
  std::size_t FieldIndex(std::size_t row, std::size_t column) const {
    if (row_entries_.empty()) return row * columns_.size() + column;
    const std::size_t first = row_entries_[row], last = row_entries_[row + 1];
    // A row's columns rise, so column c is no further than c entries in; most rows hold
    // every column up to their last, so it is there.
    const std::size_t bound = std::min<std::size_t>(last, first + column + 1);
    if (bound > first && entry_columns_[bound - 1] == column) return bound - 1;
    const auto* begin = entry_columns_.data();
    const auto* at = std::lower_bound(begin + first, begin + bound, column);
    return at != begin + bound && *at == column ? static_cast<std::size_t>(at - begin) : kNoColumn;
  }

  std::vector<std::string> columns_;
  std::size_t lon_column_ = kNoColumn;
  std::size_t lat_column_ = kNoColumn;
  std::optional<std::size_t> name_column_;
  std::vector<Point> points_;
  // Field i of the rows in turn (row * columns + column) is text_[starts_[i], starts_[i + 1]).
  UnsetVector<char> text_;
  UnsetVector<std::uint64_t> starts_ = UnsetVector<std::uint64_t>(1, 0);
  // A sparse layer, whose rows lack columns (a table's short rows, features without some
  // properties), keeps only the fields that its rows have, so that its memory follows its text:
  // row r's are fields [row_entries_[r], row_entries_[r + 1]) in column order, field i of
  // column entry_columns_[i]. Empty for a dense layer, whose rows hold every column.
  std::vector<std::uint64_t> row_entries_;
  std::vector<std::uint32_t> entry_columns_;
  // What a column that a row lacks holds: an empty text in a table, null in GeoJSON.
  FieldKind missing_kind_ = FieldKind::kText;
  // The kind of each field kept, or, when empty, the kind of each column's fields.
  std::vector<FieldKind> kinds_;
  std::vector<FieldKind> column_kinds_;
  // The line of each row; empty when row r is on line first_line_ + r, as in most files.
  std::vector<std::uint64_t> lines_;
  std::uint64_t first_line_ = 1;
  std::uint64_t no_number_lines_ = 0;
  std::uint64_t first_no_number_line_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t first_skipped_ = 0;
};

// The most columns a layer has: a table's header fields, or lon, lat and the distinct property
// names of a GeoJSON collection. Far more than GIS files hold (a shapefile 255, GeoPackage
// 2000), and a bound on the memory of rows that are mostly empty, each as wide as the columns.
inline constexpr std::size_t kMaxLayerColumns = 4096;

// How a layer is read; the layer does not depend on it.
struct LayerOptions {
  unsigned threads = 0;                                // 0: every core that Env reports
  std::uint64_t range_bytes = std::uint64_t{1} << 20;  // the least bytes a thread takes, > 0
};

// Reads the file at `path` (named `shown` in every error) as `format`, whole, into memory.
//
// Every format: a text with a NUL byte among its first kBinaryCheckBytes (UTF-16 after its
// conversion) is refused, kBinaryFile.
//
// kLines: a text whose first line that is not empty holds a tab and no comma is read as kTsv.
// Otherwise every line a record, split and read as the window reads the point list (CR LF, LF or
// a lone CR; a UTF-8 byte-order mark skipped; UTF-16 with its mark as its UTF-8 text; fields 1
// and 2 through TextToNum, field 3 the name, decoded for display). Columns lon, lat, name; the
// coordinates are kNumber in NumToText form, the name kText. A line longer than
// kMaxPointLineBytes is refused (kLineTooLong with its number), the file read no further than
// a few times that past the line's start.
//
// kCsv and kTsv: a header row, then rows, as RFC 4180 has them with "," or a tab between the
// fields (columns.separator instead when set; for kCsv without it, the one of ",", ";", tab
// and "|" that the header holds most often outside quotes, "," first on a tie): a field that starts with a quote runs to the closing quote, a doubled quote inside it
// is one quote, and the separator, CR and LF inside it are text; a quote anywhere else is text,
// and so is what follows a closing quote up to the separator. UTF-8 with or without its
// byte-order mark (UTF-16 with its mark as its UTF-8 text); a field or a column's name that is
// not valid UTF-8 (a GBK name) is decoded as the lines' names are, from the code page, else
// GB18030, else with U+FFFD for its bad bytes; rows end with CR LF, LF or a lone CR;
// empty lines are skipped. The coordinate columns are found by name, ignoring case and the
// blanks around it: the longitude is the first of lon, lng, long, longitude, x, 经度 that the
// header holds, the latitude the first of lat, latitude, y, 纬度, the name the first of name,
// 名称, title (none otherwise); `columns` names them instead. Their fields must be numbers in
// the strict form: an optional sign, digits with at most one ".", an optional exponent, blanks
// around it; kNumber, with the blanks taken off; where ";" separates the fields, one "," in a
// coordinate without a "." is its decimal point, written as "." in the layer. Without both
// coordinate columns found by name (nor named), or with columns.geometry, the points come from
// a column of WKT points: columns.geometry, else the first of WKT, geometry, geom, the_geom;
// each field "POINT (x y)" (any case, blanks anywhere between its parts, "POINT Z", "M" or "ZM"
// with further ordinates ignored), and the layer has two columns more after the header's, lon
// and lat, kNumber, their text as written in the WKT. With columns.skip_invalid, a row whose
// coordinate fields are empty (blank, or lacking in a short row) or whose WKT field is empty or
// "POINT EMPTY" is left out and counted in skipped(). Every other field is kText. A row with fewer
// fields than the header has empty ones after its last. An empty file is a layer of no columns
// and no rows; a header without rows one of no rows.
//
// kGeoJson: a FeatureCollection whose features are Points with [lon, lat] (further coordinates
// ignored). Columns lon and lat (kNumber, as written), then the properties: a string is kText
// (unescaped), a number kNumber (as written), true, false, an object or an array kJson (as
// written), null or a missing property kNull. The name is the property "name", or the one that
// `columns.name` names; `columns.x` and `columns.y` have no use here. A text whose first
// document is no FeatureCollection is a text sequence (RFC 8142, or one document a line):
// documents separated by blanks or RS bytes, each a Feature or a Point geometry, document i
// read as features[i]; so a lone Feature or Point is one record. With columns.skip_invalid, a
// feature whose geometry is null or missing is left out and counted in skipped().
//
// Fails with the path `shown` and, per case: kCannotOpen, kNotRegularFile or kCannotRead as a point
// list file's reader does; kOddUtf16Length; kCancelled once `progress` is cancelled (polled between
// blocks); kLineTooLong; kTooManyColumns for a header of more than kMaxLayerColumns fields (count()
// of them, at its line()) or a collection whose properties bring its columns beyond them (detail()
// the feature, as "features[3]"); kNoColumn (a table without a coordinate column, or without a
// column that `columns` names: detail() then); kBadField at the line of a coordinate field that is
// not a number, detail() its column's name (count() 1 for a WKT field that is no point, and
// for an empty one without skip_invalid); kBinaryFile; kNotFinite the same for a number beyond a double's
// range; kTooManyFields at a row with more fields than the header; kBadQuote at the line where a
// quoted field opens that never closes; kBadJson with the parser's reason (anything but blanks
// after the collection too); kTooDeep for arrays and objects nested deeper than its limit() (256
// levels, the document the first); kNotGeoJson naming the member at fault (such as
// "features[3].geometry"); kNotPointFeature for a feature of another geometry or none, count() its
// index from 0 and detail() its type ("LineString", "null", unless skip_invalid). Reports the file's bytes to `progress`
// as read (Begin with the file's size, then Advance). The layer holds its fields' text, 8 bytes a
// field and 16 a row; when rows lack columns (a short row, a feature without a property), only the
// fields they have, 4 bytes more each and 8 a row, so that a wide header over short rows costs no
// more than its text; while it is read, the file's whole text and the ranges' rows are held
// besides: memory that runs out is kCannotRead with ENOMEM (ParseLayer throws std::bad_alloc).
// Reads the text on up to options.threads threads, and splits a table or the lines into ranges
// read on all of them.
Result<Layer> ReadLayer(const std::string& path, const std::string& shown, InputFormat format,
                        const ColumnChoice& columns, const Progress& progress, Env& env,
                        const LayerOptions& options = {});

// Whether the point list file at `path` is one that ReadLayer reads otherwise than the window's
// plain readers, from its first kBinaryCheckBytes: a binary file, which it refuses, or a table
// of tabs, which it reads as TSV. False for a file that cannot be read or is no regular file,
// which the plain readers refuse in their own words.
bool PointListNeedsLayer(const std::string& path, Env& env);

// The same for `text` in memory, as a file's bytes would be, but for UTF-16, which is taken as
// bytes here (a UTF-8 byte-order mark is skipped). options.threads 0 takes every core that the
// standard library reports.
Result<Layer> ParseLayer(std::string_view text, const std::string& shown, InputFormat format,
                         const ColumnChoice& columns, const Progress& progress,
                         const LayerOptions& options = {});

}  // namespace pointtool
