// `pointtool map` as a process: it draws without any display, checks its arguments as the other
// commands do, and a copy built without the window says that the map needs it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/read_all.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::TempDir;

// Starts the built pointtool binary as a child process and judges it by its exit status, its two
// output streams and the picture files it leaves. Each test makes its own TempDir and passes paths
// inside it to RunMap, which returns a MapRun once the child has ended; Read then fetches a
// written picture as bytes. POINTTOOL_WINDOW decides at compile time whether the drawing and
// argument tests are built, or the single test that expects a refusal.
struct MapRun {
  int status = -1;
  std::string out, err;
};

// Runs "pointtool map ARGS..." with no display named, its output in pipes, and the variables of
// `env` set (unset when empty).
MapRun RunMap(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::vector<std::string> all{POINTTOOL_EXE, "map"};
  all.insert(all.end(), args.begin(), args.end());
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    // Changed after the fork, so the test process keeps its own environment. `env` is applied
    // afterwards and can set any of these three again.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // The pointers lead into the strings of `all`, which must stay unchanged until execv; the
    // closing null marks the end of the arguments.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // A pipe reports its end only when every write end is closed, so the parent must drop its own
  // copies before reading.
  close(out[1]);
  close(err[1]);
  MapRun run;
  run.out = testing::ReadAll(out[0]);
  run.err = testing::ReadAll(err[0]);
  int status = 0;
  // Waits after reading, because a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A child killed by signal 11 gives 139, which cannot be mistaken for the 0, 1 or 2 the tests
  // expect.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A file that cannot be opened reads as an empty string, so the caller's checks on the content
// fail.
std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

#ifdef POINTTOOL_WINDOW
TEST(MapCommandTest, WritesPngOrSvgWithoutADisplay) {
  TempDir dir;
  dir.Write("list.txt", "121.47,31.23,a\r\n121.6,31.1,b\r\n");
  const std::string list = (dir.path() / "list.txt").string();
  for (const char* name : {"map.png", "map.svg"}) {
    SCOPED_TRACE(name);
    const std::string out = (dir.path() / name).string();
    const MapRun run = RunMap({"--point", "121.5,31.2", "--segment", "121.3,31.0,121.7,31.4",
                               "--box", "121,122,30.5,31.5", list, "-o", out, "--size", "320x200"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string bytes = Read(out);
    if (std::string(name) == "map.png") {
      // 24 bytes are the signature (8), the chunk's length and type (4 each), and width and height
      // (4 each). Stopping here keeps substr(16, 8) from throwing on a shorter file.
      ASSERT_GE(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
      // The width and height of the IHDR chunk, big-endian.
      EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xc8", 8));
    } else {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("width=\"320\""), std::string::npos);
    }
  }
}

// The picture's texts in the user's language as the window speaks it: English for an English
// user, Chinese for a Chinese one and for the C locale. (A legend's Chinese and Latin parts are
// written as texts of their own, in the fonts that have their letters.)
TEST(MapCommandTest, ThePictureSpeaksTheUsersLanguage) {
  TempDir dir;
  const std::string out = (dir.path() / "map.svg").string();
  struct Case {
    const char* lang;
    const char* title;
    const char* legend;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "<title>Map</title>", "Known point P"},
      {"de_DE.UTF-8", "<title>Map</title>", "Known point P"},
      {"zh_CN.UTF-8", "<title>地图</title>", "已知点"},
      {"C", "<title>地图</title>", "已知点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // LC_ALL, LC_MESSAGES and LANGUAGE would override LANG, so they are unset to let the case's
    // value decide.
    const MapRun run = RunMap({"--point", "121.5,31.2", "-o", out, "--size", "320x200"},
                              {{"LANG", c.lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""},
                               {"LANGUAGE", ""}});
    // All cases write the same file; stopping on a failure avoids judging the previous case's
    // picture.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = Read(out);
    EXPECT_NE(svg.find(c.title), std::string::npos);
    EXPECT_NE(svg.find(c.legend), std::string::npos);
  }
}

TEST(MapCommandTest, AUsageErrorIsOneLineAndAPointerToTheHelp) {
  TempDir dir;
  const std::string out = (dir.path() / "map.png").string();
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  // The last case names a list.txt this test never creates, yet expects the complaint about the
  // missing output.
  const Case cases[] = {
      {{"--point", "121.5;31.2", "-o", out},
       "pointtool: map: --point wants longitude,latitude as two numbers, not '121.5;31.2'\n"},
      {{"--size", "big", "-o", out},
       "pointtool: map: --size wants WIDTHxHEIGHT in pixels, each 1 to 8192, not 'big'\n"},
      {{"list.txt"}, "pointtool: map: no output file: give -o OUT.png or -o OUT.svg\n"},
  };
  for (const Case& c : cases) {
    const MapRun run = RunMap(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string(c.line) + "Try 'pointtool map --help'.\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  const MapRun help = RunMap({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 matches only at the very start of the text.
  EXPECT_EQ(help.out.rfind("usage: pointtool map", 0), 0u) << help.out;
}

TEST(MapCommandTest, AFileThatCannotBeReadOrWrittenFailsWithTheReason) {
  TempDir dir;
  dir.Write("list.txt", "1,2,a\r\n");
  const MapRun missing = RunMap({"--point", "1,2", (dir.path() / "none.txt").string(), "-o",
                                 (dir.path() / "map.png").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "map.png"));
  // The list is readable here, so only the missing folder can cause the failure.
  const MapRun unwritable = RunMap({(dir.path() / "list.txt").string(), "-o",
                                    (dir.path() / "no-such-folder" / "map.svg").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("pointtool: map: cannot write"), std::string::npos)
      << unwritable.err;
}
#else
TEST(MapCommandTest, WithoutTheWindowSaysTheMapNeedsIt) {
  TempDir dir;
  // LC_ALL outranks the other locale variables, which keeps the expected message in English on any
  // machine.
  const MapRun run =
      RunMap({"-o", (dir.path() / "map.png").string()}, {{"LC_ALL", "en_US.UTF-8"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the map needs the window build"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "map.png"));
}
#endif

}  // namespace
}  // namespace pointtool
