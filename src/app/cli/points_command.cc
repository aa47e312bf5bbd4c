#include "app/cli/commands.h"

#include <string>

#include "app/cli/cli_form.h"
#include "app/cli/command_output.h"
#include "app/console/progress_line.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"
#include "randpoints/random_points.h"
#include "text/fields.h"

namespace pointtool {

int PointsCommand(const std::vector<std::string_view>& args, CommandLineIo& io) {
  CliForm form{std::string()};  // the file's path is given to the action
  std::string path;  // -o, else latlon.txt in the program's folder
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(io, "points: " + std::string(args[i]) + " needs a value");
    const std::string_view option = args[i], value = args[i + 1];
    if (option == "-n") {
      form.SetText(TextBox::Text7, value);
    } else if (option == "--box") {
      int commas = 0;
      for (const char c : value) commas += c == ',';
      if (commas != 3) return Usage(io, "points: --box takes four numbers, X1,X2,Y1,Y2");
      form.SetText(TextBox::Text3, GetSubStr(value, ",", 1));
      form.SetText(TextBox::Text4, GetSubStr(value, ",", 2));
      form.SetText(TextBox::Text5, GetSubStr(value, ",", 3));
      form.SetText(TextBox::Text6, GetSubStr(value, ",", 4));
    } else if (option == "-o") {
      if (value.empty()) return Usage(io, "points: -o needs a file name");
      path = std::string(value);
    } else {
      return Usage(io, "points: unknown option " + std::string(option));
    }
  }
  if (path.empty()) {
    const std::string dir = ChooseProgramDir(io);
    if (dir.empty()) return Failed(io, "");
    path = dir + "/latlon.txt";
  }
  RandState rand;  // a fresh start, as the window's first click
  ProgressLine progress(io.progress_fd, "正在写入 " + path, ProgressLine::Units::Records);
  GenRandomPointsTo(form, rand, path, progress);
  progress.Finish();
  if (StopSignal() != 0) return Finish(kFailed);
  const std::string warning = form.FirstWarning();
  if (!warning.empty()) return Failed(io, warning);
  return Finish(0);
}

}  // namespace pointtool
