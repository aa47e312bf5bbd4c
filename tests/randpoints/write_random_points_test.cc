// The random point file's value interface: what WriteRandomPoints leaves and returns for each
// way it can end, the record count that N gives, and the warning each error makes.
#include "randpoints/random_points.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "cancel_at_poll.h"
#include "open_files.h"
#include "plain_points.h"
#include "pointfile/record_line.h"
#include "randpoints/points_warning.h"
#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::FaultEnv;
using testing::FilesIn;
using testing::kOldFile;
using testing::TempDir;

// Least and greatest longitude, then least and greatest latitude; the two overflow rows below show
// which pair is which.
constexpr PointBox kBox{100, 130, 20, 50};

// The faults of FaultEnv, and a system whose writes find no memory left.
class CaseEnv : public FaultEnv {
 public:
  // Throws before the base class sees the call, so none of these bytes reach the file. The "no
  // memory" row expects WriteRandomPoints to turn the exception into a kSystem error instead of
  // letting it escape.
  Error Write(int fd, const iovec* parts, int count, std::size_t& wrote) override {
    if (no_memory) throw std::bad_alloc();
    return FaultEnv::Write(fd, parts, count, wrote);
  }
  bool no_memory = false;
};

// One way for a run to end: what the two callbacks give, how the folder or system is changed
// first, and what must come back. The two ask counts are exact, so a callback run twice fails the
// row as surely as one left out.
struct WriteCase {
  const char* what;
  Result<std::uint64_t> count;  // what the count callback gives
  PointBox box;
  // Changes the folder (latlon.txt there holds kOldFile) or the system; returns the path.
  std::function<std::string(const TempDir& dir, CaseEnv& env)> prepare;
  ErrorCode code;
  // Called for every row, success included, so it must hold a function: calling an empty
  // std::function throws. Rows with nothing to check pass NoPayload.
  std::function<void(const Error&)> payload;  // checks what the error carries
  int count_asks;
  int box_asks;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

// The prepare step of rows that leave the folder alone; the fault rows also call it for their
// path.
std::string Latlon(const TempDir& dir, CaseEnv&) { return dir.str() + "/latlon.txt"; }

void NoPayload(const Error&) {}

// The number is captured by value because the returned check runs long after this call has ended.
std::function<void(const Error&)> SystemSays(int number) {
  return [number](const Error& error) { EXPECT_EQ(error.system().value(), number); };
}

class WriteRandomPointsTest : public ::testing::TestWithParam<WriteCase> {};

// On success the file holds the plain writer's lines and the sequence moved two draws a record;
// on any failure the old file, nothing else in the folder, and the sequence unmoved. The count
// is asked for once the temporary file exists, the box only when records are to be written.
TEST_P(WriteRandomPointsTest, ReturnsWhatHappenedAndKeepsTheOldFileOnFailure) {
  const WriteCase& c = GetParam();
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  CaseEnv env;
  // Has to run before files_before is listed: the link or socket that some rows make must count as
  // already there, or the comparison after the run would take it for a leftover.
  const std::string path = c.prepare(dir, env);
  int count_asks = 0, box_asks = 0;
  std::size_t open_at_count = 0;
  // The count callback also notes how many files are open in the folder at that moment. One is
  // expected, the temporary file, which shows that it was made before the count was asked for.
  const PointsInput input{[&] {
                            ++count_asks;
                            open_at_count = testing::OpenFileSizesIn(dir.path()).size();
                            return c.count;
                          },
                          [&] {
                            ++box_asks;
                            return c.box;
                          }};
  const testing::CancelAtPoll cancel(1);
  // The expected code also picks the progress object: only a row that expects kCancelled is handed
  // the cancelling one.
  const bool cancelled = c.code == ErrorCode::kCancelled;
  const std::vector<std::string> files_before = FilesIn(dir.path());
  RandState rand;
  const Progress& progress = cancelled ? static_cast<const Progress&>(cancel) : NoProgress();
  const Error error = WriteRandomPoints(path, input, rand, progress, env);

  EXPECT_EQ(error.code(), c.code) << error.reason();
  c.payload(error);
  EXPECT_EQ(count_asks, c.count_asks);
  EXPECT_EQ(box_asks, c.box_asks);
  // Rows that fail before the count is asked for leave open_at_count at 0, so they have nothing to
  // compare.
  if (count_asks > 0) {
    EXPECT_EQ(open_at_count, 1u) << "asked before the file was made";
  }
  // Holds for success too: the new file takes over the name latlon.txt, so the listing stays the
  // same.
  EXPECT_EQ(FilesIn(dir.path()), files_before) << "a temporary file was left";
  // Starts in the same state as rand. After a failure it is left as it is, after a success the
  // plain writer draws from it, and the last check compares the next draw of both.
  RandState plain_rand;
  if (error) {
    if (fs::is_regular_file(dir.path() / "latlon.txt")) {
      EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
    }
  } else {
    // The EXPECT on the code does not end the test, so a row whose count is an error could still
    // get here if the call wrongly succeeded; such a Result must not be dereferenced.
    const std::uint64_t records = c.count.ok() ? *c.count : 0;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, thousands of lines
    // each.
    EXPECT_TRUE(dir.Read("latlon.txt") ==
                testing::MakePointsPlainly(plain_rand, c.box, records, kNamePrefix).bytes);
  }
  EXPECT_EQ(Rand01(rand), Rand01(plain_rand)) << "the sequence moved by other than the records";
}

constexpr double kInf = HUGE_VAL;

// The last two numbers of a row tell how far its run gets: 0, 0 ends before the count is wanted,
// 1, 0 has the count but no record to write, 1, 1 reaches the records.
INSTANTIATE_TEST_SUITE_P(
    Ends, WriteRandomPointsTest,
    ::testing::Values(
        WriteCase{"saved", std::uint64_t{3000}, kBox, Latlon, ErrorCode::kNone, NoPayload, 1, 1},
        WriteCase{"no record", std::uint64_t{0}, kBox, Latlon, ErrorCode::kNone, NoPayload, 1, 0},
        WriteCase{"folder missing", std::uint64_t{5}, kBox,
                  [](const TempDir& dir, CaseEnv&) { return dir.str() + "/gone/latlon.txt"; },
                  ErrorCode::kCannotCreate, SystemSays(ENOENT), 0, 0},
        WriteCase{"loop of links", std::uint64_t{5}, kBox,
                  [](const TempDir& dir, CaseEnv&) {
                    // The link's target is its own name, relative to the same folder, so following
                    // it never arrives and the system answers ELOOP.
                    fs::create_symlink("loop", dir.path() / "loop");
                    return dir.str() + "/loop";
                  },
                  ErrorCode::kCannotCreate, SystemSays(ELOOP), 0, 0},
        WriteCase{"socket", std::uint64_t{5}, kBox,
                  [](const TempDir& dir, CaseEnv&) {
                    const std::string path = dir.str() + "/socket";
                    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    // sun_path is a small fixed array. The path must be shorter than it, since
                    // strncpy would cut a longer one and bind a different name from the one
                    // returned.
                    EXPECT_LT(path.size(), sizeof address.sun_path);
                    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                    // Binding is what creates the socket's name in the folder; nothing needs to
                    // listen on it.
                    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                    close(fd);  // the socket's name stays
                    return path;
                  },
                  ErrorCode::kNotRegularFile,
                  [](const Error& error) { EXPECT_EQ(error.detail(), "socket"); }, 0, 0},
        WriteCase{"count too large", RecordCount(1e300, "1E300"), kBox, Latlon,
                  ErrorCode::kTooLarge,
                  [](const Error& error) {
                    // The error made by RecordCount comes back from WriteRandomPoints with its
                    // limit and the text of N intact.
                    EXPECT_EQ(error.limit(), kMaxRecords);
                    EXPECT_EQ(error.detail(), "1E300");
                  },
                  1, 0},
        WriteCase{"more than the disk holds", std::uint64_t{1000000000000}, kBox, Latlon,
                  ErrorCode::kDiskFull,
                  [](const Error& error) {
                    // Count carries the least bytes needed and limit the bytes free. Even at one
                    // byte a line, 1000000000000 records need 10^12 bytes, so the row relies on a
                    // disk with less room than the lines take.
                    EXPECT_EQ(error.count(),
                              LeastLinesSize(1000000000000, std::string(kNamePrefix).size()));
                    EXPECT_LT(error.limit(), error.count());
                    EXPECT_EQ(error.detail(), "1000000000000");
                  },
                  1, 0},
        WriteCase{"longitude overflows", std::uint64_t{5}, {-1e308, 1e308, 20, 50}, Latlon,
                  ErrorCode::kOverflow,
                  [](const Error& error) {
                    // The span 1e308 - (-1e308) is 2e308, past the largest double of about
                    // 1.8e308, so the first record already fails. Records are numbered from 1.
                    EXPECT_EQ(error.count(), 1u);
                    EXPECT_EQ(error.detail(), "经度");
                  },
                  1, 1},
        WriteCase{"latitude infinite", std::uint64_t{5}, {100, 130, 20, kInf}, Latlon,
                  ErrorCode::kOverflow,
                  [](const Error& error) {
                    EXPECT_EQ(error.count(), 1u);
                    EXPECT_EQ(error.detail(), "纬度");
                  },
                  1, 1},
        WriteCase{"write fails", std::uint64_t{3000}, kBox,
                  [](const TempDir& dir, CaseEnv& env) {
                    env.Add({FaultEnv::Call::Write, FaultEnv::Fault::Fail, 1000, EIO});
                    return Latlon(dir, env);
                  },
                  ErrorCode::kCannotWrite, SystemSays(EIO), 1, 1},
        WriteCase{"flush fails", std::uint64_t{3000}, kBox,
                  [](const TempDir& dir, CaseEnv& env) {
                    // The records have been written by now, yet a failed flush is reported as
                    // kCannotReplace, not kCannotWrite, and the old file must still be in place.
                    env.Add({FaultEnv::Call::Sync, FaultEnv::Fault::Fail, 0, EIO});
                    return Latlon(dir, env);
                  },
                  ErrorCode::kCannotReplace, SystemSays(EIO), 1, 1},
        WriteCase{"cancelled", std::uint64_t{3000}, kBox, Latlon, ErrorCode::kCancelled,
                  NoPayload, 1, 1},
        WriteCase{"no memory", std::uint64_t{3000}, kBox,
                  [](const TempDir& dir, CaseEnv& env) {
                    env.no_memory = true;
                    return Latlon(dir, env);
                  },
                  ErrorCode::kSystem,
                  [](const Error& error) {
                    EXPECT_EQ(error.system(), std::errc::not_enough_memory);
                    EXPECT_EQ(error.detail(), "std::bad_alloc");
                  },
                  1, 1}),
    testing::NameByWhat());

// What the click's failed writes need of RecordCount: the whole part of N from 1 to 2^53.
TEST(RecordCountTest, TakesTheWholePartOfNUpTo2To53) {
  struct Case {
    double n;
    std::uint64_t count;
  };
  // The fraction is dropped, not rounded: 2.9 gives 2 and 0.99 gives 0. Negatives and NaN count as
  // 0 without an error; converting them straight to an unsigned integer would be undefined.
  for (const Case& c : {Case{2.9, 2}, Case{1, 1}, Case{0.99, 0}, Case{0, 0}, Case{-3, 0},
                        Case{NAN, 0}, Case{-kInf, 0}, Case{9007199254740992.0, kMaxRecords}}) {
    const Result<std::uint64_t> count = RecordCount(c.n, "n");
    ASSERT_TRUE(count.ok()) << c.n;
    EXPECT_EQ(*count, c.count) << c.n;
  }
  // 9007199254740994 is 2^53 + 2, the next double after the limit, as 2^53 + 1 has no double of
  // its own.
  for (const double n : {9007199254740994.0, 1e300, kInf}) {
    EXPECT_EQ(RecordCount(n, "n").error().code(), ErrorCode::kTooLarge) << n;
  }
}

// The warning of each error, whole, for the file shown as "/d/latlon.txt".
TEST(PointsWarningTest, SaysWhyInTheWindowsWords) {
  // The bounds are texts, so a warning can show 1E400 although no double holds it. The overflow
  // rows use the first two for longitude and the last two for latitude.
  const BoundTexts bounds = {"-1E308", "1E308", "1E400", "-5"};
  const auto system = [](ErrorCode code, int number) {
    return Error(code, std::error_code(number, std::generic_category()));
  };
  struct Case {
    Error error;
    std::string warning;
  };
  const std::string in = "“/d/latlon.txt”：";
  // No error and a cancelled run both give an empty warning. In the disk row 1536 / 1024 is shown
  // as 1.50 KiB, while 1023 stays in bytes, one short of the next unit.
  const Case cases[] = {
      {Error(), ""},
      {Error(ErrorCode::kCancelled), ""},
      {system(ErrorCode::kCannotCreate, ENOENT), "无法创建文件" + in + std::strerror(ENOENT)},
      {system(ErrorCode::kCannotCreate, ELOOP),
       "无法创建文件" + in + "符号链接绕成了环（或一连超过40个），找不到最终要写的文件。"},
      {Error(ErrorCode::kNotRegularFile).WithDetail("block device"),
       "无法写入文件" + in + "它是块设备（磁盘或分区），写入会毁掉上面的数据。"},
      {Error(ErrorCode::kNotRegularFile).WithDetail("socket"),
       "无法写入文件" + in + "它是套接字，不能当作文件写入。"},
      {RecordCount(1e300, "1E300").error(),
       "无法生成文件" + in + "点的数量“1E300”太大，记录号最多只能数到9007199254740992。"},
      {Error(ErrorCode::kUnencodable).WithDetail("自定义名称"),
       "无法生成文件" + in + "文件的编码" + FileCodepage() + "无法表示名称“自定义名称”。"},
      {Error(ErrorCode::kDiskFull).WithAmounts(1536, 1023).WithDetail("64"),
       "无法生成文件" + in + "64个点至少要占1.50 KiB，而文件所在的磁盘只剩1023 B可用。"},
      {Error(ErrorCode::kOverflow).WithAmounts(7, 0).WithDetail("经度"),
       "无法生成文件" + in + "第7个点的经度超出了数值范围（经度最小值“-1E308”，最大值“1E308”）。"},
      {Error(ErrorCode::kOverflow).WithAmounts(1, 0).WithDetail("纬度"),
       "无法生成文件" + in + "第1个点的纬度超出了数值范围（纬度最小值“1E400”，最大值“-5”）。"},
      {system(ErrorCode::kCannotWrite, EFBIG), "无法写入文件" + in + std::strerror(EFBIG)},
      {system(ErrorCode::kCannotReplace, EIO), "无法保存文件" + in + std::strerror(EIO)},
      {system(ErrorCode::kSystem, ENOMEM).WithDetail("std::bad_alloc"),
       "无法生成文件" + in + "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointsWarning(c.error, "/d/latlon.txt", bounds), c.warning);
  }
}

}  // namespace
}  // namespace pointtool
