// The lines whose field 1 or 2 holds no number: read as records at 0 there, and counted by every
// path a line can take through the scan (read in full, passed over as far by the vector loop or
// after a closer look), on every instruction set, however the work is cut, and in UTF-16.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "nearest/find_nearest.h"
#include "nearest/nearest_pick.h"
#include "reference_nearest.h"
#include "support/numberless_cases.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::AmongFarRecords;
using testing::Counted;
using testing::Find;
using testing::FromUtf8;
using testing::NumberlessCase;
using testing::NumberlessCases;
using testing::Split;
using testing::TempDir;
using testing::Utf16File;

Counted CountOf(const Result<Nearest>& found) {
  EXPECT_TRUE(found.ok()) << testing::Describe(found);
  if (!found.ok()) return {~std::uint64_t{0}, 0};
  return {found->numberless.count, found->numberless.first_line};
}

// The same P and records in every form the scan reads: cut into reads and chunks of a few bytes
// on several threads, on each instruction set, and as UTF-16 of both byte orders.
void ExpectCounted(const std::string& contents, double px, double py, Counted expected) {
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  dir.Write("temp.txt", contents);
  const std::vector<Split> splits = {{1, 0, 128 << 10}, {3, 7, 5}, {4, 61, 13}, {0, 0, 1 << 17}};
  const int targets = static_cast<int>(PickTargetNames().size());
  for (int target = 0; target < targets; ++target) {
    ForcePickTarget(target);
    for (const Split& split : splits) {
      EXPECT_EQ(CountOf(Find(path, px, py, {split.threads, split.chunk_bytes, split.read_bytes})),
                expected)
          << PickTargetNames()[target] << " threads " << split.threads << " chunk "
          << split.chunk_bytes << " read " << split.read_bytes << " file "
          << ::testing::PrintToString(contents);
    }
  }
  ForcePickTarget(-1);
  for (const bool big_endian : {false, true}) {
    dir.Write("temp.txt", Utf16File(FromUtf8(contents), big_endian));
    EXPECT_EQ(CountOf(Find(path, px, py, {1, 0, 7})), expected)
        << "UTF-16, big-endian " << big_endian << " file " << ::testing::PrintToString(contents);
  }
}

// Each line alone among records that the scan passes over, as the first line (read in full),
// right after the nearest record and deep among the far ones.
TEST(NumberlessLinesTest, CountsEachSuchLineWhereverItLies) {
  for (const NumberlessCase& c : NumberlessCases()) {
    for (const int at : {1, 2, 40}) {
      SCOPED_TRACE("line " + std::to_string(at) + ": [" + c.line + "]");
      ExpectCounted(AmongFarRecords(c.line, at), 121.5, 31.2,
                    c.holds ? Counted{0, 0} : Counted{1, static_cast<std::uint64_t>(at)});
    }
  }
}

// Whole files: the count adds up over chunks, the first is the first of the file.
TEST(NumberlessLinesTest, CountsEveryLineOfAFileAndNamesTheFirst) {
  struct FileCase {
    std::string contents;
    Counted expected;
  };
  std::string all = "1.5,2.5,first\r\n";
  std::uint64_t line = 1, without = 0, first = 0;
  for (const NumberlessCase& c : NumberlessCases()) {
    for (int repeat = 0; repeat < 30; ++repeat, ++line) all += "100.0000,20.0000,far\r\n";
    all += c.line + "\n";
    ++line;
    if (!c.holds && without++ == 0) first = line;
  }
  const std::vector<FileCase> cases = {
      {"\r\n", {1, 1}},
      {"lon,lat,name\r\n121.5,31.2,a\r\n# comment\r\n\r\n1,2,b", {3, 1}},
      {"1,2,a\r\n3,4,b\r\n5,", {1, 3}},
      {"1,2,a\r\n3,4,b\r\n", {0, 0}},
      {all, {without, first}},
  };
  for (const FileCase& c : cases) ExpectCounted(c.contents, 121.5, 31.2, c.expected);
}

TEST(NumberlessLinesTest, CountsThemInAFileWhoseSizeSaysZero) {
  // The lines of /proc/self/status hold no ",": every one of them reads as 0, 0.
  std::ifstream status("/proc/self/status");
  std::uint64_t lines = 0;
  for (std::string line; std::getline(status, line);) ++lines;
  ASSERT_GT(lines, 0u);
  TempDir dir;
  std::filesystem::create_symlink("/proc/self/status", dir.path() / "temp.txt");
  for (const ScanOptions& options : {ScanOptions{}, ScanOptions{1, 0, 7}}) {
    EXPECT_EQ(CountOf(Find(dir.str() + "/temp.txt", 0, 0, options)), (Counted{lines, 1}));
  }
}

}  // namespace
}  // namespace pointtool
