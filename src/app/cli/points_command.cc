#include "app/cli/commands.h"

#include <string>

#include "app/cli/command_output.h"
#include "app/console/progress_line.h"
#include "form/controls.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"
#include "randpoints/points_warning.h"
#include "randpoints/random_points.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

// What a box of the window holds before anything is typed: the defaults of -n and --box.
std::string InitialText(TextBox box) { return std::string(FindControl(NameOf(box))->text); }

}  // namespace

// N and the bounds are read as the window reads Text7 and Text3 to Text6: leniently, by
// TextToNum, and only once the file is open, so that the failures come in the window's order.
int PointsCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  std::string n = InitialText(TextBox::Text7);
  BoundTexts bounds = {InitialText(TextBox::Text3), InitialText(TextBox::Text4),
                       InitialText(TextBox::Text5), InitialText(TextBox::Text6)};
  std::string path;  // -o, else latlon.txt in the program's folder
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(io, "points: " + std::string(args[i]) + " needs a value");
    const std::string_view option = args[i], value = args[i + 1];
    if (option == "-n") {
      n = std::string(value);
    } else if (option == "--box") {
      int commas = 0;
      for (const char c : value) commas += c == ',';
      if (commas != 3) return Usage(io, "points: --box takes four numbers, X1,X2,Y1,Y2");
      for (std::size_t k = 0; k < bounds.size(); ++k) {
        bounds[k] = GetSubStr(value, ",", static_cast<int>(k) + 1);
      }
    } else if (option == "-o") {
      if (value.empty()) return Usage(io, "points: -o needs a file name");
      path = std::string(value);
    } else {
      return Usage(io, "points: unknown option " + std::string(option));
    }
  }
  if (path.empty()) {
    const std::string dir = io.program_dir();
    if (dir.empty()) return Failed(io, "");
    path = dir + "/latlon.txt";
  }
  const PointsInput input{
      [&] { return RecordCount(TextToNum(n), n); },
      [&] {
        return PointBox{TextToNum(bounds[0]), TextToNum(bounds[1]), TextToNum(bounds[2]),
                        TextToNum(bounds[3])};
      }};
  RandState rand;  // a fresh start, as the window's first click
  ProgressLine progress(io.progress_fd, "正在写入 " + path, ProgressLine::Units::Records);
  const Error error = WriteRandomPoints(path, input, rand, progress, DefaultEnv());
  progress.Finish();
  if (StopSignal() != 0) return Finish(kFailed);
  if (error && !error.Is(ErrorCode::kCancelled)) {
    return Failed(io, PointsWarning(error, path, bounds));
  }
  return Finish(0);
}

}  // namespace pointtool
