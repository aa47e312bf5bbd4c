#include "app/cli/commands.h"

#include <ostream>
#include <string>

#include "app/cli/cli_form.h"
#include "app/cli/command_output.h"
#include "app/cli/input_file.h"
#include "app/console/progress_line.h"
#include "nearest/query.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/stop_signals.h"

namespace pointtool {

int NearestCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  if (args.empty()) return Usage(io, "nearest: the point P is missing");
  if (args.size() > 2) return Usage(io, "nearest: too many arguments");
  // The program's folder only when temp.txt is read from it.
  CliForm form(args.size() == 1 ? ChooseProgramDir(io) : std::string());
  if (args.size() == 1 && form.ProgramDir().empty()) return Failed(io, "");
  form.SetText(TextBox::Text1, args[0]);
  InputFile file;
  if (args.size() == 2) {
    if (auto warning = file.Open(std::string(args[1]), io)) return Failed(io, *warning);
    ProgressLine progress(io.progress_fd, "正在读取 " + file.shown(), ProgressLine::Units::Bytes);
    QueryNearestIn(form, file.path(), file.shown(), {}, progress);
  } else {
    ProgressLine progress(io.progress_fd, "正在读取 temp.txt", ProgressLine::Units::Bytes);
    QueryNearest(form, progress);
  }
  if (StopSignal() != 0) return Finish(kFailed);
  const std::string warning = form.FirstWarning();
  if (!warning.empty()) return Failed(io, warning);
  io.out << form.Text(TextBox::Text2) << "\n";
  return Written(io);
}

int NearestBatchCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  if (args.empty()) return Usage(io, "nearest --batch: the file of query points is missing");
  if (args.size() > 2) return Usage(io, "nearest --batch: too many arguments");
  if (args.size() == 2 && args[0] == "-" && args[1] == "-") {
    return Usage(io, "nearest --batch: only one of the files can be standard input");
  }
  Env& env = DefaultEnv();
  InputFile queries, records;
  if (auto warning = queries.Open(std::string(args[0]), io, env)) return Failed(io, *warning);
  if (args.size() == 2) {
    if (auto warning = records.Open(std::string(args[1]), io, env)) return Failed(io, *warning);
  } else {
    const std::string dir = ChooseProgramDir(io);
    if (dir.empty()) return Failed(io, "");
    records.Open(dir + "/temp.txt", io, env);
  }
  ProgressLine progress(io.progress_fd, "正在查询 " + queries.shown(),
                        ProgressLine::Units::Records);
  const Error error = NearestBatch(
      queries.path(), queries.shown(), records.path(), records.shown(),
      [&io, &progress](std::string_view lines) -> Error {
        progress.Finish();  // the results are written once every query is answered
        io.out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        if (io.out) return {};
        // OutputFailed asks the stream for its reason again when it words the failure.
        const Error reason = io.out_error ? io.out_error() : Error{};
        return reason ? reason.As(ErrorCode::kCannotWrite) : Error(ErrorCode::kCannotWrite);
      },
      progress, env);
  progress.Finish();
  if (!error) return Written(io);
  if (error.Is(ErrorCode::kCancelled)) return Finish(kFailed);
  if (error.Is(ErrorCode::kCannotWrite)) return OutputFailed(io);
  return Failed(io, NearestBatchWarning(error));
}

}  // namespace pointtool
