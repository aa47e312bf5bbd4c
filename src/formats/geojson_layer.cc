// GeoJSON collections of points, through simdjson's on-demand parser. Every value of the text
// is visited, so that the parser checks all of it, not only what the layer keeps.
#include <simdjson.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/readers.h"

namespace pointtool {
namespace {

namespace od = simdjson::ondemand;

// What a failure that is not the JSON's own is: thrown out of the walk, caught once.
struct GeoJsonFault {
  Error error;
};

[[noreturn]] void NotGeoJson(std::string member) {
  throw GeoJsonFault{Error(ErrorCode::kNotGeoJson).WithDetail(std::move(member))};
}

std::string_view TrimJsonSpace(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                        s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Visits all of `value` so that the parser checks it.
void Check(od::value value) {
  switch (value.type()) {
    case od::json_type::object:
      for (auto field : value.get_object()) {
        field.unescaped_key().value();
        Check(field.value());
      }
      break;
    case od::json_type::array:
      for (auto element : value.get_array()) Check(element.value());
      break;
    case od::json_type::string:
      value.get_string().value();
      break;
    case od::json_type::number:
      value.get_double().value();
      break;
    case od::json_type::boolean:
      value.get_bool().value();
      break;
    case od::json_type::null:
      if (!value.is_null()) throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
      break;
  }
}

// An object or array as written, after the parser has checked it on its own.
std::string_view CheckedRaw(std::string_view raw) {
  raw = TrimJsonSpace(raw);
  od::parser parser;
  const simdjson::padded_string copy(raw);
  od::document doc = parser.iterate(copy);
  od::value value = doc;  // NOLINT: a document's root as a value
  Check(value);
  return raw;
}

// The number at `value` as written, checked.
std::string_view NumberText(od::value value, double& number) {
  const std::string_view raw = TrimJsonSpace(value.raw_json_token());
  number = value.get_double();
  return raw;
}

// A property or coordinate kept for a row, before the columns are all known.
struct Entry {
  std::size_t column;
  FieldKind kind;
  std::size_t begin, size;  // in the reader's text
};

class Reader {
 public:
  explicit Reader(const Progress& progress) : progress_(progress) {}

  void Collection(od::object root) {
    bool collection = false, features = false;
    for (auto field : root) {
      const std::string_view key = field.unescaped_key();
      od::value value = field.value();
      if (key == "type") {
        if (value.type() != od::json_type::string ||
            value.get_string().value() != "FeatureCollection") {
          NotGeoJson("type");
        }
        collection = true;
      } else if (key == "features") {
        if (value.type() != od::json_type::array) NotGeoJson("features");
        std::uint64_t index = 0;
        for (auto feature : value.get_array()) {
          if ((index & 4095) == 4095 && progress_.Cancelled()) {
            throw GeoJsonFault{Error(ErrorCode::kCancelled)};
          }
          Feature(feature.value(), index++);
        }
        features = true;
      } else {
        Check(value);
      }
    }
    if (!collection) NotGeoJson("type");
    if (!features) NotGeoJson("features");
  }

  std::vector<std::string> columns{"lon", "lat"};
  std::string text;
  std::vector<Entry> entries;
  std::vector<std::size_t> row_entries{0};  // row r's entries: [row_entries[r], row_entries[r+1])
  std::vector<Point> points;  // feature r is row r

 private:
  void Feature(od::value feature, std::uint64_t index) {
    const std::string at = "features[" + std::to_string(index) + "]";
    if (feature.type() != od::json_type::object) NotGeoJson(at);
    bool geometry = false;
    Point point;
    for (auto field : feature.get_object()) {
      const std::string_view key = field.unescaped_key();
      od::value value = field.value();
      if (key == "geometry") {
        point = Geometry(value, index, at + ".geometry");
        geometry = true;
      } else if (key == "properties") {
        if (value.type() == od::json_type::null) {
          Check(value);
        } else if (value.type() == od::json_type::object) {
          Properties(value.get_object());
        } else {
          NotGeoJson(at + ".properties");
        }
      } else {
        Check(value);
      }
    }
    if (!geometry) {
      throw GeoJsonFault{
          Error(ErrorCode::kNotPointFeature).WithAmounts(index, 0).WithDetail("null")};
    }
    points.push_back(point);
    row_entries.push_back(entries.size());
  }

  Point Geometry(od::value geometry, std::uint64_t index, const std::string& at) {
    if (geometry.type() == od::json_type::null) {
      Check(geometry);
      throw GeoJsonFault{
          Error(ErrorCode::kNotPointFeature).WithAmounts(index, 0).WithDetail("null")};
    }
    if (geometry.type() != od::json_type::object) NotGeoJson(at);
    std::string type;
    bool has_type = false, has_point = false, other_shape = false;
    Point point;
    Entry lon{0, FieldKind::kNumber, 0, 0}, lat{1, FieldKind::kNumber, 0, 0};
    for (auto field : geometry.get_object()) {
      const std::string_view key = field.unescaped_key();
      od::value value = field.value();
      if (key == "type") {
        if (value.type() != od::json_type::string) NotGeoJson(at + ".type");
        type = std::string(value.get_string().value());
        has_type = true;
      } else if (key == "coordinates" && value.type() == od::json_type::array) {
        // A point's is [lon, lat, …]; another geometry's holds arrays, told apart below.
        std::size_t i = 0;
        for (auto element : value.get_array()) {
          od::value item = element.value();
          if (i < 2 && item.type() == od::json_type::number && !other_shape) {
            double number;
            const std::string_view raw = NumberText(item, number);
            Entry& entry = i == 0 ? lon : lat;
            entry.begin = text.size();
            entry.size = raw.size();
            text += raw;
            (i == 0 ? point.x : point.y) = number;
          } else {
            if (i < 2) other_shape = true;
            Check(item);
          }
          ++i;
        }
        has_point = i >= 2 && !other_shape;
      } else {
        Check(value);
      }
    }
    if (!has_type) NotGeoJson(at + ".type");
    if (type != "Point") {
      throw GeoJsonFault{
          Error(ErrorCode::kNotPointFeature).WithAmounts(index, 0).WithDetail(type)};
    }
    if (!has_point) NotGeoJson(at + ".coordinates");
    entries.push_back(lon);
    entries.push_back(lat);
    return point;
  }

  void Properties(od::object properties) {
    for (auto field : properties) {
      const std::string_view key = field.unescaped_key();
      auto [it, added] = column_of_.try_emplace(std::string(key), columns.size());
      if (added) columns.emplace_back(key);
      od::value value = field.value();
      Entry entry{it->second, FieldKind::kText, text.size(), 0};
      switch (value.type()) {
        case od::json_type::string:
          text += value.get_string().value();
          break;
        case od::json_type::number: {
          double number;
          text += NumberText(value, number);
          entry.kind = FieldKind::kNumber;
          break;
        }
        case od::json_type::boolean:
          text += value.get_bool().value() ? "true" : "false";
          entry.kind = FieldKind::kJson;
          break;
        case od::json_type::null:
          Check(value);
          entry.kind = FieldKind::kNull;
          break;
        case od::json_type::object: {
          od::object object = value.get_object();
          text += CheckedRaw(object.raw_json());
          entry.kind = FieldKind::kJson;
          break;
        }
        case od::json_type::array: {
          od::array array = value.get_array();
          text += CheckedRaw(array.raw_json());
          entry.kind = FieldKind::kJson;
          break;
        }
      }
      entry.size = text.size() - entry.begin;
      entries.push_back(entry);
    }
  }

  const Progress& progress_;
  std::unordered_map<std::string, std::size_t> column_of_;
};

}  // namespace

Result<Layer> ReadGeoJsonLayer(const FileText& file, const ColumnChoice& choice,
                               const Progress& progress) {
  Reader reader(progress);
  try {
    od::parser parser;
    const simdjson::padded_string_view json(file.bytes.get(), file.size,
                                            file.size + kTextPadding);
    od::document doc = parser.iterate(json);
    if (doc.type() != od::json_type::object) NotGeoJson("");
    reader.Collection(doc.get_object());
  } catch (const simdjson::simdjson_error& error) {
    return Error(ErrorCode::kBadJson).WithDetail(error.what());
  } catch (const GeoJsonFault& fault) {
    return fault.error;
  }

  std::optional<std::size_t> name;
  const std::string wanted = choice.name.empty() ? "name" : choice.name;
  for (std::size_t i = 2; i < reader.columns.size() && !name; ++i) {
    if (reader.columns[i] == wanted) name = i;
  }
  if (!name && !choice.name.empty()) return Error(ErrorCode::kNoColumn).WithDetail(choice.name);

  // Every row's fields in column order; a property that a feature lacks is null.
  const std::size_t width = reader.columns.size();
  const std::size_t rows = reader.points.size();
  std::string text;
  text.reserve(reader.text.size());
  std::vector<std::uint64_t> starts;
  starts.reserve(rows * width + 1);
  std::vector<FieldKind> kinds(rows * width, FieldKind::kNull);
  std::vector<const Entry*> slot(width, nullptr);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t e = reader.row_entries[r]; e < reader.row_entries[r + 1]; ++e) {
      slot[reader.entries[e].column] = &reader.entries[e];  // the last of a repeated key
    }
    for (std::size_t c = 0; c < width; ++c) {
      starts.push_back(text.size());
      if (const Entry* entry = slot[c]) {
        text.append(reader.text, entry->begin, entry->size);
        kinds[r * width + c] = entry->kind;
        slot[c] = nullptr;
      }
    }
  }
  starts.push_back(text.size());
  return LayerAssembly::Make(std::move(reader.columns), 0, 1, name, std::move(text),
                             std::move(starts), std::move(kinds), std::move(reader.points),
                             {}, 0);
}

}  // namespace pointtool
