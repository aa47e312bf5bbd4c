// The file's OS side of the random point writer: whole buffers written in order through the
// Env, whatever the system does to the calls, writeback asked for in contiguous steps, and a
// failed flush of the writeback thread reported however the system reports it.
#include "randpoints/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::FaultEnv;

// Notes the writeback requests, and passes them on.
class WritebackEnv : public FaultEnv {
 public:
  void StartWriteback(int fd, std::uint64_t from, std::uint64_t count) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      requests.emplace_back(from, from + count);
    }
    FaultEnv::StartWriteback(fd, from, count);
  }
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> requests;  // [from, to)
};

// A new file "out" in `dir`, open for writing; -1 when it cannot be made.
int OpenOut(const testing::TempDir& dir) {
  return open((dir.str() + "/out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
}

struct SinkCase {
  const char* what;
  bool threaded;
  std::uint64_t start;  // bytes in the file before the sink takes it over
  std::vector<FaultEnv::Rule> rules;
};

void PrintTo(const SinkCase& c, std::ostream* out) { *out << c.what; }

class FileSinkTest : public ::testing::TestWithParam<SinkCase> {};

// 40 writes of three parts each, 1 MiB in all per write, parts of unequal sizes so that a short
// write ends inside one.
TEST_P(FileSinkTest, WritesEveryByteInOrderAndAsksForWritebackInSteps) {
  const SinkCase& c = GetParam();
  testing::TempDir dir;
  const int fd = OpenOut(dir);
  ASSERT_GE(fd, 0);
  const std::string head(c.start, 'h');
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));

  WritebackEnv env;
  for (const FaultEnv::Rule& rule : c.rules) env.Add(rule);
  std::string expected = head;
  {
    FileSink sink(fd, c.threaded, env);
    for (int i = 0; i < 40; ++i) {
      const std::string a(1000 + i, static_cast<char>('a' + i % 26));
      const std::string b((1 << 20) - 3000 - 2 * i, static_cast<char>('A' + i % 26));
      const std::string d(2000 + i, static_cast<char>('0' + i % 10));
      const std::string_view parts[] = {a, b, d};
      ASSERT_FALSE(sink.Write(parts, 3)) << "write " << i;
      expected += a + b + d;
    }
  }
  close(fd);
  EXPECT_TRUE(dir.Read("out") == expected) << "the file differs from the buffers given";
  if (!c.rules.empty()) {
    EXPECT_GT(env.hits(), 0) << "the fault was never reached";
  }

  // Contiguous from the first position on, in steps of at least 8 MiB, never past what was
  // written; on the writer's own thread every full step is asked for.
  const std::uint64_t end = expected.size();
  std::uint64_t next = c.start;
  for (const auto& [from, to] : env.requests) {
    EXPECT_EQ(from, next);
    EXPECT_GE(to - from, std::uint64_t{8} << 20);
    EXPECT_LE(to, end);
    next = to;
  }
  // A thread of its own may not have run by the end; it may drop what it was last asked.
  if (!c.threaded) {
    EXPECT_FALSE(env.requests.empty());
    EXPECT_GT(next + (std::uint64_t{8} << 20), end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FileSinkTest,
    ::testing::Values(
        SinkCase{"OnTheWritersThread", false, 0, {}},
        SinkCase{"OnAThreadOfItsOwn", true, 0, {}},
        SinkCase{"AfterBytesAlreadyThere", false, 12345, {}},
        SinkCase{"ThroughSignalsAndShortWrites", false, 0,
                 {{FaultEnv::Call::Write, FaultEnv::Fault::Interrupt, 0},
                  {FaultEnv::Call::Write, FaultEnv::Fault::Short, 1000 + 5},
                  {FaultEnv::Call::Write, FaultEnv::Fault::Short, (1 << 20) + 1001},
                  {FaultEnv::Call::Write, FaultEnv::Fault::Interrupt, 9 << 20}}}),
    [](const auto& test) { return std::string(test.param.what); });

// A write that fails reports the system's reason.
TEST(FileSinkFailureTest, ReportsTheSystemsReason) {
  testing::TempDir dir;
  const int fd = OpenOut(dir);
  ASSERT_GE(fd, 0);
  FaultEnv env;
  env.Add({FaultEnv::Call::Write, FaultEnv::Fault::Fail, 100, ENOSPC});
  const std::string text(1000, 'x');
  const std::string_view parts[] = {text};
  {
    FileSink sink(fd, false, env);
    const Error error = sink.Write(parts, 1);
    EXPECT_EQ(error.system(), std::errc::no_space_on_device);
    EXPECT_EQ(error.reason(), ErrorFromErrno(ENOSPC).reason());
  }
  close(fd);
  EXPECT_EQ(dir.Read("out"), std::string(100, 'x')) << "the bytes before the fault";
}

// The system reports a failed writeback to one flush only: when the writeback thread's flush
// is the one, the sink must say so, or the final fsync would pass and a file with lost bytes
// be kept. Once it has failed, nothing more is written.
TEST(FileSinkFailureTest, ReportsAFlushFailureThatTheSystemGivesOnce) {
  testing::TempDir dir;
  const int fd = OpenOut(dir);
  ASSERT_GE(fd, 0);
  FaultEnv env;
  env.Add({FaultEnv::Call::Sync, FaultEnv::Fault::Lost, 1, EIO});
  const std::string text(1 << 20, 'x');
  const std::string_view parts[] = {text};
  FileSink sink(fd, true, env);
  for (int i = 0; i < 9; ++i) ASSERT_FALSE(sink.Write(parts, 1)) << "write " << i;
  // The ninth MiB asked for the first writeback; wait for the thread's flush to meet the fault.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (env.hits() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(env.hits(), 0) << "the writeback thread never flushed";
  EXPECT_EQ(sink.Write(parts, 1).system(), std::errc::io_error);
  const Error error = sink.Finish();
  EXPECT_EQ(error.system(), std::errc::io_error);
  EXPECT_EQ(error.reason(), ErrorFromErrno(EIO).reason());
  EXPECT_FALSE(env.Sync(fd)) << "the fault is reported once, as the system does";
  close(fd);
  EXPECT_EQ(dir.Read("out").size(), std::size_t{9} << 20) << "written after the failure";
}

}  // namespace
}  // namespace pointtool
