#include "app/cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/cli/cli_form.h"
#include "app/cli/fd_stream.h"
#include "app/cli/shown_text.h"
#include "app/console/progress_line.h"
#include "known_point/known_point.h"
#include "nearest/query.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/error.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"
#include "randpoints/random_points.h"
#include "segment/foot.h"
#include "segment/gen_segment.h"
#include "text/fields.h"

namespace pointtool {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::string_view kUsageText =
    "usage: pointtool                      open the window\n"
    "       pointtool nearest P [FILE]     the record of FILE nearest to the point P\n"
    "       pointtool nearest --batch QUERIES [FILE]\n"
    "                                      the nearest record for every point of QUERIES\n"
    "       pointtool points [-n N] [--box X1,X2,Y1,Y2] [-o FILE]\n"
    "                                      write N random points in the box to FILE\n"
    "       pointtool foot P SEGMENT       the perpendicular foot from P to SEGMENT\n"
    "       pointtool known [--spread 0.1|1] [-n K]\n"
    "                                      K known points, as the first K clicks draw them\n"
    "       pointtool segment [-n K]       K segments, as the first K clicks draw them\n"
    "       pointtool --help | --version\n";

constexpr std::string_view kHelpText =
    "Points given as longitude,latitude in decimal degrees; distances in metres on the plane\n"
    "(one degree is 111319.9338 m). FILE is a point list, \"longitude,latitude,name\" a line;\n"
    "\"-\" reads it from standard input. By default \"nearest\" reads temp.txt and \"points\"\n"
    "writes latlon.txt, both in the program directory. N and the box default to 30000 and\n"
    "100,130,20,50; K to 1. Results go to standard output, one a line.\n"
    "\n"
    "Exit status: 0 done; 1 the action failed (the reason on standard error); 2 a usage error;\n"
    "128 + n ended by signal n (130 for Ctrl+C), any file being written left as it was.\n";

// Where the actions find temp.txt and latlon.txt.
std::string ChooseProgramDir(const CommandLineIo& io) { return io.program_dir(); }

// What long work reports to and polls: a progress line on a terminal, cancelled by a caught
// SIGTERM, SIGINT or SIGHUP.

// The exit status after an action: a caught signal decides over everything else.
int Finish(int status) {
  if (const int signal = StopSignal()) return ExitStatusForSignal(signal);
  return status;
}

int Usage(CommandLineIo& io, std::string_view problem) {
  io.err << ShownMessage("pointtool: " + std::string(problem)) << "\n" << kUsageText;
  return kUsage;
}

// The action's warning on standard error, or its silence when a signal stopped it.
int Failed(CommandLineIo& io, const std::string& warning) {
  if (!warning.empty()) io.err << ShownMessage(warning) << "\n";
  return Finish(kFailed);
}

// After a write to standard output failed: silence when a stop signal ended it, the death of a
// write into a pipe without a reader, or else the reason, worded as every failed action is (in
// Chinese, with the system's reason) after the program's name, as the command line's own
// messages are.
int OutputFailed(CommandLineIo& io) {
  if (StopSignal() != 0) return Finish(kFailed);
  const Error error = io.out_error ? io.out_error() : Error{};
  if (error.system() == std::errc::broken_pipe) EndBySigpipe();
  io.err << "pointtool: 无法写入标准输出" << (error ? "：" + error.reason() : "。") << "\n";
  return kFailed;
}

// The end of a command that wrote its results: they are all written, or it failed.
int Written(CommandLineIo& io) {
  if (!io.out.flush()) return OutputFailed(io);
  return Finish(0);
}

// Reads a count of clicks: digits only.
std::optional<unsigned long> ParseCount(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

// Standard input copied into an unnamed file of the temporary folder, so that it can be read
// like any point list: a pipe is no regular file. Returns the descriptor, or -1 with the warning
// in `warning` (empty when a stop signal ended the copy).
int CopyInput(CommandLineIo& io, std::string& warning) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir == nullptr || *tmpdir == '\0' ? "/tmp" : tmpdir;
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/pointtool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      warning = "无法在临时文件夹“" + dir + "”中创建文件来存放标准输入：" + LastError().reason();
      return -1;
    }
    ::unlink(name.c_str());
  }
  std::vector<char> buffer(std::size_t{1} << 16);
  while (io.in) {
    io.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const char* p = buffer.data();
    std::size_t left = static_cast<std::size_t>(io.in.gcount());
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        warning = "无法把标准输入写入临时文件夹“" + dir + "”：" + LastError().reason();
        ::close(fd);
        return -1;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // The end of the input, or a failure that a stream can only show as an end.
  const Error error = io.in_error ? io.in_error() : Error{};
  if (error || io.in.bad()) {
    ::close(fd);
    if (StopSignal() != 0) return -1;
    warning = "无法读取标准输入" + (error ? "：" + error.reason() : std::string("。"));
    return -1;
  }
  return fd;
}

// A point list named on the command line: a path, or "-" for standard input.
class InputFile {
 public:
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Sets the file up; returns the warning when standard input cannot be copied (empty when a
  // stop signal ended the copy).
  std::optional<std::string> Open(const std::string& arg, CommandLineIo& io) {
    shown_ = arg;
    path_ = arg;
    if (arg != "-") return std::nullopt;
    shown_ = "标准输入";
    std::string warning;
    fd_ = CopyInput(io, warning);
    if (fd_ < 0) return warning;
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return std::nullopt;
  }
  const std::string& path() const { return path_; }
  const std::string& shown() const { return shown_; }

 private:
  int fd_ = -1;
  std::string path_, shown_;
};

int Nearest(const std::vector<std::string_view>& args, CommandLineIo& io) {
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
  InputFile queries, records;
  if (auto warning = queries.Open(std::string(args[0]), io)) return Failed(io, *warning);
  if (args.size() == 2) {
    if (auto warning = records.Open(std::string(args[1]), io)) return Failed(io, *warning);
  } else {
    const std::string dir = ChooseProgramDir(io);
    if (dir.empty()) return Failed(io, "");
    records.Open(dir + "/temp.txt", io);
  }
  ProgressLine progress(io.progress_fd, "正在查询 " + queries.shown(),
                        ProgressLine::Units::Records);
  const BatchOutcome outcome = NearestBatch(
      queries.path(), queries.shown(), records.path(), records.shown(),
      [&io, &progress](std::string_view lines) {
        progress.Finish();  // the results are written once every query is answered
        io.out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        return static_cast<bool>(io.out);
      },
      progress);
  progress.Finish();
  switch (outcome.kind) {
    case BatchOutcome::Kind::Done:
      return Written(io);
    case BatchOutcome::Kind::Failed:
      return Failed(io, outcome.message);
    case BatchOutcome::Kind::Cancelled:
      return Finish(kFailed);
    case BatchOutcome::Kind::WriteFailed:
      return OutputFailed(io);
  }
  return Finish(kFailed);
}

int Points(const std::vector<std::string_view>& args, CommandLineIo& io) {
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

int Foot(const std::vector<std::string_view>& args, CommandLineIo& io) {
  if (args.size() != 2) return Usage(io, "foot takes the point P and the segment");
  CliForm form{std::string()};  // no file involved
  form.SetText(TextBox::Text1, args[0]);
  form.SetText(TextBox::Text8, args[1]);
  CalcFoot(form);
  const std::string warning = form.FirstWarning();
  if (!warning.empty()) return Failed(io, warning);
  io.out << form.Text(TextBox::Text9) << "\n";
  return Written(io);
}

// "known" and "segment": K clicks from a fresh start, each result on its line.
int Draws(std::string_view command, const std::vector<std::string_view>& args,
          CommandLineIo& io) {
  CliForm form{std::string()};  // no file involved
  unsigned long count = 1;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) {
      return Usage(io, std::string(command) + ": " + std::string(args[i]) + " needs a value");
    }
    const std::string_view option = args[i], value = args[i + 1];
    if (option == "-n") {
      const std::optional<unsigned long> n = ParseCount(value);
      if (!n) return Usage(io, std::string(command) + ": -n takes a whole number");
      count = *n;
    } else if (option == "--spread" && command == "known") {
      if (value == "0.1") {
        form.Select(OptionButton::Option1);
      } else if (value == "1") {
        form.Select(OptionButton::Option2);
      } else {
        return Usage(io, "known: --spread is 0.1 or 1");
      }
    } else {
      return Usage(io, std::string(command) + ": unknown option " + std::string(option));
    }
  }
  RandState rand;  // a fresh start, as the window's first clicks
  std::string lines;
  for (unsigned long i = 0; i < count; ++i) {
    if (command == "known") {
      GenKnownPoint(form, rand);
      lines += form.Text(TextBox::Text1);
    } else {
      GenSegment(form, rand);
      lines += form.Text(TextBox::Text8);
    }
    lines += '\n';
    if (lines.size() >= (std::size_t{1} << 16)) {
      // Each block is written as soon as it is made: a failed write ends the draws at once.
      if (!(io.out << lines)) return OutputFailed(io);
      lines.clear();
      if (StopSignal() != 0) return Finish(kFailed);
    }
  }
  io.out << lines;
  return Written(io);
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, CommandLineIo& io) {
  const std::string_view command = argv[1];
  std::vector<std::string_view> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << kUsageText << "\n" << kHelpText;
    return Written(io);
  }
  if (command == "--version") {
    io.out << "pointtool " << POINTTOOL_VERSION << "\n";
    return Written(io);
  }
  if (command == "nearest") {
    if (!args.empty() && args[0] == "--batch") {
      args.erase(args.begin());
      if (!args.empty() && args[0] == "--") args.erase(args.begin());
      return NearestBatchCommand(args, io);
    }
    if (!args.empty() && args[0] == "--") args.erase(args.begin());
    return Nearest(args, io);
  }
  if (command == "points") return Points(args, io);
  if (command == "foot") {
    if (!args.empty() && args[0] == "--") args.erase(args.begin());
    return Foot(args, io);
  }
  if (command == "known" || command == "segment") return Draws(command, args, io);
  return Usage(io, "unknown command " + std::string(command));
}

}  // namespace pointtool
