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
#include "app/console/progress_line.h"
#include "formats/layer_warning.h"
#include "messages/messages.h"
#include "nearest/result_text.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_join/nearest_join.h"
#include "platform/env.h"
#include "platform/stop_signals.h"

namespace pointtool {
namespace {

// An input named on the command line, with the format it is read in.
struct Input {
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

// The layer of the one point P: columns lon and lat, read from its exact digits.
Layer LayerOfPoint(Point p) {
  char text[96];
  std::snprintf(text, sizeof text, "lon,lat\n%.17g,%.17g\n", p.x, p.y);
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

}  // namespace

bool NeedsJoin(const NearestOptions& options, bool batch) {
  if (!options.WindowAnswer()) return true;
  if (options.input_format) return *options.input_format != InputFormat::kLines;
  for (std::size_t i = batch ? 0 : 1; i < options.operands.size(); ++i) {
    if (InputFormatForPath(options.operands[i]) != InputFormat::kLines) return true;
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

  JoinOptions join;
  join.neighbours = options.neighbours;
  join.format = options.format;
  join.query_name_first = batch;
  const std::string queries_shown = batch ? queries.file.shown() : std::string("P");
  ProgressLine progress(io.progress_fd, Fill(Tr("正在查询 %1"), {queries_shown}),
                        ProgressLine::Units::Records);
  Error error;
  try {
    error = JoinNearest(
        *query_layer, *record_layer, join,
        [&io, &progress](std::string_view rows) -> Error {
          progress.Finish();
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
  progress.Finish();
  if (error.Is(ErrorCode::kCancelled) || StopSignal() != 0) return Finish(kFailed);
  if (error.Is(ErrorCode::kCannotWrite)) return OutputFailed(io);
  if (error) return Failed(io, JoinWarning(error, batch, queries_shown, records.file.shown()));
  status = Written(io);
  if (status != 0) return status;
  if (batch) TellNumberless(io, NumberlessOf(*query_layer), queries.file.shown());
  TellNumberless(io, NumberlessOf(*record_layer), records.file.shown());
  return status;
}

}  // namespace pointtool
