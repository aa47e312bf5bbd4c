/*
 * Writes rows of fields as CSV, TSV, JSON lines or GeoJSON, appending everything to a string of
 * the caller's. The constructor prepares what each row needs: the bytes that force quotes and the
 * columns' names as JSON keys. The calls then go in order: AddWktColumn if wanted, Begin once, Row
 * for each row, End once. Row keeps track of whether a row has gone out, which GeoJSON needs for
 * its commas and its closing line. For kText, Begin, Row and End append nothing.
 */
#include "formats/row_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/strict_number.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace pointtool {

std::optional<OutputFormat> OutputFormatByName(std::string_view name) {
  if (name == "text") return OutputFormat::kText;
  if (name == "csv") return OutputFormat::kCsv;
  if (name == "tsv") return OutputFormat::kTsv;
  if (name == "jsonl") return OutputFormat::kJsonl;
  if (name == "geojson") return OutputFormat::kGeoJson;
  return std::nullopt;
}

void AppendJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // The run that needs no escape, at once.
    std::size_t run = i;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x80) {
        if (c < 0x20 || c == '"' || c == '\\') break;
        ++run;
        continue;
      }
      const std::size_t bytes = FirstUtf8Char(text.substr(run)).bytes;
      if (bytes == 1) break;  // no part of valid UTF-8
      run += bytes;
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      }
    }
    ++i;
  }
  out.push_back('"');
}

namespace {

// A kNumber as a JSON number, or null.
void AppendJsonNumber(std::string_view text, std::string& out) {
  // JSON's own form without an exponent and of no great length lies within a double's range:
  // as written, without reading it.
  if (text.size() < 300 && IsJsonNumber(text) &&
      std::none_of(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; })) {
    // At most 299 characters without an exponent stay below 1e299, while the largest double is
    // about 1.8e308.
    out += text;
    return;
  }
  double value;
  // A copy is handed to the reader, so that `text` stays whole for the check and the output below.
  std::string_view number = text;
  if (ReadStrictNumber(number, value) != StrictNumber::kNumber) {
    out += "null";  // what no reader would take for a finite number
  } else if (IsJsonNumber(text)) {
    // The number is finite and already in JSON's form, such as 1e5, so its digits are kept rather
    // than rounded through the double.
    out += text;
  } else {
    char digits[kNumTextMax];
    out.append(digits, NumToChars(digits, value));
  }
}

}  // namespace

RowWriter::RowWriter(OutputFormat format, std::vector<std::string> columns,
                     std::size_t lon_column, std::size_t lat_column)
    : format_(format),
      columns_(std::move(columns)),
      lon_column_(lon_column),
      lat_column_(lat_column),
      separator_(format == OutputFormat::kTsv ? '\t' : ',') {
  // The index is cast to unsigned char because a plain char may be negative for bytes from 0x80
  // up. Line ends are in the set since a bare one would end the row.
  for (const char c : {separator_, '"', '\n', '\r'}) quoted_[static_cast<unsigned char>(c)] = true;
  // This reads the member, as the parameter has been moved from. keys_[i] belongs to column i,
  // which Row relies on.
  for (const std::string& column : columns_) {
    std::string key;
    AppendJsonString(column, key);
    key.push_back(':');
    keys_.push_back(std::move(key));
  }
}

void RowWriter::TableField(std::string_view text, std::string& out) const {
  bool quote = false;
  for (const char c : text) {
    if (quoted_[static_cast<unsigned char>(c)]) {
      quote = true;
      break;
    }
  }
  if (!quote) {
    out += text;
    return;
  }
  out.push_back('"');
  // Each pass copies up to and including the next quote, then adds a second one: a"b goes out as
  // a" then " then b, which makes "a""b" with the outer quotes. The last pass finds no quote and
  // copies the rest, which may be empty.
  for (std::size_t at = 0;;) {
    const std::size_t q = text.find('"', at);
    out.append(text.substr(at, q == std::string_view::npos ? std::string_view::npos : q + 1 - at));
    if (q == std::string_view::npos) break;
    out.push_back('"');
    at = q + 1;
  }
  out.push_back('"');
}

// Writes the point straight into `out` and cuts it off again when either coordinate is null or no
// finite number, which leaves the cell empty and what came before it untouched.
void RowWriter::WktPoint(std::span<const FieldView> fields, std::string& out) const {
  const std::size_t at = out.size();
  out += "POINT (";
  const std::size_t x = out.size();
  AppendJsonNumber(fields[lon_column_].text, out);
  const bool x_null = out.compare(x, std::string::npos, "null") == 0;
  out.push_back(' ');
  const std::size_t y = out.size();
  AppendJsonNumber(fields[lat_column_].text, out);
  const bool y_null = out.compare(y, std::string::npos, "null") == 0;
  out.push_back(')');
  if (fields[lon_column_].kind == FieldKind::kNull || fields[lat_column_].kind == FieldKind::kNull ||
      x_null || y_null) {
    out.resize(at);
  }
}

void RowWriter::JsonValue(const FieldView& field, std::string& out) const {
  switch (field.kind) {
    case FieldKind::kText:
      AppendJsonString(field.text, out);
      break;
    case FieldKind::kNumber:
      AppendJsonNumber(field.text, out);
      break;
    case FieldKind::kNull:
      out += "null";
      break;
    case FieldKind::kJson:
      // This is JSON text already; escaping it would turn an object or true into a string.
      out += field.text;
      break;
  }
}

// Must come before Begin: both Begin and Row look at wkt_, and a change between them would leave
// the header and the rows with different numbers of cells. A column already named WKT, in any case
// of its letters, keeps a second one from being added.
void RowWriter::AddWktColumn() {
  const auto named_wkt = [](const std::string& column) {
    return column.size() == 3 && (column[0] | 0x20) == 'w' && (column[1] | 0x20) == 'k' &&
           (column[2] | 0x20) == 't';
  };
  wkt_ = (format_ == OutputFormat::kCsv || format_ == OutputFormat::kTsv) &&
         std::none_of(columns_.begin(), columns_.end(), named_wkt);
}

void RowWriter::Begin(std::string& out) {
  switch (format_) {
    case OutputFormat::kCsv:
    case OutputFormat::kTsv:
      if (wkt_) {
        out += "WKT";
        out.push_back(separator_);
      }
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) out.push_back(separator_);
        TableField(columns_[i], out);
      }
      out.push_back('\n');
      break;
    case OutputFormat::kGeoJson:
      // No line end follows the bracket, because each feature brings its own in front.
      out += "{\"type\":\"FeatureCollection\",\"features\":[";
      break;
    case OutputFormat::kText:
    case OutputFormat::kJsonl:
      break;
  }
}

// `fields` holds one field per column, in the columns' order: keys_ and the coordinate columns are
// looked up by the same index.
void RowWriter::Row(std::span<const FieldView> fields, std::string& out) {
  switch (format_) {
    case OutputFormat::kCsv:
    case OutputFormat::kTsv:
      if (wkt_) {
        WktPoint(fields, out);
        out.push_back(separator_);
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(separator_);
        if (fields[i].kind != FieldKind::kNull) TableField(fields[i].text, out);
      }
      out.push_back('\n');
      break;
    case OutputFormat::kJsonl:
      out.push_back('{');
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += keys_[i];
        JsonValue(fields[i], out);
      }
      out += "}\n";
      break;
    case OutputFormat::kGeoJson: {
      out += first_row_ ? "\n" : ",\n";
      out += "{\"type\":\"Feature\",\"geometry\":";
      const FieldView& lon = fields[lon_column_];
      const FieldView& lat = fields[lat_column_];
      const std::size_t at = out.size();
      out += "{\"type\":\"Point\",\"coordinates\":[";
      const std::size_t x = out.size();
      AppendJsonNumber(lon.text, out);
      const bool x_null = out.compare(x, std::string::npos, "null") == 0;
      out.push_back(',');
      const std::size_t y = out.size();
      AppendJsonNumber(lat.text, out);
      const bool y_null = out.compare(y, std::string::npos, "null") == 0;
      out += "]}";
      // A feature without a usable point is still written: its geometry is cut back to null and
      // its properties follow as usual.
      if (lon.kind == FieldKind::kNull || lat.kind == FieldKind::kNull || x_null || y_null) {
        out.resize(at);
        out += "null";
      }
      out += ",\"properties\":{";
      bool first = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == lon_column_ || i == lat_column_) continue;
        // `first` is needed because the coordinates are skipped: with lon, lat, name the first
        // property has index 2, and a test of i > 0 would put a comma before it.
        if (!first) out.push_back(',');
        first = false;
        out += keys_[i];
        JsonValue(fields[i], out);
      }
      out += "}}";
      break;
    }
    case OutputFormat::kText:
      break;
  }
  first_row_ = false;
}

void RowWriter::End(std::string& out) {
  // Without rows the array closes on the same line, as "features":[]}.
  if (format_ == OutputFormat::kGeoJson) out += first_row_ ? "]}\n" : "\n]}\n";
}

}  // namespace pointtool
