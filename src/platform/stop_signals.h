// The signals that ask the program to end: SIGTERM (kill, a logout), SIGINT (Ctrl+C) and SIGHUP
// (the terminal gone). Caught, they do not end the process at once: the handler only notes the
// signal, so that work in progress can be abandoned cleanly (a half-written file removed) and
// the program can then end by itself with the status a shell expects.
#pragma once

#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// Installs the handler for the three signals. From then on a caught signal only sets a flag
// (the first signal's number is kept) and writes one byte into a pipe. System calls that it
// interrupts are not restarted: a read of a terminal or a pipe, a write into a full pipe, a
// wait, fail with EINTR, so that the work blocked in them can notice the signal; every caller
// of such a call retries it on EINTR unless it means to stop. Returns the system's reason when
// the pipe or a handler cannot be set up; signals whose handler is not installed keep their
// default action. Call it once, early, before other threads start.
Error CatchStopSignals();

// The number of the first of the three signals caught since CatchStopSignals(), or 0.
// Safe to call from any thread.
int StopSignal();

// A descriptor that becomes readable once a signal has been caught, for an event loop to watch
// (it stays readable: watch it for the first wake-up only). -1 before CatchStopSignals().
int StopSignalFd();

// Cancelled once one of the three signals has been caught.
const Progress& StopSignalProgress();

// The exit status of a program ended by `signal`, as a shell reports it: 128 + its number
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }

}  // namespace pointtool
