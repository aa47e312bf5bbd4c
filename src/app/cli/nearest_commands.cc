/*
 * Answers nearest-record queries over a point list, either for one point P or for a file of query
 * points. Both commands scan their options first and hand over to NearestJoinCommand when
 * NeedsJoin says so; what remains is the plain search over point list lines. Inputs are then
 * opened through InputFile, searched under a progress line, and the outcome is turned into an exit
 * status. Results go out before the warnings about lines without a number, and with --strict such
 * lines make the command fail instead.
 */
#include "app/cli/commands.h"

#include <exception>
#include <ostream>
#include <string>

#include "app/cli/arguments.h"
#include "app/cli/command_output.h"
#include "app/cli/input_file.h"
#include "app/cli/join_command.h"
#include "app/cli/nearest_options.h"
#include "app/cli/numberless_text.h"
#include "app/cli/shown_text.h"
#include "app/console/progress_line.h"
#include "messages/messages.h"
#include "nearest/find_nearest.h"
#include "nearest/result_text.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/stop_signals.h"
#include "pointfile/numberless_lines.h"

namespace pointtool {
namespace {

// The query for P, typed as `typed`, over the file at `path`, named `shown`, with the progress
// line `what`. Sets `text` to the result line and returns true, or sets it to the warning
// (empty when cancelled) and returns false. The progress line is cleared by then. Sets
// `numberless` to the file's lines without a number.
bool Answer(Point p, const std::string& typed, const std::string& path, const std::string& shown,
            const std::string& what, CommandLineIo& io, std::string& text,
            NumberlessLines& numberless) {
  // Local to this function, so the line is gone before the caller writes the result or a warning
  // to what may be the same terminal.
  const ProgressLine progress(io.progress_fd, what, ProgressLine::Units::Bytes);
  try {
    const Result<Nearest> nearest = FindNearest(p, path, {}, progress, DefaultEnv());
    if (nearest.ok()) {
      text = NearestResultText(*nearest);
      numberless = nearest->numberless;
      return true;
    }
    // The error takes P as the user typed it, so that the warning can quote the argument and not a
    // reformatted number.
    Error error = nearest.error();
    text = error.Is(ErrorCode::kCancelled) ? "" : NearestWarning(error.WithDetail(typed), shown);
  } catch (const std::exception& e) {  // out of memory, or no thread to be had
    text = NearestWarning(e);
  }
  return false;
}

}  // namespace

int NearestCommand(const Args& arguments, CommandLineIo& io) {
  const Result<NearestOptions> options = ScanNearestOptions(arguments);
  if (!options.ok()) return Usage(io, "nearest", options.error().detail());
  // This comes before the operand checks below because NearestJoinCommand makes its own. With
  // false, operand 0 is P and is not tested as a file name.
  if (NeedsJoin(*options, false)) return NearestJoinCommand(*options, false, io);
  const Args& args = options->operands;
  const bool strict = options->strict;
  if (args.empty()) return Usage(io, "nearest", Tr("the point P is missing"));
  if (args.size() > 2) return Usage(io, "nearest", Tr("too many arguments"));
  const Result<Point> p = PointArgument("P", args[0]);
  if (!p.ok()) return Usage(io, "nearest", p.error().detail());
  // Must outlive the call of Answer: for "-" the path is /proc/self/fd/N, which leads to the copy
  // only while this object holds descriptor N open.
  InputFile file;
  std::string path, shown, what;
  if (args.size() == 2) {
    if (Error error = file.Open(std::string(args[1]), io, DefaultEnv())) {
      return Failed(io, InputWarning(error));
    }
    path = file.path();
    shown = file.shown();
    what = Fill(Tr("正在读取 %1"), {file.shown()});
  } else {
    // The program's folder only when temp.txt is read from it.
    const std::string dir = io.program_dir();
    if (dir.empty()) return Failed(io, "");
    path = shown = dir + "/temp.txt";
    what = Fill(Tr("正在读取 %1"), {"temp.txt"});
  }
  std::string text;
  NumberlessLines numberless;
  const bool found = Answer(*p, std::string(args[0]), path, shown, what, io, text, numberless);
  // Tested before `found`, so a stop signal that arrives after a successful search still ends the
  // command without printing the answer.
  if (StopSignal() != 0) return Finish(kFailed);
  if (!found) return Failed(io, text);
  // Stands ahead of the output: with --strict and two numberless lines, standard output stays
  // empty and the command fails.
  if (strict && numberless.count > 0) return Failed(io, NumberlessFailure(numberless, shown));
  io.out << text << "\n";
  const int status = Written(io);
  if (status == 0) TellNumberless(io, numberless, shown);
  return status;
}

int NearestBatchCommand(const Args& arguments, CommandLineIo& io) {
  const Result<NearestOptions> options = ScanNearestOptions(arguments);
  if (!options.ok()) return Usage(io, "nearest --batch", options.error().detail());
  if (NeedsJoin(*options, true)) return NearestJoinCommand(*options, true, io);
  const Args& args = options->operands;
  const bool strict = options->strict;
  if (args.empty()) {
    return Usage(io, "nearest --batch", Tr("the file of query points is missing"));
  }
  if (args.size() > 2) return Usage(io, "nearest --batch", Tr("too many arguments"));
  // Opening the first "-" reads standard input to its end, which would leave nothing for the
  // second. A lone "-" passes, as the records then come from temp.txt.
  if (args.size() == 2 && args[0] == "-" && args[1] == "-") {
    return Usage(io, "nearest --batch", Tr("only one of the files can be standard input"));
  }
  Env& env = DefaultEnv();
  InputFile queries, records;
  if (Error error = queries.Open(std::string(args[0]), io, env)) {
    return Failed(io, InputWarning(error));
  }
  if (args.size() == 2) {
    if (Error error = records.Open(std::string(args[1]), io, env)) {
      return Failed(io, InputWarning(error));
    }
  } else {
    const std::string dir = io.program_dir();
    if (dir.empty()) return Failed(io, "");
    (void)records.Open(dir + "/temp.txt", io, env);  // a path: nothing to copy, nothing to fail
  }
  ProgressLine progress(io.progress_fd, Fill(Tr("正在查询 %1"), {queries.shown()}),
                        ProgressLine::Units::Records);
  NumberlessLines queries_numberless, records_numberless;
  bool refused = false;  // by --strict, for such lines
  BatchOptions batch;
  // Keeps both counts for the warnings or failures after the run. kCancelled is also the code of a
  // stopped run, so `refused` records that --strict was the cause: 0 lines in the queries and 3 in
  // the records set it.
  batch.loaded = [&](const NumberlessLines& in_queries, const NumberlessLines& in_records) {
    queries_numberless = in_queries;
    records_numberless = in_records;
    refused = strict && (in_queries.count > 0 || in_records.count > 0);
    return refused ? Error(ErrorCode::kCancelled) : Error();
  };
  bool answered = false;
  const Error error = NearestBatch(
      queries.path(), queries.shown(), records.path(), records.shown(),
      [&io, &progress, &answered](std::string_view lines) -> Error {
        progress.Finish();  // the results are written once every query is answered
        // Stays true once a block with text has come, whatever empty blocks follow.
        answered = answered || !lines.empty();
        io.out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        if (io.out) return {};
        // OutputFailed asks the stream for its reason again when it words the failure.
        const Error reason = io.out_error ? io.out_error() : Error{};
        // The reason is recoded as kCannotWrite so that the end of the command can tell a failed
        // output from a failure of the inputs.
        return reason ? reason.As(ErrorCode::kCannotWrite) : Error(ErrorCode::kCannotWrite);
      },
      progress, env, batch);
  // Needed here too, for a run that ended before any results reached the callback.
  progress.Finish();
  if (!error) {
    const int status = Written(io);
    if (status != 0) return status;
    TellNumberless(io, queries_numberless, queries.shown());
    TellNumberless(io, records_numberless, records.shown());
    if (!answered) {  // every query line gets an answer: there was none
      io.err << ShownMessage("pointtool: " +
                             Fill(Tr("警告：文件“%1”中没有查询点，没有回答任何查询。"),
                                  {queries.shown()}))
             << "\n";
    }
    return status;
  }
  // A stop signal outranks the refusal: if both happened, the command ends below as cancelled,
  // without the --strict messages.
  if (refused && StopSignal() == 0) {
    if (queries_numberless.count > 0) {
      // The status is dropped on purpose, so that when both files have such lines both are
      // reported before the single exit below.
      Failed(io, NumberlessFailure(queries_numberless, queries.shown()));
    }
    if (records_numberless.count > 0) {
      Failed(io, NumberlessFailure(records_numberless, records.shown()));
    }
    return Finish(kFailed);
  }
  if (error.Is(ErrorCode::kCancelled)) return Finish(kFailed);
  if (error.Is(ErrorCode::kCannotWrite)) return OutputFailed(io);
  return Failed(io, NearestBatchWarning(error));
}

}  // namespace pointtool
