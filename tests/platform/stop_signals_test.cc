#include "platform/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/case_name.h"

namespace pointtool {
namespace {

bool Readable(int fd) {
  pollfd wait_for{fd, POLLIN, 0};
  return poll(&wait_for, 1, 0) == 1 && (wait_for.revents & POLLIN) != 0;
}

// Ends the child process with `why` on its error output.
[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  _exit(1);
}

struct SignalCase {
  const char* what;
  int signal;
  int status;  // what the program exits with
  int burst;   // how many times the signal is sent
};

class StopSignalsTest : public ::testing::TestWithParam<SignalCase> {};

// In a child process, since the handler and what it notes are process-wide: the signal leaves
// the process running, cancels the progress, wakes the descriptor and is kept over a later
// signal of another kind; a burst larger than the pipe holds never blocks the handler. The child
// ends with the status the program would end with.
TEST_P(StopSignalsTest, NotesTheSignalInsteadOfEnding) {
  const SignalCase& c = GetParam();
  EXPECT_EXIT(
      {
        alarm(30);  // a handler that blocks ends the child instead of hanging the test
        if (Error error = CatchStopSignals()) Fail("install: " + error.reason());
        if (StopSignal() != 0 || StopSignalProgress().Cancelled()) Fail("noted before any");
        if (Readable(StopSignalFd())) Fail("readable before any signal");
        for (int i = 0; i < c.burst; ++i) raise(c.signal);
        raise(c.signal == SIGTERM ? SIGINT : SIGTERM);
        if (StopSignal() != c.signal) Fail("noted " + std::to_string(StopSignal()));
        if (!StopSignalProgress().Cancelled()) Fail("progress not cancelled");
        if (!Readable(StopSignalFd())) Fail("descriptor not readable");
        _exit(ExitStatusForSignal(StopSignal()));
      },
      ::testing::ExitedWithCode(c.status), "^$");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalsTest,
    ::testing::Values(SignalCase{"Sigterm", SIGTERM, 143, 1}, SignalCase{"Sigint", SIGINT, 130, 1},
                      SignalCase{"Sighup", SIGHUP, 129, 1},
                      // More bytes than a pipe holds (64 KiB by default).
                      SignalCase{"SigtermBurst", SIGTERM, 143, 70000}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
