// The readers and the writer under the system's rarer answers, given by a fake file system at a
// chosen byte k: a signal (EINTR), a short read or write, a full disk (ENOSPC), a file size limit
// (EFBIG), a failing disk (EIO). A signal or a short transfer changes nothing the user sees. A
// failure shows one box naming the file and the system's reason; after a failed write the old
// latlon.txt is as it was, no temporary file is left and the random sequence has not moved.
// The real calls behind these faults are proved by the suites with a file size limit and a
// signal in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "clicks/gen_random_points.h"
#include "nearest/query.h"
#include "support/query_outcome.h"
#include "random/rand01.h"
#include "randpoints/plain_points.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "support/writer_outcome.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::FaultEnv;
using testing::FilesIn;
using testing::kOldFile;
using testing::MemoryForm;
using testing::TempDir;
using Call = FaultEnv::Call;
using Fault = FaultEnv::Fault;

constexpr const char* kPrefix = "自定义名称";

// 3,000 records around a single near one on line 2,000, about 60 kB: P = (121, 31) lies one
// degree west of it, every other record at least nine degrees away.
std::string PointList() {
  std::string text;
  for (int i = 1; i <= 3000; ++i) {
    if (i == 2000) {
      text += "122,31,near\r\n";
    } else {
      text += std::to_string(130 + i % 50) + ".5,40.25,far" + std::to_string(i) + "\r\n";
    }
  }
  return text;
}

const char* const kFound = "near,X=122,y=31,Dis=111319.9338,东";

std::string Reason(int error) { return std::strerror(error); }

enum class Action {
  Query,       // Command2 on the 8-bit point list
  QueryUtf16,  // Command2 on the same list as UTF-16 text
  Write,       // Command4 with the initial 30,000 records, an unnamed temporary file
  WriteNamed,  // the same where the system refuses O_TMPFILE
};

struct FaultCase {
  const char* what;
  Action action;
  FaultEnv::Rule rule;
  std::string box;  // empty: the click ends as without the fault; else its box, "{}" the path
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

void RunQuery(const FaultCase& c, FaultEnv& env) {
  TempDir dir;
  if (c.action == Action::QueryUtf16) {
    dir.Write("temp.txt", testing::Utf16File(testing::FromUtf8(PointList()), false));
  } else {
    dir.Write("temp.txt", PointList());
  }
  MemoryForm form(dir.str());
  form.Type(TextBox::Text1, "121,31");
  // Small chunks and reads on several threads: the fault meets a chunk's start, a carried line
  // and a read in the middle of a line.
  ScanOptions options;
  options.threads = 4;
  options.chunk_bytes = 4096;
  options.read_bytes = 1000;
  QueryNearest(form, options, NoProgress(), env);
  const std::string path = dir.str() + "/temp.txt";
  testing::ExpectQuery(form.Events(), c.box.empty() ? testing::Shows(kFound) : testing::Box(c.box),
                       path);
}

void RunWrite(const FaultCase& c, FaultEnv& env) {
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  if (c.action == Action::WriteNamed) env.RefuseUnnamedFiles();
  MemoryForm form(dir.str());
  RandState rand;
  GenRandomPoints(form, rand, NoProgress(), env);

  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"}) << "temporary file left";
  RandState plain;
  const std::string written =
      testing::MakePointsPlainly(plain, {100, 130, 20, 50}, 30000, kPrefix).bytes;
  if (c.box.empty()) {
    testing::ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
    EXPECT_TRUE(dir.Read("latlon.txt") == written) << "the file differs from a plain writer's";
  } else {
    testing::ExpectWriterClick(form.Events(), 0, testing::WithPath(c.box, dir.str() + "/latlon.txt"),
                               MessageIcon::Warning);
    EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
    plain = RandState();
  }
  EXPECT_EQ(Rand01(rand), Rand01(plain)) << "the sequence moved by other than two draws a record";
}

class FaultTableTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTableTest, ShowsWhatTheSystemSaidAndKeepsTheFiles) {
  const FaultCase& c = GetParam();
  FaultEnv env;
  env.Add(c.rule);
  if (c.action == Action::Query || c.action == Action::QueryUtf16) {
    RunQuery(c, env);
  } else {
    RunWrite(c, env);
  }
  EXPECT_GT(env.hits(), 0) << "the fault was never reached";
}

constexpr std::uint64_t kMiddle = 30011;    // inside a point list line, past several chunks
constexpr std::uint64_t kWriteAt = 500009;  // inside a line, in the middle of the random points

// The click ends as it would without the fault.
const std::string kAsWithoutTheFault;
const std::string kCannotRead = "无法读取文件“{}”：" + Reason(EIO);
const std::string kNoSpace = "无法写入文件“{}”：" + Reason(ENOSPC);
const std::string kTooLarge = "无法写入文件“{}”：" + Reason(EFBIG);
const std::string kCannotSave = "无法保存文件“{}”：" + Reason(EIO);

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTableTest,
    ::testing::Values(
        // The readers.
        FaultCase{"ReadInterruptedAtTheStart",
                  Action::Query,
                  {Call::Read, Fault::Interrupt, 0},
                  kAsWithoutTheFault},
        FaultCase{"ReadInterruptedInTheMiddle",
                  Action::Query,
                  {Call::Read, Fault::Interrupt, kMiddle},
                  kAsWithoutTheFault},
        FaultCase{"ReadShortInTheByteOrderMark",
                  Action::Query,
                  {Call::Read, Fault::Short, 1},
                  kAsWithoutTheFault},
        FaultCase{"ReadShortInTheMiddle",
                  Action::Query,
                  {Call::Read, Fault::Short, kMiddle},
                  kAsWithoutTheFault},
        FaultCase{
            "ReadFailsAtTheStart", Action::Query, {Call::Read, Fault::Fail, 0, EIO}, kCannotRead},
        FaultCase{"ReadFailsInTheMiddle",
                  Action::Query,
                  {Call::Read, Fault::Fail, kMiddle, EIO},
                  kCannotRead},
        FaultCase{"ReadFailsAtTheLastByte",
                  Action::Query,
                  {Call::Read, Fault::Fail, PointList().size() - 1, EIO},
                  kCannotRead},
        FaultCase{"Utf16ReadInterrupted",
                  Action::QueryUtf16,
                  {Call::Read, Fault::Interrupt, 2 * kMiddle},
                  kAsWithoutTheFault},
        FaultCase{"Utf16ReadShortInsideACodeUnit",
                  Action::QueryUtf16,
                  {Call::Read, Fault::Short, 2 * kMiddle + 1},
                  kAsWithoutTheFault},
        FaultCase{"Utf16ReadFails",
                  Action::QueryUtf16,
                  {Call::Read, Fault::Fail, 2 * kMiddle, EIO},
                  kCannotRead},
        // The writer.
        FaultCase{"WriteInterruptedAtTheStart",
                  Action::Write,
                  {Call::Write, Fault::Interrupt, 0},
                  kAsWithoutTheFault},
        FaultCase{"WriteInterruptedInTheMiddle",
                  Action::Write,
                  {Call::Write, Fault::Interrupt, kWriteAt},
                  kAsWithoutTheFault},
        FaultCase{"WriteShortAfterOneByte",
                  Action::Write,
                  {Call::Write, Fault::Short, 1},
                  kAsWithoutTheFault},
        FaultCase{"WriteShortInTheMiddle",
                  Action::Write,
                  {Call::Write, Fault::Short, kWriteAt},
                  kAsWithoutTheFault},
        FaultCase{"WriteShortNamed",
                  Action::WriteNamed,
                  {Call::Write, Fault::Short, kWriteAt},
                  kAsWithoutTheFault},
        FaultCase{
            "DiskFullAtTheStart", Action::Write, {Call::Write, Fault::Fail, 0, ENOSPC}, kNoSpace},
        FaultCase{"DiskFullInTheMiddle",
                  Action::Write,
                  {Call::Write, Fault::Fail, kWriteAt, ENOSPC},
                  kNoSpace},
        FaultCase{"DiskFullInTheMiddleNamed",
                  Action::WriteNamed,
                  {Call::Write, Fault::Fail, kWriteAt, ENOSPC},
                  kNoSpace},
        FaultCase{
            "SizeLimitAtTheStart", Action::Write, {Call::Write, Fault::Fail, 0, EFBIG}, kTooLarge},
        FaultCase{"SizeLimitAt64KiB",
                  Action::Write,
                  {Call::Write, Fault::Fail, 64 << 10, EFBIG},
                  kTooLarge},
        FaultCase{"SizeLimitInTheMiddleNamed",
                  Action::WriteNamed,
                  {Call::Write, Fault::Fail, kWriteAt, EFBIG},
                  kTooLarge},
        FaultCase{"FlushFails", Action::Write, {Call::Sync, Fault::Fail, 0, EIO}, kCannotSave},
        FaultCase{
            "FlushFailsNamed", Action::WriteNamed, {Call::Sync, Fault::Fail, 0, EIO}, kCannotSave}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pointtool
