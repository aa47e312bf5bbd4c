// The readers, the writer and the batch query under the system's rarer answers, given by a fake
// file system at a chosen byte k: a signal (EINTR), a short read or write, a full disk (ENOSPC),
// a file size limit (EFBIG), a failing disk (EIO). A signal or a short transfer changes nothing
// the user sees. A failure shows one box naming the file and the system's reason; after a failed
// write the old latlon.txt is as it was, no temporary file is left and the random sequence has
// not moved. The batch fails with its warning, or at a failed write of its lines with the
// system's reason, the lines before it written.
// The real calls behind these faults are proved by the suites with a file size limit and a
// signal in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "clicks/gen_random_points.h"
#include "clicks/query_nearest.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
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
    [](const auto& test) { return std::string(test.param.what); });

// --- The batch query: both files read through the fake, its lines written through it into a
// file.

// 1,000 queries, on far records of PointList() and on the near one's side of it, about 14 kB:
// less than kMiddle, so that a read fault there meets the records file alone.
std::string QueryList() {
  std::string text;
  for (int i = 1; i <= 1000; ++i) {
    text += i % 3 == 0 ? std::string("121,31") : std::to_string(130 + i % 50) + ".5,40.25";
    text += ",q" + std::to_string(i) + "\r\n";
  }
  return text;
}

enum class Records {
  Plain,       // PointList()
  Utf16,       // the same as UTF-16 text, which the batch copies into a scratch file
  Utf16Named,  // the same where the system refuses O_TMPFILE for the scratch file
};

enum class From {
  TheStart,   // the fault is there from the first call
  TheNames,   // the fault comes once every query has its record, when the names are read again
};

enum class Ends {
  AsWithoutTheFault,
  WithTheWarning,    // no line written
  AtTheFailedWrite,  // the output fails with the rule's error at its byte `at`
};

struct BatchFaultCase {
  const char* what;
  Records records;
  From from;
  FaultEnv::Rule rule;
  Ends ends;
  std::string warning = {};  // for WithTheWarning; "{}" is the records file's path
};

void PrintTo(const BatchFaultCase& c, std::ostream* out) { *out << c.what; }

struct BatchFaultRun {
  Error error;
  std::string out;
};

// The batch over queries.txt and records.txt of `dir`, its lines written into out.txt through
// `env`, in small ranges, blocks and windows: the fault meets a range's start, a window of names
// and a block of lines in the middle.
BatchFaultRun RunBatch(const TempDir& dir, Env& env, std::function<void()> before_names = {}) {
  BatchOptions options;
  options.threads = 4;
  options.block_queries = 50;
  options.range_bytes = 4096;
  options.window_queries = 300;
  options.before_names = std::move(before_names);
  int fd = -1;
  BatchFaultRun run;
  run.error = env.Open(AT_FDCWD, dir.str() + "/out.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       0644, fd);
  if (run.error) return run;
  const UniqueFd out(env, fd);
  const std::string q = dir.str() + "/queries.txt", r = dir.str() + "/records.txt";
  run.error = NearestBatch(
      q, q, r, r,
      [&](std::string_view lines) { return WriteAll(env, out.get(), lines.data(), lines.size()); },
      NoProgress(), env, options);
  run.out = dir.Read("out.txt");
  return run;
}

class BatchFaultTableTest : public ::testing::TestWithParam<BatchFaultCase> {};

TEST_P(BatchFaultTableTest, FailsWithWhatTheSystemSaidAfterTheLinesBefore) {
  const BatchFaultCase& c = GetParam();
  TempDir dir;
  if (c.records == Records::Plain) {
    dir.Write("records.txt", PointList());
  } else {
    dir.Write("records.txt", testing::Utf16File(testing::FromUtf8(PointList()), false));
  }
  dir.Write("queries.txt", QueryList());
  const BatchFaultRun plain = RunBatch(dir, DefaultEnv());
  ASSERT_FALSE(plain.error) << NearestBatchWarning(plain.error);
  ASSERT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1000);

  FaultEnv env;
  if (c.records == Records::Utf16Named) env.RefuseUnnamedFiles();
  if (c.from == From::TheStart) env.Add(c.rule);
  const BatchFaultRun run = RunBatch(dir, env, [&] {
    if (c.from == From::TheNames) env.Add(c.rule);
  });
  EXPECT_GT(env.hits(), 0) << "the fault was never reached";
  switch (c.ends) {
    case Ends::AsWithoutTheFault:
      EXPECT_FALSE(run.error) << NearestBatchWarning(run.error);
      EXPECT_TRUE(run.out == plain.out) << "the lines differ from those without the fault";
      break;
    case Ends::WithTheWarning:
      EXPECT_EQ(NearestBatchWarning(run.error),
                testing::WithPath(c.warning, dir.str() + "/records.txt"));
      EXPECT_EQ(run.out, "");
      break;
    case Ends::AtTheFailedWrite:
      EXPECT_TRUE(run.error.Is(ErrorCode::kCannotWrite));
      EXPECT_EQ(run.error.reason(), Reason(c.rule.error));
      EXPECT_TRUE(run.out == plain.out.substr(0, c.rule.at)) << "not the bytes before the fault";
      break;
  }
}

constexpr std::uint64_t kOutputMiddle = 20011;  // inside a line, past several blocks of lines

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchFaultTableTest,
    ::testing::Values(
        // The loading of both files.
        BatchFaultCase{"ReadInterrupted", Records::Plain, From::TheStart,
                       {Call::Read, Fault::Interrupt, kMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"ReadShortInTheByteOrderMark", Records::Plain, From::TheStart,
                       {Call::Read, Fault::Short, 1}, Ends::AsWithoutTheFault},
        BatchFaultCase{"ReadShortInTheMiddle", Records::Plain, From::TheStart,
                       {Call::Read, Fault::Short, kMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"RecordsReadFails", Records::Plain, From::TheStart,
                       {Call::Read, Fault::Fail, kMiddle, EIO}, Ends::WithTheWarning, kCannotRead},
        BatchFaultCase{"Utf16ReadShortInsideACodeUnit", Records::Utf16, From::TheStart,
                       {Call::Read, Fault::Short, 2 * kMiddle + 1}, Ends::AsWithoutTheFault},
        BatchFaultCase{"Utf16ReadFails", Records::Utf16, From::TheStart,
                       {Call::Read, Fault::Fail, 2 * kMiddle, EIO}, Ends::WithTheWarning,
                       kCannotRead},
        // The scratch file that holds the UTF-16 file's text.
        BatchFaultCase{"Utf16CopyWrittenShortNamed", Records::Utf16Named, From::TheStart,
                       {Call::Write, Fault::Short, kMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"Utf16CopyDiskFull", Records::Utf16, From::TheStart,
                       {Call::Write, Fault::Fail, kMiddle, ENOSPC}, Ends::WithTheWarning,
                       "无法读取文件“{}”：" + Reason(ENOSPC)},
        // The names read again once every query has its record.
        BatchFaultCase{"NamesReadInterrupted", Records::Plain, From::TheNames,
                       {Call::Read, Fault::Interrupt, kMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"NamesReadShort", Records::Plain, From::TheNames,
                       {Call::Read, Fault::Short, kMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"NamesReadFails", Records::Plain, From::TheNames,
                       {Call::Read, Fault::Fail, kMiddle, EIO}, Ends::WithTheWarning,
                       "查询最近点失败：" + Reason(EIO)},
        // The lines written.
        BatchFaultCase{"OutputInterruptedAtTheStart", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Interrupt, 0}, Ends::AsWithoutTheFault},
        BatchFaultCase{"OutputInterruptedInTheMiddle", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Interrupt, kOutputMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"OutputShortAfterOneByte", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Short, 1}, Ends::AsWithoutTheFault},
        BatchFaultCase{"OutputShortInTheMiddle", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Short, kOutputMiddle}, Ends::AsWithoutTheFault},
        BatchFaultCase{"OutputDiskFullAtTheStart", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Fail, 0, ENOSPC}, Ends::AtTheFailedWrite},
        BatchFaultCase{"OutputDiskFullInTheMiddle", Records::Plain, From::TheStart,
                       {Call::Write, Fault::Fail, kOutputMiddle, ENOSPC}, Ends::AtTheFailedWrite}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace pointtool
