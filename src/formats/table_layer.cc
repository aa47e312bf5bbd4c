// CSV and TSV tables: a header row, then the rows, read in ranges on every thread.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "formats/readers.h"
#include "formats/strict_number.h"
#include "platform/parallel_for.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace pointtool {
namespace {

constexpr std::size_t kNone = Layer::kNoColumn;

// Past the line end at `p` (CR LF, LF or a lone CR); p < end.
const char* SkipLineEnd(const char* p, const char* end) {
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p + 1;
}

// Line ends in [p, last): each LF, and each CR that no LF follows.
std::uint64_t LineEnds(const char* p, const char* last) {
  std::uint64_t n = 0;
  for (; p < last; ++p) n += *p == '\n' || (*p == '\r' && (p + 1 == last || p[1] != '\n'));
  return n;
}

// The quotes in [p, last): few in most tables, so found by memchr.
std::uint64_t CountQuotes(const char* p, const char* last) {
  std::uint64_t n = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(last - p))))) {
    ++n;
    ++p;
  }
  return n;
}

// The bytes that end an unquoted field: the separator, CR and LF.
class FieldEnds {
 public:
  explicit FieldEnds(char delimiter) {
    ends_[static_cast<unsigned char>(delimiter)] = true;
    ends_['\n'] = ends_['\r'] = true;
  }
  bool operator()(char c) const { return ends_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> ends_{};
};

// The fields of one record, as they are read into a part.
struct Record {
  std::size_t fields = 0;
  std::array<std::uint64_t, 2> coordinate_lines{};  // line ends before the lon and lat fields
  std::uint64_t open_quote_line = 0;                // line ends before a quote that never closes
};

// Reads the record at `p` (< end, not at a line end) into text and starts, counting the line
// ends within and after it. Returns where the next record starts, or nullptr at a quoted field
// that does not close.
const char* ReadRecord(const char* p, const char* const end, const char delimiter,
                       const FieldEnds& field_ends, std::string& text,
                       std::vector<std::uint64_t>& starts, std::uint64_t& line_ends,
                       std::size_t lon, std::size_t lat,
                       Record& record) {
  record.fields = 0;
  record.coordinate_lines = {line_ends, line_ends};
  while (true) {
    if (record.fields == lon) record.coordinate_lines[0] = line_ends;
    if (record.fields == lat) record.coordinate_lines[1] = line_ends;
    starts.push_back(text.size());
    ++record.fields;
    if (p < end && *p == '"') {
      record.open_quote_line = line_ends;
      ++p;
      while (true) {
        const auto* q =
            static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (q == nullptr) return nullptr;
        line_ends += LineEnds(p, q);
        text.append(p, static_cast<std::size_t>(q - p));
        if (q + 1 < end && q[1] == '"') {
          text.push_back('"');
          p = q + 2;
        } else {
          p = q + 1;
          break;
        }
      }
    }
    // An unquoted field, or what follows a closing quote: text up to the separator.
    const char* q = p;
    while (q < end && !field_ends(*q)) ++q;
    text.append(p, static_cast<std::size_t>(q - p));
    p = q;
    if (p < end && *p == delimiter) {
      ++p;
      continue;
    }
    if (p < end) {
      p = SkipLineEnd(p, end);
      ++line_ends;
    }
    return p;
  }
}

// A field as the program shows it: UTF-8 as it is (a table is UTF-8), and a field that is not,
// such as a name saved in GBK, decoded as the point list's names are (the locale's code page,
// then GB18030, U+FFFD for what neither holds), so that every output is UTF-8.
void AppendShownField(std::string& out, std::string_view field, const std::string& codepage) {
  AppendShownName(out, field, IsValidUtf8(field), codepage);
}

// The fields of `part` (all valid UTF-8 in most tables, seen at once) each as shown.
void ShowFields(LayerPart& part, const std::string& codepage) {
  if (simdjson::validate_utf8(part.text.data(), part.text.size())) return;
  std::string text;
  text.reserve(part.text.size() + part.text.size() / 2);
  for (std::size_t f = 0; f < part.starts.size(); ++f) {
    const std::size_t end = f + 1 < part.starts.size() ? part.starts[f + 1] : part.text.size();
    const std::string_view field(part.text.data() + part.starts[f], end - part.starts[f]);
    part.starts[f] = text.size();
    AppendShownField(text, field, codepage);
  }
  part.text = std::move(text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view column, std::string_view name) {
  column = Trimmed(column);
  name = Trimmed(name);
  return column.size() == name.size() &&
         std::equal(column.begin(), column.end(), name.begin(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

// The first column whose name is the first of `names` to be found.
std::size_t FindColumn(const std::vector<std::string>& columns,
                       std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (SameName(columns[i], name)) return i;
    }
  }
  return kNone;
}

// The columns that a table's points come from: lon and lat, or a column of WKT points.
struct TableColumns {
  std::size_t lon = kNone, lat = kNone;
  std::size_t geometry = kNone;
  std::optional<std::size_t> name;
};

Result<TableColumns> ChooseColumns(const std::vector<std::string>& header,
                                   const ColumnChoice& choice) {
  TableColumns out;
  auto pick = [&](const std::string& chosen, std::initializer_list<std::string_view> names,
                  std::uint64_t which, std::size_t& column) -> Error {
    column = chosen.empty() ? FindColumn(header, names) : FindColumn(header, {chosen});
    if (column != kNone) return {};
    Error error(ErrorCode::kNoColumn);
    if (!chosen.empty()) return std::move(error).WithDetail(chosen);
    return std::move(error).WithAmounts(which, 0);
  };
  const bool by_name = choice.x.empty() && choice.y.empty();
  if (!choice.geometry.empty()) {
    if (Error e = pick(choice.geometry, {}, 0, out.geometry)) return e;
  } else if (by_name && (FindColumn(header, {"lon", "lng", "long", "longitude", "x", "经度"}) ==
                             kNone ||
                         FindColumn(header, {"lat", "latitude", "y", "纬度"}) == kNone)) {
    // The names that a column of WKT points goes by, as GDAL and QGIS write it.
    out.geometry = FindColumn(header, {"wkt", "geometry", "geom", "the_geom"});
  }
  if (out.geometry == kNone) {
    if (Error e = pick(choice.x, {"lon", "lng", "long", "longitude", "x", "经度"}, 1, out.lon)) {
      return e;
    }
    if (Error e = pick(choice.y, {"lat", "latitude", "y", "纬度"}, 2, out.lat)) return e;
  } else {  // the points' coordinates go into two columns after the header's
    out.lon = header.size();
    out.lat = header.size() + 1;
  }
  std::size_t name = kNone;
  if (!choice.name.empty()) {
    if (Error e = pick(choice.name, {}, 3, name)) return e;
  } else {
    name = FindColumn(header, {"name", "名称", "title"});
  }
  if (name != kNone) out.name = name;
  return out;
}

// What a row's point field held.
enum class PointField { kPoint, kEmpty, kBad, kOutOfRange };

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && SameName(text.substr(0, word.size()), word);
}

// Reads the WKT point `field`, "POINT (x y)" in any case with blanks anywhere between its
// parts; "POINT Z (x y z)", "POINT M" and "POINT ZM" with their further ordinates too. Sets
// `x` and `y` to the two numbers' texts. kEmpty for a blank field and "POINT EMPTY".
PointField ReadWktPoint(std::string_view field, std::string_view& x, std::string_view& y,
                        Point& point) {
  std::string_view t = Trimmed(field);
  if (t.empty()) return PointField::kEmpty;
  if (!StartsWithWord(t, "point")) return PointField::kBad;
  t = Trimmed(t.substr(5));
  for (std::string_view dims : {"zm", "z", "m"}) {
    if (StartsWithWord(t, dims) && (t.size() == dims.size() || IsBlank(t[dims.size()]) ||
                                    t[dims.size()] == '(')) {
      t = Trimmed(t.substr(dims.size()));
      break;
    }
  }
  if (SameName(t, "empty")) return PointField::kEmpty;
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return PointField::kBad;
  t = t.substr(1, t.size() - 2);
  std::size_t ordinates = 0;
  while (!(t = Trimmed(t)).empty()) {
    const std::size_t blank = std::min(t.find(' '), t.find('\t'));
    std::string_view number = t.substr(0, blank);
    t.remove_prefix(number.size());
    double value;
    const StrictNumber read = ReadStrictNumber(number, value);
    if (read == StrictNumber::kOutOfRange && ordinates < 2) return PointField::kOutOfRange;
    if (read != StrictNumber::kNumber || ordinates == 4) return PointField::kBad;
    if (ordinates == 0) {
      x = number;
      point.x = value;
    } else if (ordinates == 1) {
      y = number;
      point.y = value;
    }
    ++ordinates;
  }
  return ordinates >= 2 ? PointField::kPoint : PointField::kBad;
}

// Reads the rows of a table body.
class RowReader {
 public:
  // `utf8`: the text is a UTF-16 file's, UTF-8 already.
  RowReader(const char* end, char delimiter, const std::vector<std::string>& header,
            const TableColumns& columns, bool utf8, bool skip_invalid)
      : end_(end),
        delimiter_(delimiter),
        field_ends_(delimiter),
        header_(header),
        columns_(columns),
        utf8_(utf8),
        skip_invalid_(skip_invalid),
        codepage_(FileCodepage()) {}

  template <typename Stop>
  LayerPart Read(const char* start, const char* bound, const Stop& stop) const {
    LayerPart part;
    part.begin = part.end = start;
    if (start >= bound) return part;
    // Room for what a range of short rows holds; pages that no row reaches are never touched.
    const auto bytes = static_cast<std::size_t>(bound - start);
    part.text.reserve(bytes + 64);
    part.starts.reserve(bytes / 6 + 16);
    part.points.reserve(bytes / 16 + 4);
    part.lines.reserve(bytes / 16 + 4);
    Record record;
    const char* p = start;
    std::uint64_t line_ends = 0;
    std::size_t rows = 0;
    while (p < bound && p < end_) {
      if (*p == '\n' || *p == '\r') {  // an empty line is no row
        p = SkipLineEnd(p, end_);
        ++line_ends;
        continue;
      }
      if ((++rows & 4095) == 0 && stop()) {
        part.stopped = true;
        return part;
      }
      const std::uint64_t row_line = line_ends;
      const std::size_t first = part.starts.size(), text_size = part.text.size();
      const std::size_t first_point =
          columns_.geometry != kNone ? columns_.geometry : columns_.lon;
      const char* next = ReadRecord(p, end_, delimiter_, field_ends_, part.text, part.starts,
                                    line_ends, first_point, columns_.lat, record);
      if (next == nullptr) {
        part.failure = Error(ErrorCode::kBadQuote).AtLine(record.open_quote_line + 1);
        return part;
      }
      if (record.fields > header_.size()) {
        part.failure = Error(ErrorCode::kTooManyFields)
                           .AtLine(row_line + 1)
                           .WithAmounts(record.fields, header_.size());
        return part;
      }
      const bool widths_before = !part.widths.empty();
      Point point;
      const PointField read = RowPoint(part, first, record, point);
      if (read == PointField::kEmpty && skip_invalid_) {  // the row is left out
        part.text.resize(text_size);
        part.starts.resize(first);
        if (!widths_before) part.widths.clear();
        if (widths_before) part.widths.pop_back();
        if (part.skipped++ == 0) part.first_skipped = row_line + 1;
      } else if (read != PointField::kPoint) {
        return part;
      } else {
        part.points.push_back(point);
        part.lines.push_back(row_line);
      }
      p = next;
    }
    part.end = p;
    part.line_ends = line_ends;
    if (!utf8_) ShowFields(part, codepage_);
    return part;
  }

 private:
  // The point of the row just read, of record.fields fields from part.starts[first]: from its
  // WKT column, whose coordinates then go into two fields after the header's, or from its lon
  // and lat. Notes a short row's width. Sets part.failure unless kPoint, or kEmpty when rows
  // without a point are left out.
  PointField RowPoint(LayerPart& part, std::size_t first, Record& record, Point& point) const {
    const std::size_t width = header_.size();
    if (columns_.geometry == kNone) {
      // A short row keeps only its own fields; the rows before it, had they all, say so now.
      const bool short_row = record.fields < width;
      if (short_row && part.widths.empty()) part.widths.assign(part.points.size(), width);
      if (short_row || !part.widths.empty()) {
        part.widths.push_back(static_cast<std::uint32_t>(record.fields));
      }
      const PointField x =
          Coordinate(part, first, record.fields, columns_.lon, record.coordinate_lines[0], point.x);
      if (x != PointField::kPoint) return x;
      return Coordinate(part, first, record.fields, columns_.lat, record.coordinate_lines[1],
                        point.y);
    }
    for (; record.fields < width; ++record.fields) part.starts.push_back(part.text.size());
    const std::size_t i = first + columns_.geometry;
    const std::size_t last = i + 1 < part.starts.size() ? part.starts[i + 1] : part.text.size();
    std::string_view x, y;
    const PointField read = ReadWktPoint(
        std::string_view(part.text.data() + part.starts[i], last - part.starts[i]), x, y, point);
    if (read == PointField::kPoint) {
      const std::string numbers = std::string(x) + std::string(y);
      part.starts.push_back(part.text.size());
      part.text += numbers.substr(0, x.size());
      part.starts.push_back(part.text.size());
      part.text += numbers.substr(x.size());
      return read;
    }
    if (read == PointField::kEmpty && skip_invalid_) return read;
    part.failure = Error(read == PointField::kOutOfRange ? ErrorCode::kNotFinite
                                                         : ErrorCode::kBadField)
                       .AtLine(record.coordinate_lines[0] + 1)
                       .WithAmounts(read == PointField::kOutOfRange ? 0 : 1, 0)
                       .WithDetail(header_[columns_.geometry]);
    return read;
  }

  // Reads the coordinate in `column` of the row of `fields` fields that start at
  // part.starts[first], taking the blanks around it out of the text, and a decimal comma in a
  // table of semicolons for a point. On failure sets part.failure at `line_ends` (for a field
  // that the row lacks, its first line), but for an empty field when those rows are left out.
  PointField Coordinate(LayerPart& part, std::size_t first, std::size_t fields,
                        std::size_t column, std::uint64_t line_ends, double& value) const {
    const std::size_t i = first + column;
    const std::size_t begin = column < fields ? part.starts[i] : part.text.size();
    const std::size_t last = i + 1 < part.starts.size() ? part.starts[i + 1] : part.text.size();
    const std::string_view field(part.text.data() + begin, column < fields ? last - begin : 0);
    if (Trimmed(field).empty() && skip_invalid_) return PointField::kEmpty;
    if (delimiter_ == ';' && field.find('.') == std::string_view::npos) {
      if (const std::size_t comma = field.find(','); comma != std::string_view::npos) {
        part.text[begin + comma] = '.';
      }
    }
    std::string_view number = field;
    const StrictNumber read = ReadStrictNumber(number, value);
    if (read != StrictNumber::kNumber) {
      part.failure = Error(read == StrictNumber::kOutOfRange ? ErrorCode::kNotFinite
                                                             : ErrorCode::kBadField)
                         .AtLine(line_ends + 1)
                         .WithDetail(header_[column]);
      return PointField::kBad;
    }
    if (number.size() != field.size()) {  // blanks around the number: out of the text
      const std::size_t lead = static_cast<std::size_t>(number.data() - field.data());
      const std::size_t cut = field.size() - number.size();
      part.text.erase(begin + lead + number.size(), cut - lead);
      part.text.erase(begin, lead);
      for (std::size_t k = i + 1; k < part.starts.size(); ++k) part.starts[k] -= cut;
    }
    return PointField::kPoint;
  }

  const char* const end_;
  const char delimiter_;
  const FieldEnds field_ends_;
  const std::vector<std::string>& header_;
  const TableColumns columns_;
  const bool utf8_;
  const bool skip_invalid_;
  const std::string& codepage_;
};

// Where the first record at or after `from` starts, when the quotes before `from` are `inside`
// (odd) a quoted field or not: past the first line end outside quotes, taking each quote as
// opening or closing one.
const char* GuessRecordStart(const char* from, const char* end, bool inside) {
  if (!inside && (from[-1] == '\n' || (from[-1] == '\r' && (from == end || *from != '\n')))) {
    return from;
  }
  for (const char* p = from; p < end; ++p) {
    if (*p == '"') {
      inside = !inside;
    } else if (!inside && (*p == '\n' || *p == '\r')) {
      return SkipLineEnd(p, end);
    }
  }
  return end;
}

// The separator of a table whose header starts at `p`: the one of ",", ";", tab and "|" that
// stands most often in the header outside quotes, the first of them on a tie; "," when none.
char HeaderSeparator(const char* p, const char* end) {
  constexpr std::string_view kSeparators = ",;\t|";
  std::array<std::size_t, kSeparators.size()> counts{};
  bool quoted = false;
  for (; p < end && (quoted || (*p != '\n' && *p != '\r')); ++p) {
    if (*p == '"') quoted = !quoted;
    const std::size_t which = kSeparators.find(*p);
    if (!quoted && which != std::string_view::npos) ++counts[which];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  return *most == 0 ? ',' : kSeparators[static_cast<std::size_t>(most - counts.begin())];
}

}  // namespace

Result<Layer> ReadTableLayer(const FileText& file, char delimiter, const ColumnChoice& choice,
                             const RangePlan& plan, const Progress& progress) {
  const char* p = file.bytes.get();
  const char* const end = p + file.size;
  std::uint64_t line_ends = 0;
  while (p < end && (*p == '\n' || *p == '\r')) {
    p = SkipLineEnd(p, end);
    ++line_ends;
  }
  if (p == end) return LayerAssembly::Empty({}, kNone, kNone, std::nullopt);
  if (delimiter == 0) delimiter = HeaderSeparator(p, end);

  std::string header_text;
  std::vector<std::uint64_t> header_starts;
  Record record;
  const std::uint64_t header_line = line_ends + 1;
  const char* const body = ReadRecord(p, end, delimiter, FieldEnds(delimiter), header_text,
                                      header_starts, line_ends, kNone, kNone, record);
  if (body == nullptr) return Error(ErrorCode::kBadQuote).AtLine(record.open_quote_line + 1);
  if (header_starts.size() > kMaxLayerColumns) {
    return Error(ErrorCode::kTooManyColumns)
        .AtLine(header_line)
        .WithAmounts(header_starts.size(), kMaxLayerColumns);
  }
  std::vector<std::string> header;
  for (std::size_t i = 0; i < header_starts.size(); ++i) {
    const std::size_t last =
        i + 1 < header_starts.size() ? header_starts[i + 1] : header_text.size();
    const std::string_view name(header_text.data() + header_starts[i], last - header_starts[i]);
    if (file.utf8_from_utf16) {
      header.emplace_back(name);
    } else {
      AppendShownField(header.emplace_back(), name, FileCodepage());
    }
  }
  Result<TableColumns> chosen = ChooseColumns(header, choice);
  if (!chosen.ok()) return chosen.error();
  const TableColumns columns = *chosen;

  // Whether each piece starts inside a quoted field, as the parity of the quotes before it
  // tells for a table whose quotes all open and close fields.
  const std::vector<const char*> bounds = PieceBounds(body, end, plan);
  std::vector<std::uint64_t> quotes(bounds.size() - 1);
  ParallelFor(std::max(plan.threads, 1u), quotes.size(), 1, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      quotes[i] = CountQuotes(bounds[i], bounds[i + 1]);
    }
  });
  std::vector<bool> inside(quotes.size(), false);
  for (std::size_t i = 1; i < quotes.size(); ++i) {
    inside[i] = inside[i - 1] != (quotes[i - 1] % 2 == 1);
  }

  const RowReader reader(end, delimiter, header, columns, file.utf8_from_utf16,
                         choice.skip_invalid);
  std::vector<LayerPart> parts = ReadRanges(
      body, end, plan, progress,
      [&](std::size_t i, const char* from) { return GuessRecordStart(from, end, inside[i]); },
      [&](const char* start, const char* bound, const auto& stop) {
        return reader.Read(start, bound, stop);
      });
  if (!parts.empty() && parts.back().failure) {
    Error failure = parts.back().failure;
    if (failure.Is(ErrorCode::kCancelled)) return failure;
    std::uint64_t base = line_ends;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) base += parts[i].line_ends;
    failure.AtLine(failure.line() + base);
    return failure;
  }
  if (columns.geometry != kNone) {
    header.emplace_back("lon");
    header.emplace_back("lat");
  }
  std::vector<FieldKind> kinds(header.size(), FieldKind::kText);
  kinds[columns.lon] = FieldKind::kNumber;
  kinds[columns.lat] = FieldKind::kNumber;
  return LayerAssembly::Join(std::move(header), columns.lon, columns.lat, columns.name,
                             std::move(kinds), parts, line_ends + 1, plan.threads);
}

}  // namespace pointtool
