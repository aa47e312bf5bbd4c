// The query as values: what FindNearest returns for each kind of file and point, and the warning
// that each of its failures is told with.
#include "nearest/find_nearest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "nearest/result_text.h"
#include "progress/progress.h"
#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"
#include "text/fields.h"

namespace pointtool {
namespace {

using testing::FaultEnv;
using testing::TempDir;
using testing::Utf16File;
using testing::WithPath;

// What stands at the path that the query is given.
enum class Target {
  kFile,       // temp.txt holding `contents`
  kMissing,    // nothing
  kFolder,     // a directory
  kPipe,       // a named pipe
  // The rows' fault starts at byte 8, so `contents` must be longer than that for it to be met. In
  // "1,2,a\r\n3,4,b\r\n" the first record ends with byte 6 and the fault lies inside the second,
  // so a complete record has been read and still must not be returned.
  kReadFails,  // temp.txt holding `contents`, whose reads from byte 8 on fail with EIO
};

// One row of the table, filled by position: the members with defaults come last, so a row that
// sets `max_line` or `cancelled` must also spell out those before it.
struct FindCase {
  const char* what;
  std::string p;  // as typed, read by the window's rules
  std::string contents;
  // For a failure this is what Code() builds.
  std::string found;    // the result as Shown() gives it
  // Left empty where none is compared: for a found record and for kCancelled.
  std::string warning;  // the warning for a failure, "{}" standing for the path
  Target target = Target::kFile;
  std::size_t max_line = kMaxPointLineBytes;
  bool cancelled = false;  // the progress is cancelled from the start
};

// googletest finds this by argument-dependent lookup, so it has to stay in FindCase's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.what; }

const char* DirectionName(Direction direction) {
  // Without a default label the compiler can warn when a Direction is added and not named here.
  switch (direction) {
    case Direction::kEast:
      return "east";
    case Direction::kNorth:
      return "north";
    case Direction::kWest:
      return "west";
    case Direction::kSouth:
      return "south";
    case Direction::kNone:
      break;
  }
  return "none";
}

// Every part of a result, or the code and line of a failure.
std::string Shown(const Result<Nearest>& found) {
  // Holds only the numbers and fixed words, which have a bounded length. The name may be of any
  // length, so it is appended outside the buffer, where snprintf cannot cut it. 17 significant
  // digits tell any two doubles apart, so comparing the text compares the exact values.
  char text[200];
  if (found.ok()) {
    const Nearest& n = *found;
    std::snprintf(text, sizeof text, "line %llu at %.17g,%.17g d=%.17g %s%s name=",
                  static_cast<unsigned long long>(n.line), n.at.x, n.at.y, n.distance,
                  DirectionName(n.direction), n.from_utf16 ? " utf16" : "");
    return text + n.name;
  }
  std::snprintf(text, sizeof text, "error %d line %llu", static_cast<int>(found.error().code()),
                static_cast<unsigned long long>(found.error().line()));
  return text;
}

std::string Code(ErrorCode code, int line = 0) {
  return "error " + std::to_string(static_cast<int>(code)) + " line " + std::to_string(line);
}

class AlwaysCancelled final : public Progress {
 public:
  bool Cancelled() const override { return true; }
};

class FindNearestTest : public ::testing::TestWithParam<FindCase> {};

// Sets up the target, runs the query once and compares the result as text, then turns a failure
// into its warning and compares that too.
TEST_P(FindNearestTest, FindsTheRecordOrTellsWhyNot) {
  const FindCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  FaultEnv env;
  switch (c.target) {
    case Target::kReadFails:
      // Adds the fault, then falls through to write the file, since the open must succeed for a
      // read to fail.
      env.Add({FaultEnv::Call::Read, FaultEnv::Fault::Fail, 8, EIO});
      [[fallthrough]];
    case Target::kFile:
      dir.Write("temp.txt", c.contents);
      break;
    case Target::kMissing:
      break;
    case Target::kFolder:
      std::filesystem::create_directory(path);
      break;
    case Target::kPipe:
      // Nobody opens the other end, so a plain blocking open for reading would hang the test
      // instead of failing it.
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
  }
  ScanOptions options;
  // Threads, chunk and read sizes keep their defaults; the scan tests vary those.
  options.max_line_bytes = c.max_line;
  const AlwaysCancelled cancelled;
  const Progress& progress = c.cancelled ? static_cast<const Progress&>(cancelled) : NoProgress();

  const Result<Nearest> found = FindNearest({NumberField(c.p, 1), NumberField(c.p, 2)}, path,
                                            options, progress, env);
  EXPECT_EQ(Shown(found), c.found);
  // The order matters: error() is asked for only once ok() is known to be false.
  if (!found.ok() && !found.error().Is(ErrorCode::kCancelled)) {
    // `found` is const, so the detail goes onto a copy. It carries P as typed, which the warning
    // for a P out of range quotes, such as “1e999,0”.
    Error error = found.error();
    EXPECT_EQ(NearestWarning(error.WithDetail(c.p), path), WithPath(c.warning, path));
  }
}

// Little-endian, with the nearer record second, so the row also checks that lines are counted in
// UTF-16. U+4EBA must come back as the UTF-8 bytes of 人.
const std::string kUtf16 = Utf16File(u"9,9,far\r\n3,4,\u4eba\r\n", false);

INSTANTIATE_TEST_SUITE_P(
    Table, FindNearestTest,
    ::testing::Values(
        FindCase{"first of a tie, east", "0,0", "1,0,first\r\n0,1,second\r\n-1,0,third\r\n",
                 "line 1 at 1,0 d=1 east name=first", ""},
        FindCase{"north after a farther one", "0,0", "5,5,far\r\n0,2,N\r\n",
                 "line 2 at 0,2 d=2 north name=N", ""},
        FindCase{"west", "1,0", "-2,0.5,W\r\n",
                 "line 1 at -2,0.5 d=3.0413812651491097 west name=W", ""},
        FindCase{"south", "0,0", "0,-3,S", "line 1 at 0,-3 d=3 south name=S", ""},
        FindCase{"diagonal", "0,0", "1,1,D\r\n",
                 "line 1 at 1,1 d=1.4142135623730951 none name=D", ""},
        FindCase{"on P", "5,5", "5,5,A\r\n5,5,B\r\n", "line 1 at 5,5 d=0 none name=A", ""},
        FindCase{"name bytes as they stand", "0,0", "3,4,\xC8\xCB ,x\r\n",
                 "line 1 at 3,4 d=5 north name=\xC8\xCB ", ""},
        FindCase{"UTF-16 name in UTF-8", "0,0", kUtf16,
                 "line 2 at 3,4 d=5 north utf16 name=人", ""},
        FindCase{"far records passed over", "0,0", "1e400,0,huge\r\n1e200,1e200,far\r\n2,0,b\r\n",
                 "line 3 at 2,0 d=2 east name=b", ""},
        FindCase{"P not finite, nothing read", "1e999,0", "", Code(ErrorCode::kNotFinite),
                 "已知点P“1e999,0”的坐标超出了数值范围，无法计算距离。", Target::kMissing},
        FindCase{"missing", "0,0", "", Code(ErrorCode::kCannotOpen),
                 "无法打开文件“{}”：No such file or directory", Target::kMissing},
        FindCase{"folder", "0,0", "", Code(ErrorCode::kCannotOpen),
                 "无法打开文件“{}”：Is a directory", Target::kFolder},
        FindCase{"pipe", "0,0", "", Code(ErrorCode::kNotRegularFile),
                 "无法读取文件“{}”：它不是普通文件。", Target::kPipe},
        FindCase{"read fails", "0,0", "1,2,a\r\n3,4,b\r\n", Code(ErrorCode::kCannotRead),
                 "无法读取文件“{}”：Input/output error", Target::kReadFails},
        FindCase{"odd UTF-16 length", "0,0", Utf16File(u"1,2,a\r\n", true) + "x",
                 Code(ErrorCode::kOddUtf16Length),
                 "文件“{}”是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，"
                 "无法读取。"},
        FindCase{"line too long", "0,0", "1,2,a\r\n123456789,0\r\n",
                 Code(ErrorCode::kLineTooLong, 2), "文件“{}”第2行太长，不是点的记录。",
                 Target::kFile, 8},
        FindCase{"no line", "0,0", "", Code(ErrorCode::kNoRecord),
                 "文件“{}”中没有任何点，无法查询最近点。"},
        FindCase{"first record not finite", "0,0", "1e400,0,a\r\n1e200,1e200,b\r\n",
                 Code(ErrorCode::kNotFinite, 1),
                 "文件“{}”第1行的坐标超出了数值范围，无法计算距离。"},
        FindCase{"first record too far", "0,0", "1e200,1e200,a\r\n1e400,0,b\r\n",
                 Code(ErrorCode::kTooFar, 1),
                 "文件“{}”第1行的点离已知点P太远，距离超出了数值范围。"},
        FindCase{"cancelled", "0,0", "1,2,a\r\n", Code(ErrorCode::kCancelled), "", Target::kFile,
                 kMaxPointLineBytes, true},
        // The user asked for no more: no warning, even for a file that cannot be opened.
        FindCase{"cancelled before a failure", "0,0", "", Code(ErrorCode::kCancelled), "",
                 Target::kMissing, kMaxPointLineBytes, true},
        // P's failure comes first, before any poll.
        FindCase{"cancelled with P not finite", "0,1e400", "", Code(ErrorCode::kNotFinite),
                 "已知点P“0,1e400”的坐标超出了数值范围，无法计算距离。", Target::kMissing,
                 kMaxPointLineBytes, true}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
