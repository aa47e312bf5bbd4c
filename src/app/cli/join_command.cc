#include "app/cli/join_command.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli/command_output.h"
#include "app/cli/input_file.h"
#include "app/cli/numberless_text.h"
#include "app/cli/result_file.h"
#include "app/cli/shown_text.h"
#include "app/console/progress_line.h"
#include "formats/layer_warning.h"
#include "messages/messages.h"
#include "nearest/result_text.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_join/nearest_join.h"
#include "platform/env.h"
#include "platform/stop_signals.h"
#include "randpoints/points_warning.h"

namespace pointtool {
namespace {

// An input named on the command line, with the format it is read in.
struct Input {
  // Owns the descriptor that path() names when standard input was copied, so an Input has to
  // outlive the reading of its path.
  InputFile file;
  InputFormat format = InputFormat::kLines;
};

// Opens `arg` ("-" for standard input), or temp.txt of the program's folder when `arg` is
// empty; the format is the one asked for, else the one its name suggests.
Step<Input> OpenInput(std::string_view arg, const NearestOptions& options, CommandLineIo& io) {
  std::string path(arg);
  if (arg.empty()) {
    const std::string dir = io.program_dir();
    if (dir.empty()) return Ended{Failed(io, "")};
    path = dir + "/temp.txt";
  }
  Input input;
  if (Error error = input.file.Open(path, io, DefaultEnv())) {
    return Ended{Failed(io, InputWarning(error))};
  }
  input.format = options.input_format.value_or(InputFormatForPath(path));
  return input;
}

// Reads `input` whole.
Step<Layer> ReadInput(const Input& input, const NearestOptions& options, CommandLineIo& io) {
  ProgressLine progress(io.progress_fd, Fill(Tr("正在读取 %1"), {input.file.shown()}),
                        ProgressLine::Units::Bytes);
  Result<Layer> read = Error(ErrorCode::kCancelled);
  try {
    read = ReadLayer(input.file.path(), input.file.shown(), input.format, options.columns,
                     progress, DefaultEnv());
  } catch (const std::exception& e) {  // no thread to be had
    progress.Finish();
    return Ended{Failed(io, Fill(Tr("无法读取文件“%1”：%2"), {input.file.shown(), e.what()}))};
  }
  progress.Finish();
  if (!read.ok()) {
    if (read.error().Is(ErrorCode::kCancelled)) return Ended{Finish(kFailed)};
    return Ended{Failed(io, LayerWarning(read.error()))};
  }
  if (options.strict && read->no_number_lines() > 0) {
    return Ended{Failed(io, NumberlessFailure(NumberlessOf(*read), input.file.shown()))};
  }
  return std::move(read).value();
}

// Moves the value of `step` into `value`; false, with `status` the exit status, when it ended
// the command.
template <typename T>
bool Took(Step<T>&& step, T& value, int& status) {
  if (const Ended* ended = std::get_if<Ended>(&step)) {
    status = ended->status;
    return false;
  }
  value = std::get<T>(std::move(step));
  return true;
}

// Tells on standard error how many rows or features without a point --skip-invalid left out
// of `input`, and where the first was.
void TellSkipped(CommandLineIo& io, const Layer& layer, const Input& input) {
  if (layer.skipped() == 0) return;
  const std::string first = input.format == InputFormat::kGeoJson
                                ? "features[" + std::to_string(layer.first_skipped()) + "]"
                                : Fill(Tr("第%1行"), {std::to_string(layer.first_skipped())});
  io.err << ShownMessage("pointtool: " +
                         Fill(Tr("警告：跳过了文件“%1”中%2个没有点的记录，第一个在%3。"),
                              {input.file.shown(), std::to_string(layer.skipped()), first}))
         << "\n";
}

// The line of the first record of `layer` whose latitude lies outside [-90, 90], which the
// ellipsoid has no place for; 0 when there is none.
std::uint64_t LineBeyondThePoles(const Layer& layer) {
  const std::vector<Point>& points = layer.points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::abs(points[i].y) > 90) return layer.line(i);
  }
  return 0;
}

// The layer of the one point P: columns lon and lat, read from its exact digits.
Layer LayerOfPoint(Point p) {
  // Room enough: the header takes 8 characters and each %.17g at most 24, as in
  // "-1.2345678901234567e-308", so 8 + 24 + 1 + 24 + 1 and the final zero make 59.
  char text[96];
  std::snprintf(text, sizeof text, "lon,lat\n%.17g,%.17g\n", p.x, p.y);
  // The result is taken without a test, so P must be finite: an infinity would be printed as
  // "inf". NearestJoinCommand turns such a P away before it calls this.
  return ParseLayer(text, "P", InputFormat::kCsv, {}, NoProgress()).value();
}

// Why the join failed, named for the user.
std::string JoinWarning(const Error& error, bool batch, const std::string& queries_shown,
                        const std::string& records_shown) {
  const std::string line = std::to_string(error.line());
  // No record at a finite distance from a query: the single query's words, after the query's
  // line as the batch tells it.
  const bool unreached = error.count() > 0 && (error.Is(ErrorCode::kNotFinite) ||
                                               error.Is(ErrorCode::kTooFar));
  if (unreached && !batch) return NearestWarning(error, records_shown);
  if (unreached) {
    return Fill(Tr("文件“%1”第%2行的点：%3"), {queries_shown, std::to_string(error.count()),
                                               NearestWarning(error, records_shown)});
  }
  switch (error.code()) {
    case ErrorCode::kNoRecord:
      return NearestWarning(error, records_shown);
    case ErrorCode::kSystem:  // no memory left: the batch's words
      return NearestBatchWarning(error);
    case ErrorCode::kNotFinite:
      return Fill(Tr("文件“%1”第%2行的坐标超出了数值范围，无法计算距离。"), {queries_shown, line});
    case ErrorCode::kOutOfRange:
      return Fill(Tr("文件“%1”第%2行的纬度不在-90到90之间，无法在椭球面上计算距离。"),
                  {queries_shown, line});
    default:
      break;
  }
  return NearestWarning(error, records_shown);
}

// Why a run of no query point answered none, on standard error; its output is only a header
// or an empty collection, which reads as a run over nothing.
void TellNoQuery(CommandLineIo& io, const Layer& queries, const std::string& shown) {
  if (queries.size() > 0) return;
  io.err << ShownMessage("pointtool: " +
                         Fill(Tr("警告：文件“%1”中没有查询点，没有回答任何查询。"), {shown}))
         << "\n";
}

// Answers the queries and writes the results as they come: to standard output, or with -o into
// its file, which takes the file's name only once all of them are on the disk, as "points -o"
// writes one. Returns the exit status.
int WriteJoin(const Layer& queries, const Layer& records, const NearestOptions& options,
              bool batch, const std::string& queries_shown, const std::string& records_shown,
              CommandLineIo& io) {
  JoinOptions join;
  join.neighbours = options.neighbours;
  join.format = options.format;
  join.query_name_first = batch;
  join.wkt = options.wkt;
  ProgressLine progress(io.progress_fd, Fill(Tr("正在查询 %1"), {queries_shown}),
                        ProgressLine::Units::Records);
  const bool to_file = !options.output.empty();
  ResultFile file(DefaultEnv(), progress);
  // The file's own failure, worded as "points -o" words it.
  Error file_error = to_file ? file.Open(options.output) : Error();
  Error error;
  if (!file_error) {
    try {
      error = JoinNearest(
          queries, records, join,
          [&](std::string_view rows) -> Error {
            progress.Finish();
            if (to_file) return file_error = file.Write(rows);
            io.out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
            if (io.out) return {};
            const Error reason = io.out_error ? io.out_error() : Error{};
            return reason ? reason.As(ErrorCode::kCannotWrite) : Error(ErrorCode::kCannotWrite);
          },
          progress);
    } catch (const std::exception& e) {  // out of memory, or no thread to be had
      progress.Finish();
      return Failed(io, NearestWarning(e));
    }
    if (to_file && !error && !file_error) file_error = file.Commit();
  }
  progress.Finish();
  if (error.Is(ErrorCode::kCancelled) || file_error.Is(ErrorCode::kCancelled) ||
      StopSignal() != 0) {
    return Finish(kFailed);
  }
  if (file_error) return Failed(io, PointsWarning(file_error, options.output, {}));
  if (error.Is(ErrorCode::kCannotWrite)) return OutputFailed(io);
  if (error) return Failed(io, JoinWarning(error, batch, queries_shown, records_shown));
  return to_file ? Finish(0) : Written(io);
}

}  // namespace

bool NeedsJoin(const NearestOptions& options, bool batch) {
  if (!options.WindowAnswer()) return true;
  if (options.input_format && *options.input_format != InputFormat::kLines) return true;
  for (std::size_t i = batch ? 0 : 1; i < options.operands.size(); ++i) {
    const std::string_view operand = options.operands[i];
    if (!options.input_format && InputFormatForPath(operand) != InputFormat::kLines) return true;
    // A binary file or a table of tabs, which only the layer's reader reads right.
    if (operand != "-" && PointListNeedsLayer(std::string(operand), DefaultEnv())) return true;
  }
  return false;
}

int NearestJoinCommand(const NearestOptions& options, bool batch, CommandLineIo& io) {
  const std::string_view command = batch ? "nearest --batch" : "nearest";
  const std::vector<std::string_view>& args = options.operands;
  if (args.empty()) {
    return Usage(io, command,
                 batch ? Tr("the file of query points is missing") : Tr("the point P is missing"));
  }
  if (args.size() > 2) return Usage(io, command, Tr("too many arguments"));
  if (batch && args.size() == 2 && args[0] == "-" && args[1] == "-") {
    return Usage(io, command, Tr("only one of the files can be standard input"));
  }
  const bool geodesic = options.neighbours.metric == Metric::kGeodesic;
  std::optional<Point> p;
  if (!batch) {
    const Result<Point> point = PointArgument("P", args[0]);
    if (!point.ok()) return Usage(io, command, point.error().detail());
    if (geodesic && !(std::abs(point->y) <= 90)) {
      return Usage(io, command,
                   Fill(Tr("P's latitude must lie from -90 to 90 with --metric geodesic: %1"),
                        {Quoted(args[0])}));
    }
    p = *point;
  }
  int status = 0;
  Input queries, records;
  if (batch && !Took(OpenInput(args[0], options, io), queries, status)) return status;
  const std::string_view records_arg = args.size() == 2 ? args[1] : std::string_view();
  if (!Took(OpenInput(records_arg, options, io), records, status)) return status;

  std::optional<Layer> query_layer, record_layer;
  if (batch) {
    if (!Took(ReadInput(queries, options, io), query_layer.emplace(), status)) return status;
  } else {
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) {
      return Failed(io, NearestWarning(Error(ErrorCode::kNotFinite).WithDetail(std::string(args[0])),
                                       records.file.shown()));
    }
    query_layer.emplace(LayerOfPoint(*p));
  }
  if (!Took(ReadInput(records, options, io), record_layer.emplace(), status)) return status;
  if (geodesic) {
    if (const std::uint64_t line = LineBeyondThePoles(*record_layer); line != 0) {
      return Failed(io, Fill(Tr("文件“%1”第%2行的纬度不在-90到90之间，无法在椭球面上计算距离。"),
                             {records.file.shown(), std::to_string(line)}));
    }
  }

  const std::string queries_shown = batch ? queries.file.shown() : std::string("P");
  status = WriteJoin(*query_layer, *record_layer, options, batch, queries_shown,
                     records.file.shown(), io);
  if (status != 0) return status;
  if (batch) TellNumberless(io, NumberlessOf(*query_layer), queries.file.shown());
  TellNumberless(io, NumberlessOf(*record_layer), records.file.shown());
  if (batch) TellSkipped(io, *query_layer, queries);
  TellSkipped(io, *record_layer, records);
  TellNoQuery(io, *query_layer, queries_shown);
  return status;
}

}  // namespace pointtool
