// Starts the program: with no arguments one window, Form1, and closing it ends the program; with
// a command, that command without any window. SIGTERM, SIGINT and SIGHUP end it too, but
// cleanly: the running action abandons its work, and the program exits with 128 + the signal's
// number. The window lives in a module loaded only to open it, so that a command starts as fast
// as a program without the toolkit. `--dir DIR`, for the window and every command, names the
// folder of temp.txt and latlon.txt; without it the folder is found as platform/data_dir.h says.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/cli/command_line.h"
#include "app/display_check.h"
#include "app/window_main.h"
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

}  // namespace

int main(int argc, char** argv) {
  // At a file size limit a write must fail with "File too large", which the random point file
  // reports and cleans up after, instead of the signal killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything else, so that no signal can end the program half-way through a write.
  // Should it fail (no descriptor left for the pipe), the signals end the program as before.
  pointtool::CatchStopSignals();

  // The folder of temp.txt and latlon.txt, before a command or the toolkit sees the arguments.
  const pointtool::DirOption dir_option = pointtool::TakeDirOption(argc, argv);
  if (!dir_option.error.empty()) {
    std::fprintf(stderr, "pointtool: %s\n", dir_option.error.c_str());
    return 2;
  }
  // Found (and, for the user's data folder, made and seeded) only where a file is used: by the
  // window, and by a command that is not given the file's path.
  auto find_data_dir = [&dir_option] {
    return pointtool::FindDataDir(pointtool::ProcessDataDirFacts(
        dir_option.given, dir_option.dir, pointtool::ExecutableDir()));
  };

  if (argc > 1) {
    // A command runs its work once, on every core, in a process just started: one heap for all
    // threads, grown in large steps, spares them the address-space lock that a heap of their
    // own and a mapping per buffer would take turns at (a first query then takes about a third
    // less time; the batch is as fast).
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TOP_PAD, 32 << 20);
    std::ios::sync_with_stdio(false);
    pointtool::CommandLineIo io{std::cin, std::cout, std::cerr, [&find_data_dir] {
                                  const pointtool::DataDir data = find_data_dir();
                                  // A folder that could not be seeded: said, then the command
                                  // names what it cannot read; no folder at all: said, and the
                                  // command fails.
                                  if (!data.problem.empty()) {
                                    std::cerr << "pointtool: " << data.problem << '\n';
                                  }
                                  return data.dir;
                                },
                                STDERR_FILENO};
    return pointtool::RunCommandLine(argc, argv, io);
  }
#ifndef POINTTOOL_WINDOW
  // A copy built for machines without a desktop: no window to open, so no command is a usage
  // error.
  std::fprintf(stderr, "pointtool: this copy was built without the window; give a command "
                       "(pointtool --help lists them)\n");
  return 2;
#else
  const pointtool::DataDir data = find_data_dir();
  if (data.dir.empty()) {
    std::fprintf(stderr, "pointtool: %s\n", data.problem.c_str());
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
    std::fprintf(stderr, "pointtool: cannot load the window: %s\n", error.c_str());
    return 1;
  }
  const pointtool::WindowStart start{&pointtool::StopSignalProgress(), pointtool::StopSignalFd(),
                                     &pointtool::StopSignal, data.dir.c_str(),
                                     data.problem.c_str()};
  return run(argc, argv, &start);
#endif
}
