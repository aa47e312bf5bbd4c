// Starts the program: with no arguments one window, Form1, and closing it ends the program; with
// a command, that command without any window. SIGTERM, SIGINT and SIGHUP end it too, but
// cleanly: the running action abandons its work, and the program exits with 128 + the signal's
// number. The window lives in a module loaded only to open it, so that a command starts as fast
// as a program without the toolkit. `--dir DIR`, for the window and every command, names the
// folder of temp.txt and latlon.txt; without it the folder is found as platform/data_dir.h says.
// `pointtool FILE` (FILE an existing file not named like a command) or `pointtool -- FILE` opens
// the window with FILE as the point list of the query in place of temp.txt; any other path
// alone is left to the command line, which says what the window cannot open or that it is no
// command.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "app/cli/command_line.h"
#include "app/cli/fd_stream.h"
#include "app/cli/shown_text.h"
#include "app/display_check.h"
#include "app/window_main.h"
#include "messages/messages.h"
#include "app/cli/command_table.h"
#include "platform/data_dir.h"
#include "platform/stop_signals.h"

namespace {

#ifdef POINTTOOL_WINDOW
// The window module: beside the executable (the build tree, the portable folder), or in the
// library folder of an installed copy. Never from a fixed path, which on another machine could
// hold anybody's file.
void* LoadWindow(std::string& error) {
  const std::string dir = pointtool::ExecutableDir();
  for (const std::string& path :
       {dir + "/pointtool_window.so", dir + "/../lib/pointtool/pointtool_window.so"}) {
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    error = dlerror();
  }
  return nullptr;
}
#endif

// A standard descriptor that the program was started without (">&-") is held by /dev/null
// opened the other way round, standard input for writing and the others for reading: every
// use of it fails as it would on the closed descriptor, and no file that the program opens
// later takes its number, to be written as standard output or read as standard input.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: `fd` itself, the ones below being open.
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held >= 0 && held != fd) close(held);
  }
}

// Finds (and, for the user's data folder, makes and seeds) the folder of temp.txt and
// latlon.txt: only where a file is used, by the window and by a command that is not given the
// file's path.
pointtool::DataDir FindDataDir(const pointtool::DirOption& dir_option) {
  return pointtool::FindDataDir(
      pointtool::ProcessDataDirFacts(dir_option.given, dir_option.dir, pointtool::ExecutableDir()));
}

// Runs the command of argv[1] on standard input and output.
int RunCommand(int argc, char** argv, const pointtool::DirOption& dir_option) {
  // A command runs its work once, on every core, in a process just started: one heap for all
  // threads, grown in large steps, spares them the address-space lock that a heap of their
  // own and a mapping per buffer would take turns at (a first query then takes about a third
  // less time; the batch is as fast).
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TOP_PAD, 32 << 20);
  std::ios::sync_with_stdio(false);
  // Standard input and output as streams that a stop signal interrupts and that keep the
  // reason of a failure; standard error stays std::cerr.
  pointtool::FdInputBuffer in_buffer(STDIN_FILENO);
  pointtool::FdOutputBuffer out_buffer(STDOUT_FILENO);
  std::istream in(&in_buffer);
  std::ostream out(&out_buffer);
  pointtool::CommandLineIo io{in, out, std::cerr, [&dir_option] {
                                const pointtool::DataDir data = FindDataDir(dir_option);
                                // A folder that could not be seeded: said, then the command
                                // names what it cannot read; no folder at all: said, and the
                                // command fails.
                                if (!data.problem.empty()) {
                                  std::cerr << pointtool::ShownMessage("pointtool: " +
                                                                       data.problem)
                                            << '\n';
                                }
                                return data.dir;
                              },
                              STDERR_FILENO,
                              [&in_buffer] { return in_buffer.error(); },
                              [&out_buffer] { return out_buffer.error(); }};
  return pointtool::RunCommandLine(argc, argv, io);
}

// The window's point list that the arguments name: `-- FILE`, or FILE alone when it is a file
// that exists and is neither an option nor one of the commands, which take precedence. Empty
// when the arguments are for the command line. The path is made absolute, as the window shows it.
std::string WindowFile(int argc, char** argv) {
  std::error_code error;
  if (argc == 3 && std::string_view(argv[1]) == "--") {
    return std::filesystem::absolute(argv[2], error);
  }
  if (argc != 2) return {};
  const std::string_view arg = argv[1];
  if (arg.empty() || arg.front() == '-') return {};
  if (pointtool::FindCommandDef(arg) != nullptr) return {};
  if (!std::filesystem::is_regular_file(argv[1], error)) return {};
  return std::filesystem::absolute(argv[1], error);
}

#ifdef POINTTOOL_WINDOW
// Opens the window and runs it until it is closed or a stop signal ends it; `point_list` is the
// query's file, or empty for temp.txt of the data folder.
int RunWindow(int argc, char** argv, const pointtool::DirOption& dir_option,
              const std::string& point_list) {
  const pointtool::DataDir data = FindDataDir(dir_option);
  if (data.dir.empty()) {
    std::fprintf(stderr, "%s\n", pointtool::ShownMessage("pointtool: " + data.problem).c_str());
    return 1;
  }
  if (!pointtool::DisplayNamed()) {
    std::fprintf(stderr, "%s\n", pointtool::NoDisplaySentence().c_str());
    return 1;
  }
  std::string error;
  void* module = LoadWindow(error);
  auto* run = module != nullptr ? reinterpret_cast<decltype(&pointtool_run_window)>(
                                      dlsym(module, "pointtool_run_window"))
                                : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "pointtool: %s\n",
                 pointtool::Fill(pointtool::Tr("cannot load the window: %1"), {error}).c_str());
    return 1;
  }
  const pointtool::WindowStart start{&pointtool::StopSignalProgress(), pointtool::StopSignalFd(),
                                     &pointtool::StopSignal, data.dir.c_str(),
                                     data.problem.c_str(), point_list.c_str()};
  // The toolkit sees the program's name alone: the file is not one of its options.
  int window_argc = 1;
  return run(point_list.empty() ? argc : window_argc, argv, &start);
}
// The map command, drawn by the window module on the offscreen platform: no display needed.
int RunMap(int argc, char** argv) {
  std::string error;
  void* module = LoadWindow(error);
  auto* run = module != nullptr ? reinterpret_cast<decltype(&pointtool_run_map)>(
                                      dlsym(module, "pointtool_run_map"))
                                : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "pointtool: map: %s\n",
                 pointtool::Fill(pointtool::Tr("cannot load the window module that draws the map: %1"),
                                 {error})
                     .c_str());
    return 1;
  }
  const pointtool::WindowStart start{&pointtool::StopSignalProgress(), pointtool::StopSignalFd(),
                                     &pointtool::StopSignal, "", ""};
  return run(argc, argv, &start);
}
#else
// A copy built for machines without a desktop: no window to open, so no command is a usage
// error.
int RunWindow(int, char**, const pointtool::DirOption&, const std::string&) {
  std::fprintf(stderr, "pointtool: %s\n",
               pointtool::Tr("this copy was built without the window; give a command "
                             "(pointtool --help lists them)")
                   .data());
  return 2;
}

int RunMap(int, char**) {
  std::fprintf(stderr, "pointtool: map: %s\n",
               pointtool::Tr("this copy was built without the window, which draws the map; the "
                             "map needs the window build")
                   .data());
  return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // First: the signals' pipe would take a closed standard descriptor's number.
  HoldClosedStandardDescriptors();
  // At a file size limit a write must fail with "File too large", which the random point file
  // reports and cleans up after, instead of the signal killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything else, so that no signal can end the program half-way through a write.
  // Should it fail (no descriptor left for the pipe), the signals end the program as before.
  (void)pointtool::CatchStopSignals();
  // The language of every message, from the environment as gettext reads it; the window
  // chooses its own again when it opens.
  pointtool::SetLanguage(pointtool::LanguageFromEnvironment());

  // The folder of temp.txt and latlon.txt, before a command or the toolkit sees the arguments.
  const pointtool::DirOption dir_option = pointtool::TakeDirOption(argc, argv);
  if (!dir_option.error.empty()) {
    std::fprintf(stderr, "%s\n",
                 pointtool::ShownMessage("pointtool: " + dir_option.error).c_str());
    return 2;
  }
  if (argc > 1 && std::string_view(argv[1]) == "map") return RunMap(argc, argv);
  const std::string window_file = WindowFile(argc, argv);
  if (argc > 1 && window_file.empty()) return RunCommand(argc, argv, dir_option);
  return RunWindow(argc, argv, dir_option, window_file);
}
