// latlon.txt that is not a regular file. A device, a named pipe or a descriptor of the process
// is written into as it stands, gets the very lines a plain file would and stays what it was; a
// block device and a socket are refused with a warning that says what they are. Replacing such
// a thing would leave its reader waiting for ever, so every reader here gives up after 30 s.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "cancel_at_poll.h"
#include "clicks/gen_random_points.h"
#include "hang_guard.h"
#include "plain_points.h"
#include "support/case_name.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "support/writer_outcome.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::kOldFile;
using testing::MemoryForm;
using testing::TempDir;

// Over 8 MiB of lines: enough for the writer to ask for the writeback of a step and flush it.
constexpr std::uint64_t kCount = 250000;

// The bytes a click of Command4 with the initial texts and kCount writes into a plain file.
const std::string& PlainLines() {
  static const std::string bytes = [] {
    RandState rand;
    return testing::MakePointsPlainly(rand, {100, 130, 20, 50}, kCount, "自定义名称").bytes;
  }();
  return bytes;
}

// Makes a device node at `path` like the machine's device (major, minor) of `type`. Returns
// why not when the test may not: making one needs CAP_MKNOD.
std::string MakeNode(const fs::path& path, mode_t type, unsigned major, unsigned minor) {
  if (mknod(path.c_str(), type | 0666, makedev(major, minor)) == 0) return {};
  return std::string("mknod is not permitted here (") + std::strerror(errno) + ")";
}

// Reads a descriptor on a thread of its own until its end, or for at most 30 s.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Drain() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

  // What was read; `ended` tells whether the end was reached.
  const std::string& Take(bool& ended) {
    thread_.join();
    ended = ended_;
    return bytes_;
  }

 private:
  void Run() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[1 << 16];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        ended_ = true;
        return;
      } else if (errno != EAGAIN && errno != EINTR) {
        return;
      }
    }
  }

  const int fd_;
  std::string bytes_;
  bool ended_ = false;
  std::thread thread_;
};

// What a case made of latlon.txt.
struct Made {
  int read_end = -1;  // where the lines come out, read while the click runs
  int held = -1;      // the test's own writing end, closed after the click
  std::string skip;   // why the case cannot be made here
};

struct StreamCase {
  const char* what;
  std::function<Made(const fs::path& dir, const fs::path& latlon)> make;
  const char* log;  // a file that must end up holding kOldFile and then the lines, or none
};

class StreamTargetTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTargetTest, GetsTheLinesInOrderAndStaysWhatItWas) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const fs::path latlon = dir.path() / "latlon.txt";
  const Made made = c.make(dir.path(), latlon);
  if (!made.skip.empty()) GTEST_SKIP() << made.skip;
  struct stat before {};
  ASSERT_EQ(lstat(latlon.c_str(), &before), 0);
  const std::vector<std::string> files_before = FilesIn(dir.path());

  std::optional<Drain> drain;
  if (made.read_end >= 0) drain.emplace(made.read_end);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, std::to_string(kCount));
  RandState rand;
  GenRandomPoints(form, rand);
  if (made.held >= 0) close(made.held);

  testing::ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  if (drain) {
    bool ended = false;
    const std::string& got = drain->Take(ended);
    EXPECT_TRUE(ended) << "the reader never saw the end of the lines";
    EXPECT_TRUE(got == PlainLines()) << got.size() << " bytes, not " << PlainLines().size();
  }
  if (c.log != nullptr) {
    EXPECT_TRUE(dir.Read(c.log) == std::string(kOldFile) + PlainLines())
        << "the earlier lines and then the new ones";
  }
  struct stat after {};
  ASSERT_EQ(lstat(latlon.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "latlon.txt must stay what it was";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(FilesIn(dir.path()), files_before) << "no temporary file";
  RandState plain;
  for (std::uint64_t i = 0; i < 2 * kCount; ++i) Rand01(plain);
  EXPECT_EQ(Rand01(rand), Rand01(plain)) << "two draws a record, as for a file";
}

Made LinkToDescriptor(const fs::path& latlon, const std::string& folder, int fd) {
  fs::create_symlink(folder + std::to_string(fd), latlon);
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamTargetTest,
    ::testing::Values(
        StreamCase{"named pipe with a waiting reader",
                   [](const fs::path&, const fs::path& latlon) {
                     Made made;
                     EXPECT_EQ(mkfifo(latlon.c_str(), 0600), 0);
                     made.read_end = open(latlon.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                     EXPECT_GE(made.read_end, 0);
                     return made;
                   },
                   nullptr},
        // A copy of /dev/null: it fails every fsync, so the writer must not flush it.
        StreamCase{"device like /dev/null",
                   [](const fs::path&, const fs::path& latlon) {
                     return Made{-1, -1, MakeNode(latlon, S_IFCHR, 1, 3)};
                   },
                   nullptr},
        StreamCase{"link to a pipe's descriptor",
                   [](const fs::path&, const fs::path& latlon) {
                     int ends[2];
                     EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
                     Made made = LinkToDescriptor(latlon, "/dev/fd/", ends[1]);
                     made.read_end = ends[0];
                     made.held = ends[1];
                     return made;
                   },
                   nullptr},
        StreamCase{"link to a socket's descriptor",
                   [](const fs::path&, const fs::path& latlon) {
                     int ends[2];
                     EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
                     Made made = LinkToDescriptor(latlon, "/proc/self/fd/", ends[0]);
                     made.read_end = ends[1];
                     made.held = ends[0];
                     return made;
                   },
                   nullptr},
        // As "-o /dev/stdout >> log.txt" would have it: the lines go after the earlier ones.
        StreamCase{"link to a descriptor appending to a file",
                   [](const fs::path& dir, const fs::path& latlon) {
                     const fs::path log = dir / "log.txt";
                     std::ofstream(log, std::ios::binary) << kOldFile;
                     Made made;
                     made.held = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                     EXPECT_GE(made.held, 0);
                     LinkToDescriptor(latlon, "/proc/self/fd/", made.held);
                     return made;
                   },
                   "log.txt"}),
    testing::NameByWhat());

// Something held open while the click runs: a listening socket.
struct Held {
  int fd = -1;
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

struct RefusalCase {
  const char* what;
  // Makes latlon.txt; returns why it cannot be made here, or nothing.
  std::function<std::string(const fs::path& latlon, Held& held)> make;
  std::string message;  // the whole warning; "{}" for the path of latlon.txt
};

class RefusedTargetTest : public ::testing::TestWithParam<RefusalCase> {};

// Refused or failed: one warning that says why, the thing left as it was, the sequence too.
TEST_P(RefusedTargetTest, SaysWhyAndLeavesItAsItWas) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  const fs::path latlon = dir.path() / "latlon.txt";
  Held held;
  if (const std::string skip = c.make(latlon, held); !skip.empty()) GTEST_SKIP() << skip;
  struct stat before {};
  ASSERT_EQ(lstat(latlon.c_str(), &before), 0);

  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, "1000");
  RandState rand;
  GenRandomPoints(form, rand);

  std::string message = c.message;
  message.replace(message.find("{}"), 2, latlon.string());
  testing::ExpectWriterClick(form.Events(), 0, message, MessageIcon::Warning);
  struct stat after {};
  ASSERT_EQ(lstat(latlon.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "latlon.txt must stay what it was";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
  RandState fresh;
  EXPECT_EQ(Rand01(rand), Rand01(fresh)) << "a failed click must leave the sequence alone";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedTargetTest,
    ::testing::Values(
        // Never opened: a loop device's node, standing for a disk with data on it.
        RefusalCase{"block device",
                    [](const fs::path& latlon, Held&) {
                      return MakeNode(latlon, S_IFBLK, 7, 0);
                    },
                    "无法写入文件“{}”：它是块设备（磁盘或分区），写入会毁掉上面的数据。"},
        RefusalCase{"listening socket",
                    [](const fs::path& latlon, Held& held) {
                      held.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      if (latlon.string().size() >= sizeof address.sun_path) {
                        return std::string("the folder's path is too long for a socket");
                      }
                      std::strcpy(address.sun_path, latlon.c_str());
                      EXPECT_EQ(bind(held.fd, reinterpret_cast<sockaddr*>(&address),
                                     sizeof address), 0);
                      EXPECT_EQ(listen(held.fd, 1), 0);
                      return std::string();
                    },
                    "无法写入文件“{}”：它是套接字，不能当作文件写入。"},
        // A copy of /dev/full: the write fails as on a full disk, and says so.
        RefusalCase{"device like /dev/full",
                    [](const fs::path& latlon, Held&) {
                      return MakeNode(latlon, S_IFCHR, 1, 7);
                    },
                    std::string("无法写入文件“{}”：") + std::strerror(ENOSPC)},
        // No descriptor of that number is open: nothing is made in the folder of descriptors.
        RefusalCase{"link to a descriptor not open",
                    [](const fs::path& latlon, Held&) {
                      fs::create_symlink("/proc/self/fd/999999", latlon);
                      return std::string();
                    },
                    std::string("无法创建文件“{}”：") + std::strerror(EBADF)}),
    testing::NameByWhat());

struct StalledCase {
  const char* what;
  bool reader;  // a reader opened the pipe and reads nothing; else nobody opens it
  int at;       // the poll that finds the click cancelled
};

class StalledPipeTest : public ::testing::TestWithParam<StalledCase> {};

// A named pipe that holds the click up, its reader stalled or not come yet, holds it only until
// Cancel: the click ends as a cancelled one does, without a box, and the pipe stays a pipe.
TEST_P(StalledPipeTest, CancelEndsTheClickWithoutABox) {
  const StalledCase& c = GetParam();
  TempDir dir;
  const fs::path latlon = dir.path() / "latlon.txt";
  ASSERT_EQ(mkfifo(latlon.c_str(), 0600), 0);
  const int reader = c.reader ? open(latlon.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  ASSERT_TRUE(reader >= 0 || !c.reader);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, std::to_string(kCount));
  const testing::CancelAtPoll progress(c.at);
  RandState rand;
  {
    // Should the click not give up, a reader that takes everything lets it end.
    testing::HangGuard guard(std::chrono::seconds(10), [&] {
      const int fd = reader >= 0 ? reader : open(latlon.c_str(), O_RDONLY | O_CLOEXEC);
      testing::ReadToEnd(fd);
      if (fd != reader) close(fd);
    });
    GenRandomPoints(form, rand, progress);
    EXPECT_FALSE(guard.Release()) << "the click waited for the reader";
  }
  if (reader >= 0) close(reader);

  const auto& events = form.Events();
  ASSERT_EQ(events.size(), 2u) << "a box was shown";
  EXPECT_FALSE(events[0].enabled);
  EXPECT_TRUE(events[1].enabled);
  EXPECT_GE(progress.polls(), c.at);
  RandState fresh;
  EXPECT_EQ(Rand01(rand), Rand01(fresh)) << "a cancelled click must leave the sequence alone";
  EXPECT_TRUE(fs::is_fifo(latlon)) << "latlon.txt must stay a pipe";
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

INSTANTIATE_TEST_SUITE_P(Readers, StalledPipeTest,
                         ::testing::Values(StalledCase{"reader stalled", true, 25},
                                           StalledCase{"no reader yet", false, 3}),
                         testing::NameByWhat());

}  // namespace
}  // namespace pointtool
