#include "randpoints/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/program_files.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::FaultEnv;
using testing::FilesIn;
using testing::kOldFile;
using testing::TempDir;

constexpr const char* kNew = "1,2,the new file\r\n";

bool IsTemporaryName(const std::string& name) {
  return name.size() == 17 && name.rfind("latlon.txt.", 0) == 0;
}

void WriteText(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

struct PathCase {
  const char* what;
  int refusal;  // how the file system refuses an O_TMPFILE, as each kind reads; 0: it does not
  bool named;   // the named temporary file is expected

  // The system, refusing O_TMPFILE as the case says.
  void Prepare(FaultEnv& env) const {
    if (refusal != 0) env.RefuseUnnamedFiles(refusal);
  }
};

const PathCase kPaths[] = {
    {"Unnamed", 0, false},
    {"NamedWhereNotSupported", EOPNOTSUPP, true},
    {"NamedOnAKernelWithoutIt", EISDIR, true},
    {"NamedWhereRefused", EINVAL, true},
};

// The unnamed way needs a file system that offers it; the temporary directory's normally does.
bool Offered(const PathCase& path, const TempDir& dir) {
  if (path.named) return true;
  const int dir_fd = open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  close(dir_fd);
  return fd >= 0;
}

// What stands at the target's name before the commit.
struct Before {
  const char* what;
  enum { Nothing, OldFile, FileMadeMeanwhile } stands;
};

class FileReplacementTest
    : public ::testing::TestWithParam<std::tuple<PathCase, Before>> {};

// The target has the new contents and nothing else is left in the directory, however the target
// stood; until the commit the old file is untouched, and only the named way shows a second file.
TEST_P(FileReplacementTest, CommitPutsTheNewFileInPlace) {
  const auto& [path, before] = GetParam();
  TempDir dir;
  if (!Offered(path, dir)) GTEST_SKIP() << dir.str() << " offers no O_TMPFILE";
  if (before.stands == Before::OldFile) dir.Write("latlon.txt", kOldFile);
  FaultEnv env;
  path.Prepare(env);
  FileReplacement file(env);
  ASSERT_FALSE(file.Create(dir.str() + "/latlon.txt"));
  ASSERT_GE(file.fd(), 0);
  WriteText(file.fd(), kNew);

  std::vector<std::string> during = FilesIn(dir.path());
  if (before.stands == Before::OldFile) {
    EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
    during.erase(std::find(during.begin(), during.end(), "latlon.txt"));
  }
  if (path.named) {
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(IsTemporaryName(during[0])) << during[0];
  } else {
    EXPECT_EQ(during, std::vector<std::string>{}) << "the unnamed file has a name";
  }
  if (before.stands == Before::FileMadeMeanwhile) dir.Write("latlon.txt", kOldFile);

  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.fd(), -1);
  EXPECT_EQ(dir.Read("latlon.txt"), kNew);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

INSTANTIATE_TEST_SUITE_P(Ways, FileReplacementTest,
                         ::testing::Combine(::testing::ValuesIn(kPaths),
                                            ::testing::Values(
                                                Before{"NoFile", Before::Nothing},
                                                Before{"OldFile", Before::OldFile},
                                                Before{"FileMadeMeanwhile",
                                                       Before::FileMadeMeanwhile})),
                         testing::NameByWhat());

class FileReplacementFailureTest : public ::testing::TestWithParam<PathCase> {};

// Abandoned, by a call or by going out of scope, the old file stays and nothing else is left.
TEST_P(FileReplacementFailureTest, AbandonLeavesTheOldFileAlone) {
  const PathCase& path = GetParam();
  TempDir dir;
  if (!Offered(path, dir)) GTEST_SKIP() << dir.str() << " offers no O_TMPFILE";
  dir.Write("latlon.txt", kOldFile);
  for (bool by_call : {true, false}) {
    FaultEnv env;
  path.Prepare(env);
  FileReplacement file(env);
    ASSERT_FALSE(file.Create(dir.str() + "/latlon.txt"));
    WriteText(file.fd(), kNew);
    if (by_call) {
      file.Abandon();
      EXPECT_EQ(file.fd(), -1);
      EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
    }
  }
  EXPECT_EQ(dir.Read("latlon.txt"), kOldFile);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

// A directory that took the target's name meanwhile cannot be replaced: the commit says so and
// leaves no temporary name behind, also where the unnamed file had been given one.
TEST_P(FileReplacementFailureTest, CommitOverADirectoryFailsAndCleansUp) {
  const PathCase& path = GetParam();
  TempDir dir;
  if (!Offered(path, dir)) GTEST_SKIP() << dir.str() << " offers no O_TMPFILE";
  FaultEnv env;
  path.Prepare(env);
  FileReplacement file(env);
  ASSERT_FALSE(file.Create(dir.str() + "/latlon.txt"));
  WriteText(file.fd(), kNew);
  fs::create_directory(dir.path() / "latlon.txt");

  const Error error = file.Commit();
  EXPECT_EQ(error.system(), std::errc::is_a_directory) << error.reason();
  EXPECT_EQ(file.fd(), -1);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "latlon.txt"));
}

INSTANTIATE_TEST_SUITE_P(Ways, FileReplacementFailureTest, ::testing::ValuesIn(kPaths),
                         testing::NameByWhat());

}  // namespace
}  // namespace pointtool
