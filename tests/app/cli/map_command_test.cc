// `pointtool map` as a process: it draws without any display, checks its arguments as the other
// commands do, and a copy built without the window says that the map needs it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_copy.h"
#include "support/read_all.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::ProgramCopy;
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

struct MapChild {
  pid_t pid = -1;
  int out = -1, err = -1;  // the read ends of its standard output and error
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts "pointtool map ARGS..." with no display named, its output in pipes, the variables of
// `env` set (unset when empty) and its files limited to `file_limit` bytes; as user `uid` when
// that is not -1.
MapChild StartMap(const std::vector<std::string>& args, const Environment& env = {},
                  rlim_t file_limit = RLIM_INFINITY, uid_t uid = static_cast<uid_t>(-1),
                  const std::string& exe = POINTTOOL_EXE) {
  std::vector<std::string> all{exe, "map"};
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
    const rlimit limit{file_limit, file_limit};
    if (file_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Waits for the child, killing it should it still run after `limit`: a failure then.
MapRun FinishMap(const MapChild& child, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child.pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    ADD_FAILURE() << "still running after " << limit.count() << " s; killed";
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  MapRun run;
  run.out = testing::ReadAll(child.out);
  run.err = testing::ReadAll(child.err);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

MapRun RunMap(const std::vector<std::string>& args, const Environment& env = {},
              rlim_t file_limit = RLIM_INFINITY, uid_t uid = static_cast<uid_t>(-1),
              const std::string& exe = POINTTOOL_EXE) {
  return FinishMap(StartMap(args, env, file_limit, uid, exe));
}

// The messages in English, as an English user's locale asks.
const Environment kEnglish = {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", ""}};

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

// In the language of the user's locale, as every command speaks: English for an English one
// and for one that names no language known (garbage), Chinese for the C locale.
TEST(MapCommandTest, AUsageErrorIsOneLineAndAPointerToTheHelp) {
  TempDir dir;
  const std::string out = (dir.path() / "map.png").string();
  const Environment garbage = {{"LANG", "garbage"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""},
                               {"LANGUAGE", ""}};
  const Environment c_locale = {{"LANG", ""}, {"LC_ALL", "C"}, {"LANGUAGE", ""}};
  const std::string english_try = "Try 'pointtool map --help'.\n";
  const std::string chinese_try = "请试试“pointtool map --help”。\n";
  struct Case {
    std::vector<std::string> args;
    Environment env;
    std::string lines;
  };
  const Case cases[] = {
      {{"--point", "121.5;31.2", "-o", out}, kEnglish,
       "pointtool: map: --point wants longitude,latitude as two numbers, not '121.5;31.2'\n" +
           english_try},
      {{"--size", "big", "-o", out}, kEnglish,
       "pointtool: map: --size wants WIDTHxHEIGHT in pixels, each 1 to 8192, not 'big'\n" +
           english_try},
      {{"list.txt"}, kEnglish,
       "pointtool: map: no output file: give -o OUT.png, -o OUT.svg or -o OUT.pdf\n" + english_try},
      {{"--size", "big", "-o", out}, garbage,
       "pointtool: map: --size wants WIDTHxHEIGHT in pixels, each 1 to 8192, not 'big'\n" +
           english_try},
      {{"--size", "big", "-o", out}, c_locale,
       "pointtool: map: --size要的是以像素计的宽x高，各为1到8192，而不是“big”\n" + chinese_try},
      {{"-o", "map.gif"}, c_locale,
       "pointtool: map: 输出文件“map.gif”必须以.png、.svg或.pdf结尾，或由--format指明格式\n" + chinese_try},
  };
  for (const Case& c : cases) {
    const MapRun run = RunMap(c.args, c.env);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.lines);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  const MapRun help = RunMap({"--help"}, kEnglish);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: pointtool map", 0), 0u) << help.out;
  const MapRun chinese_help = RunMap({"--help"}, c_locale);
  EXPECT_EQ(chinese_help.out.rfind("用法：pointtool map", 0), 0u) << chinese_help.out;
}

// A file that cannot be read, in the command line's language whatever Qt makes of the locale,
// and with the line of a line too long.
TEST(MapCommandTest, AFileThatCannotBeReadOrWrittenFailsWithTheReason) {
  TempDir dir;
  dir.Write("list.txt", "1,2,a\r\n");
  dir.Write("long.txt", "1,2,a\n3,4,b\n" + std::string(std::size_t{2} << 20, '7') + "\n");
  const std::string png = (dir.path() / "map.png").string();
  const MapRun missing =
      RunMap({"--point", "1,2", (dir.path() / "none.txt").string(), "-o", png}, kEnglish);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Cannot open the file “" + (dir.path() / "none.txt").string()),
            std::string::npos) << missing.err;
  const MapRun garbage = RunMap({(dir.path() / "none.txt").string(), "-o", png},
                                {{"LANG", "garbage"}, {"LC_ALL", ""}, {"LANGUAGE", ""}});
  EXPECT_NE(garbage.err.find("Cannot open the file"), std::string::npos) << garbage.err;
  const MapRun long_line = RunMap({(dir.path() / "long.txt").string(), "-o", png}, kEnglish);
  EXPECT_EQ(long_line.status, 1);
  EXPECT_NE(long_line.err.find("Line 3 of the file"), std::string::npos) << long_line.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  const MapRun unwritable = RunMap({(dir.path() / "list.txt").string(), "-o",
                                    (dir.path() / "no-such-folder" / "map.svg").string()},
                                   kEnglish);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("pointtool: map: Cannot create the file"), std::string::npos)
      << unwritable.err;
}

// The names in `dir`, sorted.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A picture that cannot be written whole leaves the old one as it was and no other file, and
// says the system's reason: a full disk (the full device, through a link with the picture's
// name) and the size limit of the process, for a PNG and an SVG.
TEST(MapCommandTest, AFailedWriteLeavesTheOldPictureWholeWithTheSystemsReason) {
  TempDir dir;
  dir.Write("list.txt", "121.47,31.23,a\r\n121.6,31.1,b\r\n");
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.png");
  struct Case {
    const char* name;
    rlim_t file_limit;
    const char* reason;
  };
  for (const Case& c : {Case{"old.png", 4096, "File too large"},
                        Case{"old.svg", 4096, "File too large"},
                        Case{"full.png", RLIM_INFINITY, "No space left on device"}}) {
    SCOPED_TRACE(c.name);
    const bool device = std::string(c.name) == "full.png";
    if (!device) dir.Write(c.name, "the old picture");
    const std::vector<std::string> before = Names(dir.path());
    const MapRun run = RunMap({(dir.path() / "list.txt").string(), "-o",
                               (dir.path() / c.name).string(), "--size", "1200x800"},
                              kEnglish, c.file_limit);
    EXPECT_EQ(run.status, 1);
    const std::string file = (dir.path() / c.name).string();
    EXPECT_NE(run.err.find("Cannot write the file “" + file + "”: " + c.reason), std::string::npos)
        << run.err;
    if (!device) {
      EXPECT_EQ(dir.Read(c.name), "the old picture");
    }
    EXPECT_EQ(Names(dir.path()), before);
  }
}

// Waiting for a named pipe's reader that never comes, the map ends at a stop signal with 128 +
// its number, and the pipe stays one.
TEST(MapCommandTest, ANamedPipeWithoutAReaderIsWaitedForUntilASignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "map.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const MapChild child = StartMap({"--point", "1,2", "-o", fifo.string()}, kEnglish);
    // Drawn by then, and waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(child.pid, signal), 0);
    const MapRun run = FinishMap(child, std::chrono::seconds(20));
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  }
}

// A picture that the user may not write is not replaced, though its folder would let it be, as
// cp refuses it; as nobody when the test runs as root, who may write anything.
TEST(MapCommandTest, APictureTheUserMayNotWriteIsRefused) {
  TempDir dir;
  dir.Write("ro.png", "the old picture");
  std::filesystem::permissions(dir.path() / "ro.png", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const uid_t uid = geteuid() == 0 ? 65534 : static_cast<uid_t>(-1);
  const ProgramCopy program(POINTTOOL_EXE);
  const MapRun run = RunMap({"--point", "1,2", "-o", (dir.path() / "ro.png").string()}, kEnglish,
                            RLIM_INFINITY, uid, program.exe());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Read("ro.png"), "the old picture");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ro.png"});
}
#else
TEST(MapCommandTest, WithoutTheWindowSaysTheMapNeedsIt) {
  TempDir dir;
  const MapRun run = RunMap({"-o", (dir.path() / "map.png").string()}, kEnglish);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the map needs the window build"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "map.png"));
}
#endif

}  // namespace
}  // namespace pointtool
