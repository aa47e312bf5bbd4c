// The batch's reading of a point list: the lines whose field 1 or 2 holds no number are records
// at 0 there, and counted, however the file is cut among threads and in every form of text.
#include "nearest_batch/point_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/numberless_cases.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::AmongFarRecords;
using testing::Counted;
using testing::FromUtf8;
using testing::NumberlessCase;
using testing::NumberlessCases;
using testing::TempDir;
using testing::Utf16File;

Counted Load(const std::string& path, const LoadOptions& options, std::uint64_t& records) {
  PointTable table;
  const Error error = table.Load(path, NoProgress(), DefaultEnv(), options);
  EXPECT_FALSE(error) << error.reason();
  records = table.points().size();
  return {table.numberless().count, table.numberless().first_line};
}

// The file as bytes of the code page, cut into ranges of a few bytes on several threads, and as
// UTF-16 of both byte orders (read from a copy).
void ExpectCounted(const std::string& contents, std::uint64_t lines, Counted expected) {
  TempDir dir;
  const std::string path = dir.str() + "/points.txt";
  dir.Write("points.txt", contents);
  std::uint64_t records = 0;
  for (const LoadOptions& options :
       {LoadOptions{}, LoadOptions{3, 7}, LoadOptions{4, 61}, LoadOptions{2, 1}}) {
    EXPECT_EQ(Load(path, options, records), expected)
        << "threads " << options.threads << " range " << options.range_bytes << " file "
        << ::testing::PrintToString(contents);
    EXPECT_EQ(records, lines);  // each is a record all the same
  }
  for (const bool big_endian : {false, true}) {
    dir.Write("points.txt", Utf16File(FromUtf8(contents), big_endian));
    EXPECT_EQ(Load(path, {3, 7}, records), expected)
        << "UTF-16, big-endian " << big_endian << " file " << ::testing::PrintToString(contents);
  }
}

TEST(PointTableTest, CountsTheLinesWithoutANumberWhereverTheyLie) {
  for (const NumberlessCase& c : NumberlessCases()) {
    for (const int at : {1, 2, 40, 60}) {
      SCOPED_TRACE("line " + std::to_string(at) + ": [" + c.line + "]");
      ExpectCounted(AmongFarRecords(c.line, at), 60,
                    c.holds ? Counted{0, 0} : Counted{1, static_cast<std::uint64_t>(at)});
    }
  }
  ExpectCounted("lon,lat,name\r\n1,2,a\r\n# comment\n\r5,", 5, {4, 1});
}

TEST(PointTableTest, CountsThemInAFileWhoseSizeSaysZero) {
  // The lines of /proc/self/status hold no ",": every one of them reads as 0, 0.
  std::ifstream status("/proc/self/status");
  std::uint64_t lines = 0;
  for (std::string line; std::getline(status, line);) ++lines;
  ASSERT_GT(lines, 0u);
  TempDir dir;
  std::filesystem::create_symlink("/proc/self/status", dir.path() / "points.txt");
  std::uint64_t records = 0;
  EXPECT_EQ(Load(dir.str() + "/points.txt", {3, 7}, records), (Counted{lines, 1}));
  EXPECT_EQ(records, lines);
}

}  // namespace
}  // namespace pointtool
