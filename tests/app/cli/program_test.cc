// The real program started as a process: commands run without a display, the window refuses
// to start without one in a sentence instead of an abort, a signal ends "points" cleanly and
// any command blocked reading or writing, and a result that cannot be written is a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitizer.h"

#include "support/case_name.h"
#include "support/program_copy.h"
#include "support/read_all.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pointtool {
namespace {

using testing::ProgramCopy;
using testing::TempDir;

struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;  // read ends of its standard output and error
};

constexpr int kClosed = -2;

// Where the program's standard descriptors go: to the descriptor given (a terminal, a file), to
// none at all (kClosed), or by default standard input to this process's and standard output
// and error to pipes read by Wait(); and what it starts with.
struct Redirect {
  int in = -1, out = -1, err = -1;
  bool ignore_sigpipe = false;  // started with SIGPIPE ignored, as some parents leave it
  rlim_t address_space = 0;     // RLIMIT_AS, in bytes; 0 for this process's
  const passwd* user = nullptr;  // the user it runs as, with that user's group alone; or ours
  std::string program;           // the program to run, when not the one built (a ProgramCopy)
};

void Take(int from, int fd) {
  if (from == kClosed) {
    close(fd);
  } else if (from >= 0) {
    dup2(from, fd);
  }
}

// Starts the program with `args` and the environment less `unset` plus `set` ("NAME=value"),
// on one core when `one_core` (so that long work lasts).
Child Start(const std::vector<std::string>& args, const std::vector<std::string>& unset,
            const std::vector<std::string>& set, const Redirect& redirect = {},
            bool one_core = false) {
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
  std::string program = redirect.program.empty() ? POINTTOOL_EXE : redirect.program;
  std::vector<char*> envp, argv{program.data()};
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_copies = args;
  for (std::string& a : arg_copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    Take(redirect.in, 0);
    Take(redirect.out, 1);
    Take(redirect.err, 2);
    signal(SIGPIPE, redirect.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (redirect.user != nullptr &&
        (setgroups(0, nullptr) != 0 || setgid(redirect.user->pw_gid) != 0 ||
         setuid(redirect.user->pw_uid) != 0)) {
      _exit(126);
    }
    if (redirect.address_space != 0) {
      const rlimit limit{redirect.address_space, redirect.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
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

using testing::ReadAll;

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
  std::vector<std::string> set = GetParam().set;
  set.push_back("LC_ALL=en_US.UTF-8");  // the sentence in English
  Child child = Start({}, kDisplayVariables, set);
  const Ended ended = Wait(child);
  ASSERT_TRUE(WIFEXITED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
  EXPECT_EQ(WEXITSTATUS(ended.status), 1);
  EXPECT_EQ(ended.out, "");
  EXPECT_NE(ended.err.find("there is no display"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("xvfb-run -a pointtool"), std::string::npos) << ended.err;
  EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1)
      << "more than the one sentence: " << ended.err;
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
  Child child = Start({}, {}, {"DISPLAY=:0", "LC_ALL=en_US.UTF-8"});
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
    winsize wide{};  // wide enough for the whole path: the line is fitted to the width
    wide.ws_row = 24;
    wide.ws_col = 1000;
    if (terminal) {
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &wide), 0);
    }
    // Enough points that no machine writes them all in the 50 ms before the stop.
    Child child = Start({"points", "-n", "30000000", "-o", dir.str() + "/points.txt"},
                        kDisplayVariables, {}, {.err = slave});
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
  Child child =
      Start({"points", "-n", "5000000", "-o", dir.str() + "/latlon.txt"}, {}, {}, {}, true);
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

// --- Results that cannot be written; commands blocked reading or writing

using namespace std::chrono_literals;

// Waits for the child to end, at most `limit` (a guard against a hang, not a measure of speed);
// then kills it and says so.
Ended WaitAtMost(Child& child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Ended ended;
  pid_t done = 0;
  while ((done = waitpid(child.pid, &ended.status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  if (done == 0) {
    ADD_FAILURE() << "still running after " << limit.count() << " s; killed";
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &ended.status, 0);
  }
  ended.out = ReadAll(child.out);
  ended.err = ReadAll(child.err);
  return ended;
}

std::string Describe(const Ended& ended) {
  std::ostringstream text;
  if (WIFEXITED(ended.status)) text << "exit " << WEXITSTATUS(ended.status);
  if (WIFSIGNALED(ended.status)) text << "killed by signal " << WTERMSIG(ended.status);
  text << ", standard error: " << ended.err;
  return text.str();
}

// A file of `count` query lines near Shanghai, and one record: the batch's results.
void WriteBatchFiles(const TempDir& dir, int count) {
  std::string queries;
  for (int i = 0; i < count; ++i) queries += "121.4" + std::to_string(i % 10) + ",31.2,q\r\n";
  dir.Write("queries.txt", queries);
  dir.Write("records.txt", "121.47,31.23,人民广场\r\n");
}

// Every command that prints a result, with the files it reads in `dir`.
std::vector<std::vector<std::string>> PrintingCommands(const TempDir& dir) {
  return {{"nearest", "121.47,31.23", dir.str() + "/records.txt"},
          {"nearest", "--batch", dir.str() + "/queries.txt", dir.str() + "/records.txt"},
          {"foot", "1,1", "0,0,2,0"},
          {"known", "-n", "3"},
          {"segment"},
          {"points", "-n", "3", "-o", "-"},
          {"--help"},
          {"--version"},
          {"-V"},
          {"nearest", "--help"},
          {"nearest", "--batch", "-h"},
          {"points", "--help"},
          {"foot", "--help"},
          {"known", "-h"},
          {"segment", "--help"},
          // far more than is ever written: it must stop at the first write that fails
          {"known", "-n", "100000000000"}};
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg.substr(0, 40);
  return text;
}

// A file that the user may not write is not replaced, though its folder would let a new file
// take its name: refused before anything is written, naming the file, as cp refuses it; root
// may replace it.
TEST(ProgramTest, PointsRefusesAFileThatTheUserMayNotWrite) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root, to run as nobody";
  const TempDir dir;
  ASSERT_EQ(chmod(dir.str().c_str(), 0777), 0);
  dir.Write("ro.txt", "old\r\n");
  const std::string ro = dir.str() + "/ro.txt";
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  const ProgramCopy program(POINTTOOL_EXE);
  Child child = Start({"points", "-n", "3", "-o", ro}, kDisplayVariables, {},
                      {.user = nobody, .program = program.exe()});
  const Ended ended = WaitAtMost(child, 10s);
  ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
  EXPECT_EQ(WEXITSTATUS(ended.status), 1) << Describe(ended);
  EXPECT_EQ(ended.err, "pointtool: 无法创建文件“" + ro + "”：" + std::strerror(EACCES) + "\n");
  EXPECT_EQ(dir.Read("ro.txt"), "old\r\n");
  struct stat st {};
  ASSERT_EQ(stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  Child as_root = Start({"points", "-n", "3", "-o", ro}, kDisplayVariables, {});
  const Ended replaced = WaitAtMost(as_root, 10s);
  ASSERT_TRUE(WIFEXITED(replaced.status)) << Describe(replaced);
  EXPECT_EQ(WEXITSTATUS(replaced.status), 0) << Describe(replaced);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(std::ifstream(ro).rdbuf()), {}, '\n'), 3);
}

// A path that is no command: alone and no regular file, it is what the window cannot be opened
// with, said at once (a FIFO is not opened to wait for a writer); missing or with more
// arguments, it is no command; a word that names nothing stays an unknown command.
TEST(ProgramTest, SaysWhatAPathIsThatIsNoCommand) {
  const TempDir dir;
  const std::string fifo = dir.str() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string hint = "\n请试试“pointtool --help”。\n";
  for (const Case& c : std::vector<Case>{
           {{dir.str()}, 1, "无法用“" + dir.str() + "”打开窗口：它是文件夹，不是点的列表文件。\n"},
           {{fifo}, 1, "无法用“" + fifo + "”打开窗口：它不是普通文件。\n"},
           {{"/dev/zero"}, 1, "无法用“/dev/zero”打开窗口：它不是普通文件。\n"},
           {{dir.str() + "/none.txt"}, 2, "“" + dir.str() + "/none.txt”不是命令，也没有这个名字的文件" + hint},
           {{dir.str(), "1,1"}, 2, "“" + dir.str() + "”是文件夹，不是命令" + hint},
           {{"/dev/zero", "1,1"}, 2, "“/dev/zero”是文件，不是命令" + hint},
           {{"frobnicate"}, 2, "未知的命令frobnicate" + hint}}) {
    SCOPED_TRACE(Joined(c.args));
    Child child = Start(c.args, kDisplayVariables, {"LANGUAGE=zh_CN"});
    const Ended ended = WaitAtMost(child, 10s);
    ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
    EXPECT_EQ(WEXITSTATUS(ended.status), c.status) << Describe(ended);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "pointtool: " + c.err);
  }
}

// Memory that runs out while a file is read whole for the join, in any format, or while the
// join answers: a message naming the file and status 1, as the plain query's, never an abort.
TEST(ProgramTest, MemoryThatRunsOutIsAFailureWithAMessage) {
#ifdef POINTTOOL_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#endif
  const TempDir dir;
  // Sparse: a gigabyte that takes no room on the disk, more than the cap lets be held.
  for (const char* name : {"big.txt", "big.csv", "big.geojson"}) {
    const int fd = open((dir.str() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"nearest", "-k", "2", "121,31", "big.txt"},
           {"nearest", "-f", "csv", "121,31", "big.txt"},
           {"nearest", "121,31", "big.csv"},
           {"nearest", "121,31", "big.geojson"},
           {"nearest", "--batch", "-k", "2", "big.txt", "big.txt"}}) {
    SCOPED_TRACE(Joined(args));
    std::vector<std::string> in_dir = args;
    for (std::string& arg : in_dir) {
      if (arg.starts_with("big.")) arg = dir.str() + "/" + arg;
    }
    Child child = Start(in_dir, kDisplayVariables, {}, {.address_space = rlim_t{400} << 20});
    const Ended ended = WaitAtMost(child, 20s);
    ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
    EXPECT_EQ(WEXITSTATUS(ended.status), 1) << Describe(ended);
    EXPECT_EQ(ended.out, "");
    // The batch reads its queries first.
    const std::string& read = args[1] == "--batch" ? in_dir[in_dir.size() - 2] : in_dir.back();
    EXPECT_EQ(ended.err,
              "pointtool: 无法读取文件“" + read + "”：" + std::strerror(ENOMEM) + "\n");
  }
}

// On a full device and on a closed descriptor every command fails at once, saying why.
TEST(ProgramTest, AResultThatCannotBeWrittenFailsWithTheReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to write to";
  const TempDir dir;
  WriteBatchFiles(dir, 1000);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Case {
    const char* what;
    int out;
    const char* err;
  };
  for (const Case& c : {Case{"full", full, "pointtool: 无法写入标准输出：No space left on device\n"},
                        Case{"closed", kClosed, "pointtool: 无法写入标准输出：Bad file descriptor\n"}}) {
    for (const std::vector<std::string>& args : PrintingCommands(dir)) {
      SCOPED_TRACE(std::string(c.what) + ": " + Joined(args));
      Child child = Start(args, kDisplayVariables, {}, {.out = c.out});
      const Ended ended = WaitAtMost(child, 10s);
      ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
      EXPECT_EQ(WEXITSTATUS(ended.status), 1) << Describe(ended);
      EXPECT_EQ(ended.err, c.err);
    }
  }
  close(full);
}

// Standard output closed, and standard input read into a file of the program's own: that file
// must not take standard output's place and receive the result.
TEST(ProgramTest, AClosedStandardOutputStaysClosedForTheFilesTheProgramOpens) {
  const TempDir dir;
  WriteBatchFiles(dir, 3);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"nearest", "121.47,31.23", "-"},
        std::vector<std::string>{"nearest", "--batch", "-", dir.str() + "/records.txt"}}) {
    SCOPED_TRACE(Joined(args));
    const int in = open((dir.str() + (args[1] == "--batch" ? "/queries.txt" : "/records.txt")).c_str(),
                        O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    Child child = Start(args, kDisplayVariables, {}, {.in = in, .out = kClosed});
    close(in);
    const Ended ended = WaitAtMost(child, 10s);
    ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
    EXPECT_EQ(WEXITSTATUS(ended.status), 1) << Describe(ended);
    EXPECT_EQ(ended.err, "pointtool: 无法写入标准输出：Bad file descriptor\n");
  }
}

// A pipe without a reader ends the program as it ends any other: by SIGPIPE, also when the
// program was started with SIGPIPE ignored and its writes fail with EPIPE instead.
TEST(ProgramTest, APipeWithoutAReaderEndsTheProgramBySigpipe) {
  const TempDir dir;
  WriteBatchFiles(dir, 1000);
  for (const bool ignored : {false, true}) {
    for (const std::vector<std::string>& args : PrintingCommands(dir)) {
      SCOPED_TRACE(std::string(ignored ? "ignored: " : "default: ") + Joined(args));
      int out[2];
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      close(out[0]);
      Child child = Start(args, kDisplayVariables, {}, {.out = out[1], .ignore_sigpipe = ignored});
      close(out[1]);
      const Ended ended = WaitAtMost(child, 10s);
      ASSERT_TRUE(WIFSIGNALED(ended.status)) << Describe(ended);
      EXPECT_EQ(WTERMSIG(ended.status), SIGPIPE) << Describe(ended);
      EXPECT_EQ(ended.err, "");
    }
  }
}

// The signals that the program catches, in its mask of caught signals.
bool CatchesStopSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    return (caught & bit(SIGINT)) && (caught & bit(SIGTERM)) && (caught & bit(SIGHUP));
  }
  return false;
}

// The state letter of /proc/PID/stat: 'S' while it sleeps (blocked in a read, say).
char State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// Waits, at most 10 s, until the child catches the stop signals and has fallen asleep, and
// then until `ready` holds as well.
void AwaitBlocked(pid_t pid, const std::function<bool()>& ready = [] { return true; }) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!(CatchesStopSignals(pid) && State(pid) == 'S' && ready()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(50ms);  // well inside the call it is blocked in
}

struct BlockedCase {
  const char* what;
  // FullPipe: standard output; StalledFifo: a named pipe, {d}/fifo, whose reader opened it and
  // stopped reading; LonelyFifo: one that nobody opens.
  enum class On { Pipe, Terminal, FullPipe, StalledFifo, LonelyFifo } on;
  std::vector<std::string> args;  // "{d}" stands for the test's folder
  int signal;
};

class BlockedSignalTest : public ::testing::TestWithParam<BlockedCase> {};

// Blocked reading standard input from a pipe or a terminal that says nothing, writing into a
// pipe that nobody reads or waiting for a named pipe's reader, the program ends with 128 + the
// signal's number, saying nothing.
TEST_P(BlockedSignalTest, EndsWith128PlusTheSignal) {
  const BlockedCase& c = GetParam();
  const TempDir dir;
  WriteBatchFiles(dir, 20000);
  std::vector<std::string> args;
  for (std::string arg : c.args) {
    if (const auto at = arg.find("{d}"); at != std::string::npos) arg.replace(at, 3, dir.str());
    args.push_back(arg);
  }
  int held = -1;  // the end this test holds: the writer of standard input, or the reader
  Redirect redirect;
  std::function<bool()> ready = [] { return true; };
  if (c.on == BlockedCase::On::Pipe) {
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    held = in[1];
    redirect.in = in[0];
  } else if (c.on == BlockedCase::On::Terminal) {
    int slave = -1;
    ASSERT_EQ(openpty(&held, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(held, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    redirect.in = slave;
  } else {
    const std::string fifo = dir.str() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    if (c.on != BlockedCase::On::LonelyFifo) {
      held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ready = [held] {  // the pipe is full
        int queued = 0;
        return ioctl(held, FIONREAD, &queued) == 0 && queued >= 32768;
      };
    }
    if (c.on == BlockedCase::On::FullPipe) {
      redirect.out = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(redirect.out, 0);
    }
  }
  ASSERT_TRUE(held >= 0 || c.on == BlockedCase::On::LonelyFifo);
  Child child = Start(args, kDisplayVariables, {}, redirect);
  if (c.on == BlockedCase::On::FullPipe) close(redirect.out);
  if (c.on == BlockedCase::On::Pipe || c.on == BlockedCase::On::Terminal) close(redirect.in);
  AwaitBlocked(child.pid, ready);
  ASSERT_EQ(kill(child.pid, c.signal), 0);
  const Ended ended = WaitAtMost(child, 10s);
  if (held >= 0) close(held);
  ASSERT_TRUE(WIFEXITED(ended.status)) << Describe(ended);
  EXPECT_EQ(WEXITSTATUS(ended.status), 128 + c.signal) << Describe(ended);
  EXPECT_EQ(ended.err, "");
  if (c.on == BlockedCase::On::StalledFifo || c.on == BlockedCase::On::LonelyFifo) {
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo")) << "the pipe must stay one";
  }
}

using On = BlockedCase::On;
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedSignalTest,
    ::testing::Values(
        BlockedCase{"batch reading a pipe", On::Pipe,
                    {"nearest", "--batch", "-", "{d}/records.txt"}, SIGINT},
        BlockedCase{"query reading a pipe", On::Pipe, {"nearest", "121,31", "-"}, SIGTERM},
        BlockedCase{"query reading a terminal", On::Terminal, {"nearest", "121,31", "-"}, SIGINT},
        BlockedCase{"batch reading a terminal", On::Terminal,
                    {"nearest", "--batch", "-", "{d}/records.txt"}, SIGHUP},
        BlockedCase{"batch writing a full pipe", On::FullPipe,
                    {"nearest", "--batch", "{d}/queries.txt", "{d}/records.txt"}, SIGTERM},
        BlockedCase{"draws writing a full pipe", On::FullPipe, {"known", "-n", "100000000"},
                    SIGINT},
        BlockedCase{"points writing a stalled named pipe", On::StalledFifo,
                    {"points", "-n", "1000000", "-o", "{d}/fifo"}, SIGTERM},
        BlockedCase{"points waiting for a reader of a named pipe", On::LonelyFifo,
                    {"points", "-n", "1000000", "-o", "{d}/fifo"}, SIGINT}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
