// The real program started as a process: commands run without a display, the window refuses
// to start without one in a sentence instead of an abort, and a signal ends "points" cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pointtool {
namespace {

using testing::TempDir;

struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;  // read ends of its standard output and error
};

// Starts the program with `args` and the environment less `unset` plus `set` ("NAME=value"),
// on one core when `one_core` (so that long work lasts).
// Standard error goes to `err_to` instead of a pipe when that is given (a terminal, say).
Child Start(const std::vector<std::string>& args, const std::vector<std::string>& unset,
            const std::vector<std::string>& set, bool one_core = false, int err_to = -1) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const std::string& name : unset) drop |= entry.rfind(name + "=", 0) == 0;
    for (const std::string& s : set) drop |= entry.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> envp, argv{const_cast<char*>(POINTTOOL_EXE)};
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_copies = args;
  for (std::string& a : arg_copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(out[1], 1);
    dup2(err_to >= 0 ? err_to : err[1], 2);
    if (one_core) {
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        int first = 0;
        while (!CPU_ISSET(first, &cpus)) ++first;
        CPU_ZERO(&cpus);
        CPU_SET(first, &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
      }
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
  return child;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

struct Ended {
  int status = 0;
  std::string out, err;
};

Ended Wait(Child& child) {
  Ended ended;
  ended.out = ReadAll(child.out);
  ended.err = ReadAll(child.err);
  EXPECT_EQ(waitpid(child.pid, &ended.status, 0), child.pid);
  return ended;
}

const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY",
                                                    "QT_QPA_PLATFORM"};

struct NoDisplayCase {
  const char* what;
  std::vector<std::string> set;
};

#ifdef POINTTOOL_WINDOW
class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, SaysSoInOneSentenceAndExitsWithOne) {
  Child child = Start({}, kDisplayVariables, GetParam().set);
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
  EXPECT_EQ(WEXITSTATUS(ended.status), 1);
  EXPECT_EQ(ended.out, "");
  EXPECT_NE(ended.err.find("there is no display"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("xvfb-run -a pointtool"), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{"none named", {}},
                                           NoDisplayCase{"named but absent", {"DISPLAY=:4321"}},
                                           NoDisplayCase{"no such platform",
                                                         {"QT_QPA_PLATFORM=nosuchplatform"}}),
                         testing::NameByWhat());
#else
// Built without the window, the program opens none, display or not: without a command it says
// what to give it.
TEST(ProgramTest, WithoutTheWindowAsksForACommand) {
  Child child = Start({}, {}, {"DISPLAY=:0"});
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
  EXPECT_EQ(WEXITSTATUS(ended.status), 2);
  EXPECT_EQ(ended.out, "");
  EXPECT_NE(ended.err.find("built without the window"), std::string::npos) << ended.err;
}
#endif

// Long work draws one progress line on a terminal and clears it at the end; on a pipe, nothing.
// Once it has started writing, the child is held stopped past the delay after which the line
// appears, so that the work outlasts the delay on any machine.
TEST(ProgramTest, DrawsProgressOnATerminalOnlyAndClearsIt) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    TempDir dir;
    int master = -1, slave = -1;
    if (terminal) ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Child child = Start({"points", "-n", "3000000", "-o", dir.str() + "/points.txt"},
                        kDisplayVariables, {}, false, slave);
    if (terminal) close(slave);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // started, and writing
    kill(child.pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(child.pid, SIGCONT);
    std::string shown;
    if (terminal) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master, buffer, sizeof buffer)) > 0) {  // EIO once the child has gone
        shown.append(buffer, static_cast<std::size_t>(n));
      }
      close(master);
    }
    const Ended ended = Wait(child);
    ASSERT_TRUE(WIFEXITED(ended.status));
    EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.err << shown;
    EXPECT_EQ(ended.out, "");
    if (terminal) {
      EXPECT_EQ(shown.rfind("\r正在写入 " + dir.str() + "/points.txt", 0), 0u) << shown;
      EXPECT_NE(shown.find('%'), std::string::npos) << shown;
      ASSERT_GE(shown.size(), 4u);
      EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the line is not cleared";
    } else {
      EXPECT_EQ(ended.err, "");
    }
  }
}

// --dir names the folder of temp.txt and latlon.txt for a command, before or after it.
TEST(ProgramTest, CommandsUseTheFolderThatDirNames) {
  TempDir dir;
  dir.Write("temp.txt", "121.4,31.2,近处\r\n100,20,远处\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dir", dir.str(), "nearest", "121.47,31.23"},
        std::vector<std::string>{"nearest", "--dir=" + dir.str(), "121.47,31.23"}}) {
    Child child = Start(args, kDisplayVariables, {});
    const Ended ended = Wait(child);
    ASSERT_TRUE(WIFEXITED(ended.status));
    EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.err;
    EXPECT_EQ(ended.out.rfind("近处,X=121.4,y=31.2,Dis=", 0), 0u) << ended.out;
  }
  Child child = Start({"--dir", dir.str(), "points", "-n", "3"}, kDisplayVariables, {});
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.err;
  EXPECT_EQ(ended.out, "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "latlon.txt"));
}

// A command looks for the folder of temp.txt and latlon.txt only when it uses one of them
// without being given its path: with a --dir that is no folder, only those commands fail.
TEST(ProgramTest, ACommandNeedsTheFolderOnlyWhenItUsesItsFiles) {
  TempDir dir;
  dir.Write("records.txt", "121.4,31.2,近处\r\n");
  const std::string missing = dir.str() + "/none";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {{"known", "-n", "1"}, 0},
           {{"foot", "1,1", "0,0,2,0"}, 0},
           {{"nearest", "121.47,31.23", dir.str() + "/records.txt"}, 0},
           {{"points", "-n", "2", "-o", dir.str() + "/out.txt"}, 0},
           {{"nearest", "121.47,31.23"}, 1},
           {{"nearest", "--batch", dir.str() + "/records.txt"}, 1},
           {{"points", "-n", "2"}, 1}}) {
    std::vector<std::string> args{"--dir", missing};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Child child = Start(args, kDisplayVariables, {});
    const Ended ended = Wait(child);
    ASSERT_TRUE(WIFEXITED(ended.status));
    EXPECT_EQ(WEXITSTATUS(ended.status), c.status) << ended.err;
    if (c.status == 0) {
      EXPECT_EQ(ended.err, "");
    } else {
      EXPECT_NE(ended.err.find(missing), std::string::npos) << ended.err;
      EXPECT_EQ(ended.out, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ProgramTest, RunsACommandWithoutAnyDisplay) {
  Child child = Start({"known", "-n", "2"}, kDisplayVariables, {});
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status));
  EXPECT_EQ(WEXITSTATUS(ended.status), 0) << ended.err;
  EXPECT_EQ(ended.out, "121.481472367048,31.2135476946831\n121.49057918787,31.2835008561611\n");
  EXPECT_EQ(ended.err, "");
}

struct SignalCase {
  const char* what;
  int signal;
  int status;
};

class PointsSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PointsSignalTest, LeavesTheOldFileAndNoOtherAndExitsWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  const TempDir dir;
  dir.Write("latlon.txt", "old\r\n");
  Child child = Start({"points", "-n", "5000000", "-o", dir.str() + "/latlon.txt"}, {}, {}, true);
  // Mid-write: long enough for the file to be under way, far too short for it to be done.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(child.pid, c.signal), 0);
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
  EXPECT_EQ(WEXITSTATUS(ended.status), c.status) << ended.err;
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(dir.Read("latlon.txt"), "old\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"latlon.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, PointsSignalTest,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGHUP", SIGHUP, 129}),
                         testing::NameByWhat());

}  // namespace
}  // namespace pointtool
