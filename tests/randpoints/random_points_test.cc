#include "clicks/gen_random_points.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "cancel_at_poll.h"
#include "clicks/gen_known_point.h"
#include "open_files.h"
#include "plain_points.h"
#include "pointfile/point_record.h"
#include "pointfile/record_line.h"
#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "support/writer_outcome.h"
#include "text/number_text.h"
#include "text/readable_size.h"

namespace pointtool {
namespace {

using testing::FilesIn;
using testing::kOldFile;
using testing::MakePointsPlainly;
using testing::MemoryForm;
using testing::TempDir;

constexpr const char* kPrefix = "自定义名称";
// The lines of a file, each of which must end in CR LF.
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF: " << bytes.substr(start, 80);
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
    start = end + 2;
  }
  return lines;
}

// A state that has taken `draws` values.
RandState AfterDraws(std::uint64_t draws) {
  RandState rand;
  for (std::uint64_t i = 0; i < draws; ++i) Rand01(rand);
  return rand;
}

TEST(GenRandomPointsTest, InitialTextsGive30000NumberedPointsInTheBox) {
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  MemoryForm form(dir.str());
  // Command4 must be off and the new file already made when N is read (open, with or without a
  // name).
  bool disabled_at_read = false, file_made_at_read = false;
  form.while_reading = [&](TextBox box) {
    if (box != TextBox::Text7) return;
    disabled_at_read = !form.IsEnabled(Button::Command4);
    file_made_at_read = testing::OpenFileSizesIn(dir.path()).size() == 1;
  };
  // While "OK" is up the file is complete and Command4 usable.
  bool enabled_under_ok = false;
  std::string file_under_ok;
  form.while_message_shown = [&](const MemoryForm& shown) {
    enabled_under_ok = shown.IsEnabled(Button::Command4);
    file_under_ok = dir.Read("latlon.txt");
  };
  RandState rand;
  GenRandomPoints(form, rand);

  testing::ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  EXPECT_TRUE(disabled_at_read);
  EXPECT_TRUE(file_made_at_read);
  EXPECT_EQ(form.Reads(TextBox::Text7), 1);
  EXPECT_TRUE(enabled_under_ok);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});

  const std::string bytes = dir.Read("latlon.txt");
  EXPECT_EQ(file_under_ok, bytes);
  const std::vector<std::string> lines = CrLfLines(bytes);
  ASSERT_EQ(lines.size(), 30000u);
  // The first four values of the sequence in the box, worked out apart from this code (24-bit
  // draws of std::mt19937 from its default seed, 30 * r + 100 and 30 * r + 20 in Python's doubles).
  EXPECT_EQ(lines[0], "124.441710114479,24.0643084049225,自定义名称1");
  EXPECT_EQ(lines[1], "127.173756361008,45.0502568483353,自定义名称2");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(std::count(lines[k].begin(), lines[k].end(), ','), 2) << lines[k];
    const PointRecord record = ParsePointLine(lines[k]);
    ASSERT_EQ(record.name, kPrefix + std::to_string(k + 1));
    ASSERT_TRUE(record.longitude >= 100 && record.longitude < 130) << lines[k];
    ASSERT_TRUE(record.latitude >= 20 && record.latitude < 50) << lines[k];
  }

  RandState plain_rand;
  EXPECT_TRUE(bytes == MakePointsPlainly(plain_rand, {100, 130, 20, 50}, 30000, kPrefix).bytes);
  EXPECT_EQ(Rand01(rand), Rand01(plain_rand)) << "two draws a record, no more";
}

struct CountCase {
  const char* text7;
  std::uint64_t lines;
};

class CountTest : public ::testing::TestWithParam<CountCase> {};

// The whole part of N when it is at least 1, nothing otherwise; the old file is always replaced
// in full and "OK" always follows. Without a record no bound is read and nothing is drawn.
TEST_P(CountTest, WritesTheWholePartOfNRecords) {
  const CountCase& c = GetParam();
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, c.text7);
  RandState rand;
  GenRandomPoints(form, rand);

  testing::ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  const std::string bytes = dir.Read("latlon.txt");
  const std::vector<std::string> lines = CrLfLines(bytes);
  ASSERT_EQ(lines.size(), c.lines);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(ParsePointLine(lines[k]).name, kPrefix + std::to_string(k + 1));
  }
  RandState plain_rand;
  EXPECT_TRUE(bytes == MakePointsPlainly(plain_rand, {100, 130, 20, 50}, c.lines, kPrefix).bytes);
  EXPECT_EQ(Rand01(rand), Rand01(plain_rand)) << "two draws a record, no more";
  EXPECT_EQ(form.Reads(TextBox::Text7), 1);
  for (TextBox bound : {TextBox::Text3, TextBox::Text4, TextBox::Text5, TextBox::Text6}) {
    EXPECT_EQ(form.Reads(bound) > 0, c.lines > 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, CountTest,
                         ::testing::Values(CountCase{"2.9", 2}, CountCase{"1", 1},
                                           CountCase{"0", 0}, CountCase{"-3", 0},
                                           CountCase{"", 0}, CountCase{"abc", 0},
                                           CountCase{"0.99", 0},
                                           CountCase{"60000", 60000}));  // past 16 bits

struct BoundsCase {
  const char* what;
  std::array<const char*, 4> texts;  // Text3 to Text6
  std::function<bool(const PointRecord&, const std::string& line)> holds;
};

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// The bounds are used as they stand, in either order.
TEST_P(BoundsTest, UsesTheBoundsAsTheyStand) {
  const BoundsCase& c = GetParam();
  TempDir dir;
  MemoryForm form(dir.str());
  form.Type(TextBox::Text3, c.texts[0]);
  form.Type(TextBox::Text4, c.texts[1]);
  form.Type(TextBox::Text5, c.texts[2]);
  form.Type(TextBox::Text6, c.texts[3]);
  form.Type(TextBox::Text7, "3000");
  RandState rand;
  GenRandomPoints(form, rand);

  testing::ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  const std::string bytes = dir.Read("latlon.txt");
  const std::vector<std::string> lines = CrLfLines(bytes);
  ASSERT_EQ(lines.size(), 3000u);
  for (const std::string& line : lines) {
    ASSERT_TRUE(c.holds(ParsePointLine(line), line)) << c.what << ": " << line;
  }
  const PointBox box{TextToNum(c.texts[0]), TextToNum(c.texts[1]), TextToNum(c.texts[2]),
                     TextToNum(c.texts[3])};
  RandState plain_rand;
  EXPECT_TRUE(bytes == MakePointsPlainly(plain_rand, box, 3000, kPrefix).bytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoundsTest,
    ::testing::Values(
        BoundsCase{"equal longitudes",
                   {"120", "120", "20", "50"},
                   [](const PointRecord& r, const std::string& line) {
                     return line.rfind("120,", 0) == 0 && r.longitude == 120 &&
                            r.latitude >= 20 && r.latitude < 50;
                   }},
        BoundsCase{"reversed bounds",
                   {"130", "100", "50", "20"},
                   [](const PointRecord& r, const std::string&) {
                     return r.longitude > 100 && r.longitude <= 130 && r.latitude > 20 &&
                            r.latitude <= 50;
                   }},
        BoundsCase{"negative box",
                   {"-75.5", "-75.25", "-0.001", "0"},
                   [](const PointRecord& r, const std::string&) {
                     return r.longitude >= -75.5 && r.longitude < -75.25 &&
                            r.latitude >= -0.001 && r.latitude < 0;
                   }}),
    testing::NameByWhat());

// One click's file, from the window and sequence given.
std::string Click(MemoryForm& form, RandState& rand, const TempDir& dir) {
  GenRandomPoints(form, rand);
  return dir.Read("latlon.txt");
}

// The same clicks after a fresh start give the same files; every draw of a run, the other
// actions' included, moves the points.
TEST(GenRandomPointsTest, SameClicksAfterAFreshStartGiveTheSameFile) {
  TempDir dir;
  std::array<std::string, 2> first, second;
  for (int run = 0; run < 2; ++run) {
    MemoryForm form(dir.str());
    form.Type(TextBox::Text7, "500");
    RandState rand;
    first[run] = Click(form, rand, dir);
    second[run] = Click(form, rand, dir);
  }
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(second[0], second[1]);
  EXPECT_NE(first[0], second[0]) << "the second click must go on with the sequence";

  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, "500");
  RandState rand;
  GenKnownPoint(form, rand);
  const std::string after_known_point = Click(form, rand, dir);
  EXPECT_NE(after_known_point, first[0]);
  RandState plain_rand = AfterDraws(2);
  EXPECT_EQ(after_known_point,
            MakePointsPlainly(plain_rand, {100, 130, 20, 50}, 500, kPrefix).bytes);
}

// The new file is made like any other file of the program, not private to its owner.
TEST(GenRandomPointsTest, NewFileTakesThePermissionsTheUmaskGives) {
  for (auto [mask, mode] : {std::pair{022, 0644}, std::pair{027, 0640}, std::pair{002, 0664}}) {
    TempDir dir;
    MemoryForm form(dir.str());
    form.Type(TextBox::Text7, "10");
    const mode_t old_mask = umask(static_cast<mode_t>(mask));
    RandState rand;
    GenRandomPoints(form, rand);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "latlon.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode)) << "umask " << std::oct << mask;
  }
}

// After a failure: the warning names the file and the reason, Command4 is usable again, no "OK",
// the old file is as it was, no temporary file is left and the sequence has not moved.
void ExpectNothingChanged(const MemoryForm& form, const RandState& rand, const std::string& path,
                          const std::string& reason) {
  testing::ExpectWriterClick(form.Events(), 0, ::testing::HasSubstr("“" + path + "”"),
                             MessageIcon::Warning);
  ASSERT_EQ(form.Messages().size(), 1u);
  EXPECT_NE(form.Messages()[0].find(reason), std::string::npos) << form.Messages()[0];
  EXPECT_TRUE(form.IsEnabled(Button::Command4));
  RandState copy = rand, fresh;
  EXPECT_EQ(Rand01(copy), Rand01(fresh)) << "a failed click must leave the sequence alone";
}

struct FailureCase {
  const char* what;
  // Prepares the program directory inside `dir` and the window; returns the program directory.
  std::function<std::string(const TempDir& dir, MemoryForm& form)> setup;
  std::string reason;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, KeepsTheOldFileAndSaysWhy) {
  const FailureCase& c = GetParam();
  TempDir dir;
  MemoryForm typed;  // what the case types; the window proper needs the directory first
  const std::string program_dir = c.setup(dir, typed);
  MemoryForm form(program_dir);
  for (TextBox box :
       {TextBox::Text3, TextBox::Text4, TextBox::Text5, TextBox::Text6, TextBox::Text7}) {
    form.Type(box, typed.Text(box));
  }
  const std::vector<std::string> files_before = FilesIn(dir.path());
  const bool had_old_file = std::filesystem::is_regular_file(program_dir + "/latlon.txt");
  RandState rand;
  GenRandomPoints(form, rand);

  ExpectNothingChanged(form, rand, program_dir + "/latlon.txt", c.reason);
  EXPECT_EQ(FilesIn(dir.path()), files_before) << c.what;
  if (had_old_file) {
    EXPECT_EQ(dir.Read("latlon.txt"), kOldFile) << c.what;
  }
}

std::string WithOldFile(const TempDir& dir) {
  dir.Write("latlon.txt", kOldFile);
  return dir.str();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureTest,
    ::testing::Values(
        FailureCase{"program directory missing",
                    [](const TempDir& dir, MemoryForm&) { return dir.str() + "/gone"; },
                    std::strerror(ENOENT)},
        FailureCase{"program directory is a file",
                    [](const TempDir& dir, MemoryForm&) {
                      dir.Write("plain", "not a directory");
                      return dir.str() + "/plain";
                    },
                    std::strerror(ENOTDIR)},
        FailureCase{"latlon.txt is a directory",
                    [](const TempDir& dir, MemoryForm&) {
                      std::filesystem::create_directory(dir.path() / "latlon.txt");
                      return dir.str();
                    },
                    std::strerror(EISDIR)},
        FailureCase{"longitude overflows",
                    [](const TempDir& dir, MemoryForm& form) {
                      form.Type(TextBox::Text3, "-1E308");
                      form.Type(TextBox::Text4, "1E308");
                      return WithOldFile(dir);
                    },
                    "第1个点的经度"},
        FailureCase{"latitude overflows",
                    [](const TempDir& dir, MemoryForm& form) {
                      form.Type(TextBox::Text5, "1E308");
                      form.Type(TextBox::Text6, "-1E308");
                      return WithOldFile(dir);
                    },
                    "第1个点的纬度"},
        FailureCase{"bound too large to read",
                    [](const TempDir& dir, MemoryForm& form) {
                      form.Type(TextBox::Text4, "1E400");
                      return WithOldFile(dir);
                    },
                    "经度"},
        FailureCase{"N far beyond any counter",
                    [](const TempDir& dir, MemoryForm& form) {
                      form.Type(TextBox::Text7, "1E300");
                      return WithOldFile(dir);
                    },
                    "“1E300”太大"},
        FailureCase{"N just past 2^53",
                    [](const TempDir& dir, MemoryForm& form) {
                      form.Type(TextBox::Text7, "9007199254740994");
                      return WithOldFile(dir);
                    },
                    "9007199254740992"}));

// The lines cannot fit into the free space: refused before a line is written (writing them
// would only fill the disk), saying how much they need at least and how much is free.
TEST(GenRandomPointsTest, RefusesACountTheDiskCannotHold) {
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, "1E12");
  RandState rand;
  GenRandomPoints(form, rand);

  const std::string path = dir.str() + "/latlon.txt";
  ExpectNothingChanged(form, rand, path, "1000000000000个点至少要占");
  // At least 32,888,888,888,902 bytes: 21 a line for "0,0,", the prefix and CR LF, and the
  // digits of the record numbers; 29.91 TiB, rounded up to three digits.
  const std::regex expected("无法生成文件“" + path +
                            "”：1000000000000个点至少要占30\\.0 TiB，而文件所在的磁盘只剩[0-9.]+ "
                            "(B|KiB|MiB|GiB|TiB)可用。");
  EXPECT_TRUE(std::regex_match(form.Messages()[0], expected)) << form.Messages()[0];
  EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

// With every coordinate "0" the file has exactly the least size the check assumes: the check
// never refuses a file that would fit.
TEST(GenRandomPointsTest, ZeroBoxGivesTheLeastSize) {
  TempDir dir;
  MemoryForm form(dir.str());
  for (TextBox bound : {TextBox::Text3, TextBox::Text4, TextBox::Text5, TextBox::Text6}) {
    form.Type(bound, "0");
  }
  form.Type(TextBox::Text7, "123456");
  RandState rand;
  GenRandomPoints(form, rand);
  ASSERT_EQ(form.Messages(), std::vector<std::string>{"OK"});
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "latlon.txt"),
            LeastLinesSize(123456, std::string(kPrefix).size()));
}

struct CancelCase {
  const char* what;
  const char* text7;
  int at;  // the poll that finds the click cancelled
  bool named;
};

class CancelledClickTest : public ::testing::TestWithParam<CancelCase> {};

// A click cancelled (the program is being ended) abandons the file as a failure does, but shows
// no box: the program is about to end. Also when every line is written, or none was to be.
TEST_P(CancelledClickTest, AbandonsTheFileWithoutABox) {
  const CancelCase& c = GetParam();
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  MemoryForm form(dir.str());
  form.Type(TextBox::Text7, c.text7);
  const testing::CancelAtPoll progress(c.at);
  RandState rand;
  testing::FaultEnv env;
  if (c.named) env.RefuseUnnamedFiles();
  GenRandomPoints(form, rand, progress, env);

  const auto& events = form.Events();
  ASSERT_EQ(events.size(), 2u) << "a box was shown";
  EXPECT_FALSE(events[0].enabled);
  EXPECT_TRUE(events[1].enabled);
  EXPECT_TRUE(form.IsEnabled(Button::Command4));
  EXPECT_GE(progress.polls(), c.at);
  RandState fresh;
  EXPECT_EQ(Rand01(rand), Rand01(fresh)) << "a cancelled click must leave the sequence alone";
  EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CancelledClickTest,
    ::testing::Values(CancelCase{"BeforeTheFirstLine", "30000", 1, false},
                      CancelCase{"PartWay", "1000000", 4, false},
                      CancelCase{"PartWayNamed", "1000000", 4, true},
                      CancelCase{"AfterTheLastLine", "2", 2, false},
                      CancelCase{"AfterTheLastLineNamed", "2", 2, true},
                      CancelCase{"NoLineToWrite", "0", 1, false}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
