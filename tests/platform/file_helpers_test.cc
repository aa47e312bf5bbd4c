// What is made over the Env: a whole write whatever the system's answers, and a scratch file
// that leaves nothing behind wherever it is made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/scratch_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "support/fault_env.h"
#include "support/program_files.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::FaultEnv;
using testing::TempDir;
using Call = FaultEnv::Call;
using Fault = FaultEnv::Fault;

// TMPDIR set to `dir` while it lives, and as it was afterwards.
class ScratchDirSet {
 public:
  explicit ScratchDirSet(const std::string& dir) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* was = std::getenv("TMPDIR")) was_ = was;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScratchDirSet() {
    if (was_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", was_.c_str(), 1);
    }
  }

 private:
  std::string was_;
};

// Reads once from offset 0, wherever writing has left off, and cuts the text to the bytes
// received. The buffer of 100 bytes is more than the texts used here need.
std::string Contents(Env& env, int fd) {
  std::string text(100, '\0');
  std::size_t got = 0;
  EXPECT_FALSE(env.Read(fd, text.data(), text.size(), 0, got));
  text.resize(got);
  return text;
}

TEST(ScratchFileTest, LeavesNothingInItsFolderWhetherOrNotTheSystemMakesUnnamedFiles) {
  // 0 leaves unnamed files allowed. The other two are errors by which a system or file system
  // refuses them, and a named file has to serve instead.
  for (const int refused : {0, EOPNOTSUPP, EISDIR}) {
    SCOPED_TRACE(refused);
    const TempDir dir;
    const ScratchDirSet scratch(dir.str());
    FaultEnv env;
    if (refused != 0) env.RefuseUnnamedFiles(refused);
    Result<UniqueFd> file = OpenScratchFile(env);
    ASSERT_TRUE(file.ok()) << file.error().reason();
    // Looked at while the file is still open: the name must already be gone and not wait for the
    // closing.
    EXPECT_EQ(testing::FilesIn(dir.path()), std::vector<std::string>{});
    ASSERT_FALSE(WriteAll(env, file->get(), "1,1,a\n", 6));
    EXPECT_EQ(Contents(env, file->get()), "1,1,a\n");
  }
}

TEST(ScratchFileTest, NamesTheFolderThatCannotHoldIt) {
  const TempDir dir;
  const std::string missing = dir.str() + "/none";
  const ScratchDirSet scratch(missing);
  EXPECT_EQ(ScratchDir(), missing);
  const Result<UniqueFd> file = OpenScratchFile(DefaultEnv());
  ASSERT_FALSE(file.ok());
  EXPECT_TRUE(file.error().Is(ErrorCode::kCannotCreate));
  EXPECT_EQ(file.error().system(), std::errc::no_such_file_or_directory);
  // The error names the folder, which the user can change, and not a file name made up inside it.
  EXPECT_EQ(file.error().path(), missing);
}

struct WriteCase {
  const char* what;
  FaultEnv::Rule rule;
  std::size_t written;  // the bytes in the file afterwards; npos: all
  int error;            // what WriteAll returns, or 0
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

constexpr std::size_t kAll = std::string::npos;

class WriteAllTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAllTest, WritesEveryByteOrTellsWhyNot) {
  const WriteCase& c = GetParam();
  const TempDir dir;
  const ScratchDirSet scratch(dir.str());
  FaultEnv env;
  Result<UniqueFd> file = OpenScratchFile(env);
  ASSERT_TRUE(file.ok());
  // Added after the scratch file is open, so the rule can act on nothing but the writing under
  // test.
  env.Add(c.rule);
  const std::string text = "121.5,31.25,甲\r\n122,31,乙\r\n";
  const Error error = WriteAll(env, file->get(), text.data(), text.size());
  // Without this a rule that never took effect would let the case pass as an ordinary write.
  EXPECT_GT(env.hits(), 0);
  EXPECT_EQ(error.system().value(), c.error);
  EXPECT_EQ(Contents(env, file->get()), text.substr(0, c.written));
}

// The first record takes 17 bytes: 12 up to the name, 3 for the name in UTF-8 and 2 for the line
// end. A disk full at 17 therefore leaves exactly that record in the file. Interrupted and short
// writes must be carried on to the end without an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAllTest,
    ::testing::Values(
        WriteCase{"InterruptedAtTheStart", {Call::Write, Fault::Interrupt, 0}, kAll, 0},
        WriteCase{"InterruptedInTheMiddle", {Call::Write, Fault::Interrupt, 9}, kAll, 0},
        WriteCase{"ShortAfterOneByte", {Call::Write, Fault::Short, 1}, kAll, 0},
        WriteCase{"ShortInTheMiddle", {Call::Write, Fault::Short, 17}, kAll, 0},
        WriteCase{"DiskFullAtTheStart", {Call::Write, Fault::Fail, 0, ENOSPC}, 0, ENOSPC},
        WriteCase{"DiskFullInTheMiddle", {Call::Write, Fault::Fail, 17, ENOSPC}, 17, ENOSPC}),
    [](const auto& test) { return std::string(test.param.what); });

// An owner that has been moved from must not close the descriptor, so it stays open while `third`
// holds it and is closed when the block ends. Stat gives an error once the descriptor is closed,
// which is how both states are told apart.
TEST(UniqueFdTest, ClosesOnceWhereverItIsMovedTo) {
  int fd = -1;
  ASSERT_FALSE(DefaultEnv().Open(AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC, 0, fd));
  struct stat info {};
  {
    UniqueFd first(DefaultEnv(), fd);
    UniqueFd second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), fd);
    UniqueFd third;
    third = std::move(second);
    EXPECT_FALSE(DefaultEnv().Stat(fd, info)) << "closed while still owned";
  }
  EXPECT_TRUE(DefaultEnv().Stat(fd, info)) << "left open";
}

}  // namespace
}  // namespace pointtool
