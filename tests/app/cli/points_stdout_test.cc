// "points -o -" and "points -o /dev/stdout" in the real program: the lines go where the shell
// sent standard output, as its own redirection would put them. Appended to a log they follow its
// earlier lines, into a pipe they reach the reader, and a full device fails the command; nothing
// is ever replaced.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/read_all.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pointtool {
namespace {

using testing::TempDir;

using testing::ReadAll;

struct Ran {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out;  // what came through a pipe on standard output, when it was one
  std::string err;
};

// Runs "pointtool ARGS..." with standard output opened on `out_path` with `out_flags`, or a
// pipe when `out_path` is empty.
Ran RunProgram(const std::vector<std::string>& args, const std::string& out_path, int out_flags) {
  int out[2] = {-1, -1}, err[2];
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_path.empty()) {
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), out_flags, 0644);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> copies = args;
  std::vector<char*> argv{const_cast<char*>(POINTTOOL_EXE)};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  close(err[1]);
  Ran run;
  if (out[1] >= 0) {
    close(out[1]);
    run.out = ReadAll(out[0]);
  }
  run.err = ReadAll(err[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

struct StdoutCase {
  const char* what;
  // Makes what standard output is to be in `dir`: returns its path ("" for a pipe) or sets
  // `skip` to why it cannot be made here.
  std::function<std::string(const std::filesystem::path& dir, int& flags, std::string& skip)>
      make;
  int status;
  std::string err;       // standard error, all of it, for "-o /dev/stdout" ...
  std::string dash_err;  // ... and for "-o -", which names standard output as the others do
  std::string earlier;  // what the file held before, to be followed by the lines
};

class PointsToStdoutTest : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(PointsToStdoutTest, WritesWhereTheShellSentIt) {
  const StdoutCase& c = GetParam();
  const TempDir dir;
  // 5000 lines: more than a pipe holds, so the reader must take them as they come.
  const Ran plain = RunProgram({"points", "-n", "5000", "-o", dir.str() + "/plain.txt"}, "", 0);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string lines = dir.Read("plain.txt");

  for (const std::string target : {"/dev/stdout", "-"}) {
    SCOPED_TRACE(target);
    int flags = 0;
    std::string skip;
    const std::string out_path = c.make(dir.path(), flags, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const Ran run = RunProgram({"points", "-n", "5000", "-o", target}, out_path, flags);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, target == "-" ? c.dash_err : c.err);
    if (out_path.empty()) {
      EXPECT_TRUE(run.out == lines) << run.out.size() << " bytes, not " << lines.size();
    } else if (c.status == 0) {
      const std::string name = std::filesystem::path(out_path).filename().string();
      EXPECT_TRUE(dir.Read(name) == c.earlier + lines) << "the earlier lines, then the new ones";
    } else {
      EXPECT_TRUE(std::filesystem::is_character_file(out_path)) << "the device must stay one";
      std::filesystem::remove(out_path);
    }
  }
}

const std::string kEarlier = "an earlier line\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PointsToStdoutTest,
    ::testing::Values(
        StdoutCase{"appended to a file",
                   [](const std::filesystem::path& dir, int& flags, std::string&) {
                     std::ofstream(dir / "log.txt", std::ios::binary) << kEarlier;
                     flags = O_WRONLY | O_APPEND;
                     return (dir / "log.txt").string();
                   },
                   0, "", "", kEarlier},
        StdoutCase{"into a pipe",
                   [](const std::filesystem::path&, int&, std::string&) { return std::string(); },
                   0, "", "", ""},
        StdoutCase{"onto a copy of /dev/full",
                   [](const std::filesystem::path& dir, int& flags, std::string& skip) {
                     const std::string full = (dir / "full").string();
                     if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
                       skip = std::string("mknod is not permitted here (") + std::strerror(errno) +
                              ")";
                     }
                     flags = O_WRONLY;
                     return full;
                   },
                   1,
                   std::string("pointtool: 无法写入文件“/dev/stdout”：") + std::strerror(ENOSPC) +
                       "\n",
                   std::string("pointtool: 无法写入标准输出：") + std::strerror(ENOSPC) + "\n", ""}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
