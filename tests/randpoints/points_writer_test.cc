#include "randpoints/points_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <string>

#include "cancel_at_poll.h"
#include "hang_guard.h"
#include "plain_points.h"
#include "support/case_name.h"
#include "support/counting_progress.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::CountingProgress;
using testing::MakePointsPlainly;
using testing::TempDir;

constexpr const char* kPrefix = "自定义名称";

// Runs WritePoints into a fresh file and gives back its bytes.
struct WriteRun {
  Error error;
  std::string bytes;
};
WriteRun RunWriter(RandState& rand, const PointBox& box, std::uint64_t count,
                   const WriterOptions& options, const Progress& progress = NoProgress()) {
  TempDir dir;
  const std::string path = (dir.path() / "points.txt").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  EXPECT_GE(fd, 0);
  WriteRun run;
  run.error = WritePoints(fd, rand, box, count, kPrefix, progress, options, DefaultEnv());
  close(fd);
  run.bytes = dir.Read("points.txt");
  return run;
}

struct SplitCase {
  std::uint64_t count;
  unsigned workers;
  std::size_t block_records;
};

class BlockWriterTest : public ::testing::TestWithParam<SplitCase> {};

// However the records are cut into blocks and shared among threads, the file is the one the
// plain writer makes, and exactly two draws per record are taken.
TEST_P(BlockWriterTest, WritesTheBytesOfThePlainWriter) {
  const SplitCase& c = GetParam();
  const PointBox box{-10.5, 170.25, 60, -45};
  RandState rand, plain_rand;
  const WriteRun run = RunWriter(rand, box, c.count, {c.workers, c.block_records});
  const testing::PlainPoints plain = MakePointsPlainly(plain_rand, box, c.count, kPrefix);

  EXPECT_FALSE(run.error) << run.error.reason();
  ASSERT_FALSE(plain.error);
  EXPECT_EQ(run.bytes.size(), plain.bytes.size());
  EXPECT_TRUE(run.bytes == plain.bytes) << "the block writer's bytes differ from the plain ones";
  EXPECT_EQ(Rand01(rand), Rand01(plain_rand)) << "drew a different number of values";
}

INSTANTIATE_TEST_SUITE_P(
    Splits, BlockWriterTest,
    ::testing::Values(SplitCase{0, 3, 7},        // nothing at all
                      SplitCase{1, 3, 7},        // one short block
                      SplitCase{7, 3, 7},        // one full block
                      SplitCase{8, 3, 7},        // a last block of one record
                      SplitCase{1000, 3, 7},     // the ring of blocks reused many times
                      SplitCase{1000, 8, 1},     // one record a block
                      SplitCase{500, 40, 3},     // more workers than blocks in the ring
                      SplitCase{3000, 0, 100},   // everything on the caller's thread
                      SplitCase{20000, 4, 2048}));  // the default block size

struct OverflowCase {
  const char* what;
  PointBox box;
  const char* coordinate;  // the detail that names it
};

class OverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// A coordinate that is not finite stops the writer at the first record, as the plain writer
// stops, whether or not threads are used.
TEST_P(OverflowTest, StopsAtTheOverflowingCoordinate) {
  const OverflowCase& c = GetParam();
  for (unsigned workers : {0u, 3u}) {
    RandState rand, plain_rand;
    const WriteRun run = RunWriter(rand, c.box, 100, {workers, 7});
    const testing::PlainPoints plain = MakePointsPlainly(plain_rand, c.box, 100, kPrefix);
    ASSERT_EQ(plain.error.code(), ErrorCode::kOverflow) << c.what;
    EXPECT_EQ(run.error.code(), ErrorCode::kOverflow) << c.what;
    EXPECT_EQ(run.error.count(), plain.error.count()) << c.what;
    EXPECT_EQ(run.error.detail(), c.coordinate) << c.what;
    EXPECT_EQ(plain.error.detail(), c.coordinate) << c.what;
    EXPECT_EQ(run.bytes, "") << c.what;
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Boxes, OverflowTest,
    ::testing::Values(OverflowCase{"longitude span too large", {-1e308, 1e308, 20, 50}, "经度"},
                      OverflowCase{"latitude span too large", {100, 130, 1e308, -1e308}, "纬度"},
                      OverflowCase{"infinite bound", {100, kInf, 20, 50}, "经度"},
                      OverflowCase{"infinite minimum", {100, 130, -kInf, 50}, "纬度"}),
    testing::NameByWhat());

// A descriptor that cannot be written: the system's reason comes back and the threads end.
TEST(BlockWriterFailureTest, ReportsTheWriteError) {
  TempDir dir;
  dir.Write("points.txt", "");
  const std::string path = (dir.path() / "points.txt").string();
  for (unsigned workers : {0u, 3u}) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    RandState rand;
    const Error error = WritePoints(fd, rand, {100, 130, 20, 50}, 1000, kPrefix, NoProgress(),
                                    {workers, 7}, DefaultEnv());
    close(fd);
    EXPECT_EQ(error.code(), ErrorCode::kCannotWrite);
    EXPECT_EQ(error.system().value(), EBADF);
  }
}

// The system reports a failed writeback to one flush only. Whichever flush that is, the
// writer's own or the final one that the caller makes, the failure must reach the caller.
TEST(BlockWriterFailureTest, PassesOnAWritebackFailureThatTheSystemReportsOnce) {
  TempDir dir;
  const std::string path = (dir.path() / "points.txt").string();
  for (unsigned workers : {0u, 3u}) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    testing::FaultEnv env;
    env.Add({testing::FaultEnv::Call::Sync, testing::FaultEnv::Fault::Lost, 1, EIO});
    RandState rand;
    // About 17 MB: the writer asks for writeback twice on the way.
    const Error error = WritePoints(fd, rand, {100, 130, 20, 50}, 300000, kPrefix, NoProgress(),
                                    {workers, 2048}, env);
    const bool by_writer = error.Is(ErrorCode::kCannotWrite) && error.system().value() == EIO;
    const bool by_final_flush = !error && env.Sync(fd).system().value() == EIO;
    EXPECT_TRUE(by_writer || by_final_flush) << workers << " workers";
    close(fd);
  }
}

// The progress learns the count first and then, once per write, the records that the file
// now holds in addition: never more than are on the disk, and all of them in the end.
TEST(WriterProgressTest, ReportsTheRecordsOfEachWriteAsTheyReachTheFile) {
  struct Case {
    std::uint64_t count;
    unsigned workers;
    std::size_t block_records;
  };
  for (const Case& c : {Case{1000, 0, 7}, Case{1000, 3, 7}, Case{5, 3, 7}, Case{20000, 4, 2048}}) {
    TempDir dir;
    const std::string path = (dir.path() / "points.txt").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    std::atomic<bool> behind{false};
    const CountingProgress progress([&](std::uint64_t done) {
      const std::string bytes = dir.Read("points.txt");
      if (static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n')) != done) {
        behind = true;
      }
    });
    RandState rand;
    const Error error = WritePoints(fd, rand, {100, 130, 20, 50}, c.count, kPrefix, progress,
                                    {c.workers, c.block_records}, DefaultEnv());
    close(fd);
    const std::string what = "count " + std::to_string(c.count) + " workers " +
                             std::to_string(c.workers);
    EXPECT_FALSE(error) << what;
    EXPECT_EQ(progress.begins(), 1) << what;
    EXPECT_EQ(progress.total(), c.count) << what;
    EXPECT_EQ(progress.done(), c.count) << what;
    EXPECT_FALSE(progress.advanced_before_begin()) << what;
    EXPECT_FALSE(behind) << what << ": a report did not match the lines in the file";
    EXPECT_LE(progress.calls(), (c.count + c.block_records - 1) / c.block_records) << what;
  }
}

struct CancelCase {
  unsigned workers;
  int at;       // the poll that finds it cancelled
  int records;  // the lines written before, or -1 for a run of whole blocks short of the end
};

class CancelledWriterTest : public ::testing::TestWithParam<CancelCase> {};

// Polled before each write, a cancellation stops the writer there: what was written is the
// start of the plain file, and the threads end.
TEST_P(CancelledWriterTest, StopsBeforeTheNextWrite) {
  const CancelCase& c = GetParam();
  constexpr std::uint64_t kCount = 1000;
  constexpr std::size_t kBlock = 7;
  const PointBox box{100, 130, 20, 50};
  RandState rand, plain_rand;
  const testing::CancelAtPoll progress(c.at);
  const WriteRun run = RunWriter(rand, box, kCount, {c.workers, kBlock}, progress);
  const std::string plain = MakePointsPlainly(plain_rand, box, kCount, kPrefix).bytes;

  EXPECT_EQ(run.error.code(), ErrorCode::kCancelled);
  ASSERT_LT(run.bytes.size(), plain.size());
  EXPECT_EQ(plain.compare(0, run.bytes.size(), run.bytes), 0) << "not the start of the file";
  const auto lines = static_cast<std::size_t>(std::count(run.bytes.begin(), run.bytes.end(), '\n'));
  if (c.records >= 0) {
    EXPECT_EQ(lines, static_cast<std::size_t>(c.records));
  } else {
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(lines % kBlock, 0u) << "a block written in part";
  }
}

INSTANTIATE_TEST_SUITE_P(Polls, CancelledWriterTest,
                         ::testing::Values(CancelCase{0, 1, 0},    // before the first line
                                           CancelCase{0, 5, 28},   // after four blocks
                                           CancelCase{3, 1, 0},
                                           CancelCase{3, 5, -1}));  // batches of ready blocks

// A pipe whose reader stops reading holds a write up only until the progress is cancelled: the
// writer waits for room in slices, polling it, and gives up, on either path.
TEST(StalledStreamTest, AWriteIntoAPipeThatNobodyReadsEndsOnceCancelled) {
  for (const unsigned workers : {0u, 3u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    testing::HangGuard guard(std::chrono::seconds(10), [&] { testing::ReadToEnd(ends[0]); });
    // Far more than the pipe holds; cancelled once it has been full for a while.
    const testing::CancelAtPoll progress(25);
    RandState rand;
    const Error error = WritePoints(ends[1], rand, {100, 130, 20, 50}, 100000, kPrefix, progress,
                                    {workers, 2048}, DefaultEnv());
    close(ends[1]);
    EXPECT_FALSE(guard.Release()) << "the writer waited for the reader";
    close(ends[0]);
    EXPECT_EQ(error.code(), ErrorCode::kCancelled);
    EXPECT_GE(progress.polls(), 25);
  }
}

}  // namespace
}  // namespace pointtool
