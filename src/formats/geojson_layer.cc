// GeoJSON collections of points, through simdjson's on-demand parser. Every value of the text
// is visited, so that the parser checks all of it, not only what the layer keeps.
#include <simdjson.h>

#include <algorithm>
#include <new>
#include <optional>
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

// `member` is the path of the offending member, such as "features[3].geometry", and is empty for
// the root.
[[noreturn]] void NotGeoJson(std::string member) {
  throw GeoJsonFault{Error(ErrorCode::kNotGeoJson).WithDetail(std::move(member))};
}

// The raw tokens that simdjson returns can include the white space that follows them; without this
// it would end up in the stored fields.
std::string_view TrimJsonSpace(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                        s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Arrays and objects within one another at most this deep, the document itself the first: far
// beyond any collection of points (a point's coordinates lie at 6), and a bound on the stack
// that the walk below takes.
constexpr int kMaxJsonDepth = 256;

// Refuses a value at `depth` (the document 1) beyond kMaxJsonDepth.
void CheckDepth(int depth) {
  if (depth > kMaxJsonDepth) {
    throw GeoJsonFault{Error(ErrorCode::kTooDeep).WithAmounts(0, kMaxJsonDepth)};
  }
}

// Visits all of `value`, at `depth`, so that the parser checks it.
void Check(od::value value, int depth) {
  CheckDepth(depth);
  switch (value.type()) {
    case od::json_type::object:
      for (auto field : value.get_object()) {
        field.unescaped_key().value();
        Check(field.value(), depth + 1);
      }
      break;
    case od::json_type::array:
      for (auto element : value.get_array()) Check(element.value(), depth + 1);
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

// An object or array at `depth` as written, after the parser has checked it on its own.
std::string_view CheckedRaw(std::string_view raw, int depth) {
  raw = TrimJsonSpace(raw);
  od::parser parser;
  const simdjson::padded_string copy(raw);
  od::document doc = parser.iterate(copy);
  od::value value = doc;  // NOLINT: a document's root as a value
  Check(value, depth);
  return raw;
}

// The number at `value` as written, checked.
std::string_view NumberText(od::value value, double& number) {
  // The token is taken before get_double consumes the value. Keeping it preserves the digits as
  // written: 1.50 stays "1.50" while `number` becomes 1.5.
  const std::string_view raw = TrimJsonSpace(value.raw_json_token());
  number = value.get_double();
  return raw;
}

// A property or coordinate of the feature being read, its text in the reader's row text.
struct Entry {
  // The text is given by offset and not by pointer, because row_text_ may move in memory as it
  // grows.
  std::size_t column;
  FieldKind kind;
  std::size_t begin, size;
};

std::string FeaturePath(std::uint64_t index) { return "features[" + std::to_string(index) + "]"; }

class Reader {
 public:
  Reader(const Progress& progress, bool skip_invalid)
      : progress_(progress), skip_invalid_(skip_invalid) {}

  // One document of a text sequence, `index` from 0: a feature, or a geometry alone.
  void SequenceItem(od::document_reference document, std::uint64_t index) {
    if ((index & 4095) == 4095 && progress_.Cancelled()) {
      throw GeoJsonFault{Error(ErrorCode::kCancelled)};
    }
    if (document.type() != od::json_type::object) NotGeoJson(FeaturePath(index));
    auto type = document.find_field_unordered("type");
    if (type.error() == simdjson::NO_SUCH_FIELD) NotGeoJson(FeaturePath(index) + ".type");
    const bool feature = std::string_view(type.get_string().value()) == "Feature";
    document.rewind();
    od::value value = document.get_value();
    if (feature) {
      Feature(value, index);
    } else if (std::optional<Point> point = Geometry(value, index, FeaturePath(index))) {
      points.push_back(*point);
      KeepRow();
    } else {
      Skip(index);
    }
  }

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
        Check(value, 2);
      }
    }
    if (!collection) NotGeoJson("type");
    if (!features) NotGeoJson("features");
  }

  // What a layer keeps, row after row as the features come: the fields that each feature has,
  // in the order of their columns, row r's from entry row_entries[r] on.
  std::vector<std::string> columns{"lon", "lat"};
  UnsetVector<char> text;
  UnsetVector<std::uint64_t> starts;
  std::vector<FieldKind> kinds;
  std::vector<std::uint64_t> row_entries;
  std::vector<std::uint32_t> entry_columns;
  std::vector<Point> points;  // feature r is row r
  std::uint64_t skipped = 0, first_skipped = 0;

 private:
  void Feature(od::value feature, std::uint64_t index) {
    if (feature.type() != od::json_type::object) NotGeoJson(FeaturePath(index));
    std::optional<Point> point;
    for (auto field : feature.get_object()) {
      const std::string_view key = field.unescaped_key();
      od::value value = field.value();
      if (key == "geometry") {
        point = Geometry(value, index, FeaturePath(index) + ".geometry");
      } else if (key == "properties") {
        if (value.type() == od::json_type::null) {
          Check(value, 4);
        } else if (value.type() == od::json_type::object) {
          Properties(value.get_object(), index);
        } else {
          NotGeoJson(FeaturePath(index) + ".properties");
        }
      } else {
        Check(value, 4);
      }
    }
    if (!point) return Skip(index);
    points.push_back(*point);
    KeepRow();
  }

  // Leaves out feature `index`, which has no point, when such features are skipped.
  void Skip(std::uint64_t index) {
    if (!skip_invalid_) {
      throw GeoJsonFault{
          Error(ErrorCode::kNotPointFeature).WithAmounts(index, 0).WithDetail("null")};
    }
    if (skipped++ == 0) first_skipped = index;
    row_.clear();
    row_text_.clear();
  }

  // Puts the feature's entries into the layer's text in column order, the last of a repeated
  // key; a null is left out, as the columns that the feature lacks are.
  void KeepRow() {
    std::stable_sort(row_.begin(), row_.end(),
                     [](const Entry& a, const Entry& b) { return a.column < b.column; });
    row_entries.push_back(starts.size());
    for (std::size_t e = 0; e < row_.size(); ++e) {
      const Entry& entry = row_[e];
      if ((e + 1 < row_.size() && row_[e + 1].column == entry.column) ||
          entry.kind == FieldKind::kNull) {
        continue;
      }
      starts.push_back(text.size());
      text.insert(text.end(), row_text_.begin() + static_cast<long>(entry.begin),
                  row_text_.begin() + static_cast<long>(entry.begin + entry.size));
      kinds.push_back(entry.kind);
      entry_columns.push_back(static_cast<std::uint32_t>(entry.column));
    }
    row_.clear();
    row_text_.clear();
  }

  // The point of `geometry`, the member `path` of feature `index`; none for null.
  std::optional<Point> Geometry(od::value geometry, std::uint64_t index,
                                const std::string& path) {
    const auto at = [&path] { return path; };
    if (geometry.type() == od::json_type::null) {
      Check(geometry, 4);
      return std::nullopt;
    }
    if (geometry.type() != od::json_type::object) NotGeoJson(at());
    std::string type;
    bool has_type = false, has_point = false, other_shape = false;
    Point point;
    Entry lon{0, FieldKind::kNumber, 0, 0}, lat{1, FieldKind::kNumber, 0, 0};
    for (auto field : geometry.get_object()) {
      const std::string_view key = field.unescaped_key();
      od::value value = field.value();
      if (key == "type") {
        if (value.type() != od::json_type::string) NotGeoJson(at() + ".type");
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
            entry.begin = row_text_.size();
            entry.size = raw.size();
            row_text_ += raw;
            (i == 0 ? point.x : point.y) = number;
          } else {
            if (i < 2) other_shape = true;
            Check(item, 6);
          }
          ++i;
        }
        has_point = i >= 2 && !other_shape;
      } else {
        Check(value, 5);
      }
    }
    if (!has_type) NotGeoJson(at() + ".type");
    if (type != "Point") {
      throw GeoJsonFault{
          Error(ErrorCode::kNotPointFeature).WithAmounts(index, 0).WithDetail(type)};
    }
    if (!has_point) NotGeoJson(at() + ".coordinates");
    row_.push_back(lon);
    row_.push_back(lat);
    return point;
  }

  void Properties(od::object properties, std::uint64_t index) {
    for (auto field : properties) {
      const std::string_view key = field.unescaped_key();
      auto [it, added] = column_of_.try_emplace(std::string(key), columns.size());
      if (added) {
        if (columns.size() == kMaxLayerColumns) {
          throw GeoJsonFault{Error(ErrorCode::kTooManyColumns)
                                 .WithAmounts(columns.size() + 1, kMaxLayerColumns)
                                 .WithDetail(FeaturePath(index))};
        }
        columns.emplace_back(key);
      }
      od::value value = field.value();
      Entry entry{it->second, FieldKind::kText, row_text_.size(), 0};
      switch (value.type()) {
        case od::json_type::string:
          row_text_ += value.get_string().value();
          break;
        case od::json_type::number: {
          double number;
          row_text_ += NumberText(value, number);
          entry.kind = FieldKind::kNumber;
          break;
        }
        case od::json_type::boolean:
          row_text_ += value.get_bool().value() ? "true" : "false";
          entry.kind = FieldKind::kJson;
          break;
        case od::json_type::null:
          Check(value, 5);
          entry.kind = FieldKind::kNull;
          break;
        case od::json_type::object: {
          od::object object = value.get_object();
          row_text_ += CheckedRaw(object.raw_json(), 5);
          entry.kind = FieldKind::kJson;
          break;
        }
        case od::json_type::array: {
          od::array array = value.get_array();
          row_text_ += CheckedRaw(array.raw_json(), 5);
          entry.kind = FieldKind::kJson;
          break;
        }
      }
      entry.size = row_text_.size() - entry.begin;
      row_.push_back(entry);
    }
  }

  const Progress& progress_;
  const bool skip_invalid_;
  std::unordered_map<std::string, std::size_t> column_of_;
  std::vector<Entry> row_;
  std::string row_text_;
};

// Reads the text's first document as a FeatureCollection, and returns true, when it is one;
// false when it is not, and the text is to be read as a text sequence of features (one a line,
// or each after an RS), of which a lone feature or point is one.
bool ReadCollection(const simdjson::padded_string_view json, Reader& reader) {
  od::parser parser;
  od::document doc = parser.iterate(json);
  if (doc.type() != od::json_type::object) NotGeoJson("");
  auto type = doc.find_field_unordered("type");
  if (type.error() == simdjson::NO_SUCH_FIELD) NotGeoJson("type");
  if (std::string_view(type.get_string().value()) != "FeatureCollection") return false;
  doc.rewind();
  reader.Collection(doc.get_object());
  // A second document, or a stray "]}", after the collection: not one document to read.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
  }
  return true;
}

// The documents of a text sequence, each as large as a few MiB at most.
void ReadSequence(const simdjson::padded_string_view json, Reader& reader) {
  od::parser parser;
  const std::size_t batch = std::clamp<std::size_t>(json.size(), 1 << 20, std::size_t{64} << 20);
  od::document_stream stream = parser.iterate_many(json.data(), json.size(), batch);
  std::uint64_t index = 0;
  for (auto document : stream) reader.SequenceItem(document.value(), index++);
  if (stream.truncated_bytes() > 0) {
    throw simdjson::simdjson_error(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
  }
}

}  // namespace

Result<Layer> ReadGeoJsonLayer(const FileText& file, const ColumnChoice& choice,
                               const Progress& progress) {
  Reader reader(progress, choice.skip_invalid);
  try {
    simdjson::padded_string_view json(file.bytes.get(), file.size, file.size + kTextPadding);
    // RFC 8142's record separators before each document: blanks to the parser.
    simdjson::padded_string blanked;
    if (file.view().find('\x1e') != std::string_view::npos) {
      blanked = simdjson::padded_string(file.view());
      std::replace(blanked.data(), blanked.data() + blanked.size(), '\x1e', '\n');
      json = blanked;
    }
    if (!ReadCollection(json, reader)) ReadSequence(json, reader);
  } catch (const simdjson::simdjson_error& error) {
    // The parser's own memory, not the text, failed: told as ReadLayer tells it.
    if (error.error() == simdjson::MEMALLOC) throw std::bad_alloc();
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

  // Every feature with every property: the rows in turn, as a table's are.
  const std::size_t entries = reader.starts.size();
  if (entries == reader.points.size() * reader.columns.size()) {
    reader.row_entries.clear();
    reader.entry_columns.clear();
  } else {
    reader.row_entries.push_back(entries);
  }
  reader.starts.push_back(reader.text.size());
  Layer layer = LayerAssembly::Make(std::move(reader.columns), 0, 1, name, std::move(reader.text),
                             std::move(reader.starts), std::move(reader.kinds),
                             std::move(reader.row_entries), std::move(reader.entry_columns),
                             std::move(reader.points), {}, 0);
  LayerAssembly::Skipped(layer, reader.skipped, reader.first_skipped);
  return layer;
}

}  // namespace pointtool
