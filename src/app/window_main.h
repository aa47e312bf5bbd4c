// The window's own start, built as a module that the program loads only when it opens the
// window: a command never pays for loading the toolkit.
#pragma once

#include "progress/progress.h"

namespace pointtool {

// What the program hands to the window: its stop signals, caught before the module was loaded.
struct WindowStart {
  const Progress* stop;  // cancelled once SIGTERM, SIGINT or SIGHUP has been caught
  int stop_fd;           // readable once one has been caught; -1 when they are not caught
  int (*stop_signal)();  // the number of the first one caught, or 0
  const char* program_dir;  // the folder of temp.txt and latlon.txt
  const char* dir_problem;  // why that folder could not be made ready, or ""
  const char* point_list;   // the point list file the query reads, or "" for temp.txt there
};

}  // namespace pointtool

// Shows Form1 and runs it until the window is closed (status 0) or a stop signal ends it
// (128 + its number). Should the toolkit fail to start (no display that can be opened), prints
// the one sentence that says so and how to start the program anyway, and returns 1.
extern "C" int pointtool_run_window(int argc, char** argv, const pointtool::WindowStart* start);

// Runs `pointtool map` (argv[1] is "map") without any display: checks the arguments, draws the
// map and writes it; returns the command's exit status (0 written, 1 failed, 2 usage error, 128 +
// a stop signal's number), having said on standard error what went wrong.
extern "C" int pointtool_run_map(int argc, char** argv, const pointtool::WindowStart* start);
