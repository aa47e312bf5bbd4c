#include "formats/layer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "formats/file_text.h"
#include "formats/layer_parts.h"
#include "formats/readers.h"
#include "platform/parallel_for.h"
#include "pointfile/point_list_reader.h"

namespace pointtool {
namespace {

// Sets where each row of `part` (of `width` columns), the rows from `row` on, starts among the
// fields kept (from `field`), and their columns.
void PlaceRows(const LayerPart& part, std::size_t width, std::size_t row, std::size_t field,
               std::vector<std::uint64_t>& row_entries, std::vector<std::uint32_t>& columns) {
  for (std::size_t r = 0; r < part.points.size(); ++r) {
    row_entries[row + r] = field;
    const std::size_t fields = part.widths.empty() ? width : part.widths[r];
    for (std::size_t c = 0; c < fields; ++c) columns[field + c] = static_cast<std::uint32_t>(c);
    field += fields;
  }
}

}  // namespace

Layer LayerAssembly::Join(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                          std::optional<std::size_t> name, std::vector<FieldKind> column_kinds,
                          std::vector<LayerPart>& parts, std::uint64_t first_line,
                          unsigned threads) {
  Layer layer;
  layer.columns_ = std::move(columns);
  layer.lon_column_ = lon;
  layer.lat_column_ = lat;
  layer.name_column_ = name;
  layer.column_kinds_ = std::move(column_kinds);

  // Where each part goes in the whole: its first row, field, byte and line.
  struct Place {
    std::size_t row = 0, field = 0, byte = 0;
    std::uint64_t line = 0;
  };
  std::vector<Place> places(parts.size() + 1);
  places[0].line = first_line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const LayerPart& part = parts[i];
    if (layer.first_no_number_line_ == 0 && part.first_no_number != 0) {
      layer.first_no_number_line_ = places[i].line + part.first_no_number - 1;
    }
    layer.no_number_lines_ += part.no_number_lines;
    if (layer.first_skipped_ == 0 && part.first_skipped != 0) {
      layer.first_skipped_ = places[i].line + part.first_skipped - 1;
    }
    layer.skipped_ += part.skipped;
    places[i + 1] = {places[i].row + part.points.size(), places[i].field + part.starts.size(),
                     places[i].byte + part.text.size(), places[i].line + part.line_ends};
  }
  const Place& total = places.back();
  // Every row on the line after the one before, from the first: no lines to keep.
  bool plain_lines = true;
  for (std::size_t i = 0; i < parts.size() && plain_lines; ++i) {
    const LayerPart& part = parts[i];
    plain_lines = (part.lines.empty() || part.lines.back() + 1 == part.lines.size()) &&
                  (i + 1 == parts.size() || part.line_ends == part.lines.size());
  }
  // Short rows anywhere: only the fields that the rows have, and where each row's start.
  const bool sparse = std::any_of(parts.begin(), parts.end(),
                                  [](const LayerPart& part) { return !part.widths.empty(); });
  layer.first_line_ = first_line;
  layer.points_.resize(total.row);
  if (!plain_lines) layer.lines_.resize(total.row);
  if (sparse) {
    layer.row_entries_.resize(total.row + 1);
    layer.row_entries_[total.row] = total.field;
    layer.entry_columns_.resize(total.field);
  }
  layer.starts_.resize(total.field + 1);
  layer.starts_[total.field] = total.byte;
  layer.text_.resize(total.byte);
  // The copies are the first writes to the new memory, so its pages are made on every thread.
  ParallelFor(std::max(threads, 1u), parts.size(), 1, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      LayerPart& part = parts[i];
      const Place& at = places[i];
      std::copy(part.points.begin(), part.points.end(),
                layer.points_.begin() + static_cast<long>(at.row));
      if (!plain_lines) {
        for (std::size_t r = 0; r < part.lines.size(); ++r) {
          layer.lines_[at.row + r] = at.line + part.lines[r];
        }
      }
      for (std::size_t f = 0; f < part.starts.size(); ++f) {
        layer.starts_[at.field + f] = at.byte + part.starts[f];
      }
      if (sparse) {
        PlaceRows(part, layer.columns_.size(), at.row, at.field, layer.row_entries_,
                  layer.entry_columns_);
      }
      std::copy(part.text.begin(), part.text.end(), layer.text_.data() + at.byte);
      part = LayerPart();  // its memory back as soon as it is copied
    }
  });
  return layer;
}

Layer LayerAssembly::Make(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                          std::optional<std::size_t> name, UnsetVector<char> text,
                          UnsetVector<std::uint64_t> starts, std::vector<FieldKind> kinds,
                          std::vector<std::uint64_t> row_entries,
                          std::vector<std::uint32_t> entry_columns, std::vector<Point> points,
                          std::vector<std::uint64_t> lines, std::uint64_t first_line) {
  Layer layer;
  layer.columns_ = std::move(columns);
  layer.lon_column_ = lon;
  layer.lat_column_ = lat;
  layer.name_column_ = name;
  layer.text_ = std::move(text);
  layer.starts_ = std::move(starts);
  layer.kinds_ = std::move(kinds);
  layer.row_entries_ = std::move(row_entries);
  layer.entry_columns_ = std::move(entry_columns);
  layer.missing_kind_ = FieldKind::kNull;
  layer.points_ = std::move(points);
  layer.lines_ = std::move(lines);
  layer.first_line_ = first_line;
  return layer;
}

Layer LayerAssembly::Empty(std::vector<std::string> columns, std::size_t lon, std::size_t lat,
                           std::optional<std::size_t> name) {
  Layer layer;
  // The count is taken before the next line moves the names away.
  layer.column_kinds_.assign(columns.size(), FieldKind::kText);
  layer.columns_ = std::move(columns);
  layer.lon_column_ = lon;
  layer.lat_column_ = lat;
  layer.name_column_ = name;
  return layer;
}

namespace {

// Whether the first line of `text` that is not empty holds a tab and no comma: a table of tabs
// (as spreadsheets save ".txt"), which the point list's commas would read as records at 0,0.
bool TabsWithoutCommas(std::string_view text) {
  const std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view line = text.substr(start, text.find_first_of("\r\n", start) - start);
  return line.find('\t') != std::string_view::npos && line.find(',') == std::string_view::npos;
}

Result<Layer> ReadText(const FileText& text, const std::string& shown, InputFormat format,
                       const ColumnChoice& columns, const Progress& progress,
                       const RangePlan& plan) {
  if (LooksBinary(text.view())) return Error(ErrorCode::kBinaryFile).WithPath(shown);
  Result<Layer> layer = [&]() -> Result<Layer> {
    switch (format) {
      case InputFormat::kLines:
        if (TabsWithoutCommas(text.view())) {
          return ReadTableLayer(text, '\t', columns, plan, progress);
        }
        return ReadLinesLayer(text, plan, progress);
      case InputFormat::kCsv:  // 0: the separator that the header shows
        return ReadTableLayer(text, columns.separator, columns, plan, progress);
      case InputFormat::kTsv:
        return ReadTableLayer(text, columns.separator != 0 ? columns.separator : '\t', columns,
                              plan, progress);
      case InputFormat::kGeoJson:
        return ReadGeoJsonLayer(text, columns, progress);
    }
    return Error(ErrorCode::kNone);
  }();
  if (!layer.ok()) return layer.error().WithPath(shown);
  return layer;
}

}  // namespace

Result<Layer> ReadLayer(const std::string& path, const std::string& shown, InputFormat format,
                        const ColumnChoice& columns, const Progress& progress, Env& env,
                        const LayerOptions& options) {
  const RangePlan plan{options.threads > 0 ? options.threads : CoresAvailable(env),
                       std::max<std::uint64_t>(options.range_bytes, 1)};
  // A point list's line too long ends the reading there, as its plain readers stop.
  const std::uint64_t line_limit = format == InputFormat::kLines ? kMaxPointLineBytes : 0;
  try {
    FileText text;
    if (Error error = ReadFileText(path, plan.threads, line_limit, progress, env, text)) {
      return std::move(error).WithPath(shown);
    }
    return ReadText(text, shown, format, columns, progress, plan);
  } catch (const std::bad_alloc&) {  // the file's text or its layer: told as the file's failure
    return Error(ErrorCode::kCannotRead, std::make_error_code(std::errc::not_enough_memory))
        .WithPath(shown);
  }
}

bool PointListNeedsLayer(const std::string& path, Env& env) {
  int fd = -1;
  if (env.Open(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, fd)) return false;
  struct stat info {};
  std::string head(kBinaryCheckBytes, '\0');
  std::size_t got = 0;
  const bool read = !env.Stat(fd, info) && S_ISREG(info.st_mode) &&
                    !env.Read(fd, head.data(), head.size(), 0, got);
  (void)env.Close(fd);  // only read: nothing of it is lost
  if (!read) return false;
  head.resize(got);
  // A UTF-16 text, whose NULs are its own, is read alike by both.
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return false;
  return LooksBinary(head) || TabsWithoutCommas(head);
}

Result<Layer> ParseLayer(std::string_view text, const std::string& shown, InputFormat format,
                         const ColumnChoice& columns, const Progress& progress,
                         const LayerOptions& options) {
  // hardware_concurrency may return 0 when it cannot tell, so at least one thread is taken.
  const RangePlan plan{
      options.threads > 0 ? options.threads : std::max(std::thread::hardware_concurrency(), 1u),
      std::max<std::uint64_t>(options.range_bytes, 1)};
  return ReadText(CopyText(text), shown, format, columns, progress, plan);
}

}  // namespace pointtool
