// Ten thousand rounds of every action through the in-memory window, failing clicks included,
// must end holding what they held after a warm-up: the same open descriptors, the same
// threads, and no more memory than a stated margin.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "clicks/calc_foot.h"
#include "clicks/gen_known_point.h"
#include "clicks/gen_random_points.h"
#include "clicks/gen_segment.h"
#include "clicks/query_nearest.h"
#include "process_stats.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::MemoryForm;
using testing::TempDir;

constexpr int kWarmUpRounds = 500;
constexpr int kRounds = 10'000;
constexpr std::int64_t kKiB = 1024;
// Every click allocates and frees; what stays must be noise. One block lost a round, however
// small (malloc hands out at least 32 bytes), makes 320 KB over the rounds.
constexpr std::int64_t kMaxHeapGrowth = 256 * kKiB;
constexpr std::int64_t kMaxResidentGrowth = 4 * 1024 * kKiB;

struct Snapshot {
  int fds = testing::OpenFdCount();
  int threads = testing::ThreadCount();
  std::int64_t heap = testing::HeapInUseBytes();
  std::int64_t resident = testing::ResidentBytes();
};

class EnduranceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // latlon.txt is flushed to the disk at every click; on a disk that alone would take
    // minutes. Memory-backed files keep the rounds fast and change nothing else.
    if (std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0) {
      setenv("TMPDIR", "/dev/shm", 1);
    }
  }
};

// Every action once, and every failure that a click can meet once. Returns whether the
// window shows what each click should leave: one "OK" in `form`, three warnings in `lost`,
// both buttons usable.
bool Round(MemoryForm& form, MemoryForm& lost, RandState& rand, int round) {
  form.ClearEvents();
  lost.ClearEvents();
  form.Select(round % 2 == 0 ? OptionButton::Option1 : OptionButton::Option2);

  GenKnownPoint(form, rand);
  QueryNearest(form);           // temp.txt of three records
  GenRandomPoints(form, rand);  // three records
  GenSegment(form, rand);
  CalcFoot(form);
  QueryNearest(lost);           // no temp.txt
  GenRandomPoints(lost, rand);  // no directory
  CalcFoot(lost);               // the initial Text8: both ends at (0, 0)

  return form.Messages() == std::vector<std::string>{"OK"} && lost.Messages().size() == 3 &&
         form.Text(TextBox::Text2) != "返回最近点的名称和坐标" &&
         form.Text(TextBox::Text9).rfind("垂足：", 0) == 0 &&
         form.IsEnabled(Button::Command2) && form.IsEnabled(Button::Command4) &&
         lost.IsEnabled(Button::Command2) && lost.IsEnabled(Button::Command4);
}

TEST_F(EnduranceTest, TenThousandRoundsOfEveryActionHoldNothingMore) {
  TempDir dir;
  dir.Write("temp.txt", "121.45,31.25,甲\r\n121.5,31.2,乙\r\n121,31,丙\r\n");
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, "3");
  MemoryForm lost(dir.str() + "/gone");
  lost.Type(TextBox::Text7, "3");
  RandState rand;

  int bad_rounds = 0;
  for (int round = 0; round < kWarmUpRounds; ++round) {
    bad_rounds += !Round(form, lost, rand, round);
  }
  const Snapshot before;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    bad_rounds += !Round(form, lost, rand, round);
    if (round % 1000 == 999) {
      ASSERT_EQ(testing::OpenFdCount(), before.fds) << "after round " << round + 1;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const Snapshot after;

  std::printf("[ measured ] %d rounds of 8 clicks in %.2f s on %u cores\n", kRounds, took.count(),
              std::thread::hardware_concurrency());
  std::printf("[ measured ] descriptors %d -> %d, threads %d -> %d\n", before.fds, after.fds,
              before.threads, after.threads);
  std::printf("[ measured ] heap in use %+lld bytes, resident %+lld KiB\n",
              static_cast<long long>(after.heap - before.heap),
              static_cast<long long>((after.resident - before.resident) / kKiB));

  EXPECT_EQ(bad_rounds, 0);
  ASSERT_GT(before.fds, 0);
  EXPECT_EQ(after.fds, before.fds);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_LT(after.heap - before.heap, kMaxHeapGrowth);
  EXPECT_LT(after.resident - before.resident, kMaxResidentGrowth);
  const std::string last = dir.Read("latlon.txt");
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 3) << last;
}

}  // namespace
}  // namespace pointtool
