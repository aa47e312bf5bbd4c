#include "app/cli/commands.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/command_output.h"
#include "app/console/progress_line.h"
#include "messages/messages.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"
#include "randpoints/points_warning.h"
#include "randpoints/point_defaults.h"
#include "randpoints/points_writer.h"
#include "randpoints/random_points.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

// N and the bounds are read at once, strictly, as every argument; the writer takes them only once
// the file is open, as the window reads Text7 and Text3 to Text6, so that the failures come in
// the window's order. The texts stay for the warnings, which quote them. Without -n and --box,
// the writer's defaults, read as the window reads them in its boxes.
int PointsCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  std::string n(kDefaultPointCount);
  BoundTexts bounds = {std::string(DefaultPointBound(0)), std::string(DefaultPointBound(1)),
                       std::string(DefaultPointBound(2)), std::string(DefaultPointBound(3))};
  double count = TextToNum(n);
  PointBox box{TextToNum(bounds[0]), TextToNum(bounds[1]), TextToNum(bounds[2]),
               TextToNum(bounds[3])};
  std::string path;  // -o, else latlon.txt in the program's folder
  std::string shown;  // the file as the messages name it
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string_view option = args[i];
    if (option != "-n" && option != "--box" && option != "-o") {
      return Usage(io, "points",
                   Fill(IsOption(option) ? Tr("unknown option %1") : Tr("unexpected argument %1"),
                        {option}));
    }
    if (i + 1 >= args.size()) return Usage(io, "points", Fill(Tr("%1 needs a value"), {option}));
    const std::string_view value = args[i + 1];
    if (option == "-n") {
      // Any whole number: the window says which are too many.
      const Result<double> parsed = WholeNumberArgument("-n", value);
      if (!parsed.ok()) return Usage(io, "points", parsed.error().detail());
      // A count whose double rounds down onto the most is still above it: the writer, which
      // sees the double, is told so as it is told of any larger count.
      count = WholeNumberExceeds(value, kMaxRecords)
                  ? std::nextafter(static_cast<double>(kMaxRecords), HUGE_VAL)
                  : *parsed;
      n = std::string(value);
    } else if (option == "--box") {
      const Result<std::vector<double>> parsed =
          NumbersArgument("--box", value, 4, "X1,X2,Y1,Y2");
      if (!parsed.ok()) return Usage(io, "points", parsed.error().detail());
      box = PointBox{(*parsed)[0], (*parsed)[1], (*parsed)[2], (*parsed)[3]};
      for (std::size_t k = 0; k < bounds.size(); ++k) {
        bounds[k] = GetSubStr(value, ",", static_cast<int>(k) + 1);
      }
    } else {
      if (value.empty()) return Usage(io, "points", Tr("-o needs a file name"));
      path = std::string(value);
    }
  }
  // "-": standard output, through the descriptor, so that it is written into and never
  // replaced, whatever it is.
  const bool to_stdout = path == "-";
  if (to_stdout) {
    path = "/proc/self/fd/1";
    shown = Tr("标准输出");
  }
  if (path.empty()) {
    const std::string dir = io.program_dir();
    if (dir.empty()) return Failed(io, "");
    path = dir + "/latlon.txt";
  }
  if (shown.empty()) shown = path;
  const PointsInput input{[&] { return RecordCount(count, n); }, [&] { return box; }};
  RandState rand;  // a fresh start, as the window's first click
  ProgressLine progress(io.progress_fd, Fill(Tr("正在写入 %1"), {shown}),
                        ProgressLine::Units::Records);
  const Error error = WriteRandomPoints(path, input, rand, progress, DefaultEnv());
  progress.Finish();
  if (StopSignal() != 0) return Finish(kFailed);
  if (to_stdout && error.Is(ErrorCode::kCannotWrite)) return OutputFailed(io, error);
  if (error && !error.Is(ErrorCode::kCancelled)) {
    return Failed(io, PointsWarning(error, shown, bounds));
  }
  return Finish(0);
}

}  // namespace pointtool
