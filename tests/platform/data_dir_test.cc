/*
 * Checks how the program settles on its data folder, from the command line to a folder ready for
 * use. TakeDirOption takes a named folder out of the arguments, ProcessDataDirFacts gathers what
 * the process knows of itself, ChooseDataDir turns such facts into a kind and a path, and
 * FindDataDir goes on to create the folder and seed it with the sample. The choice is tested on
 * invented paths, while finding works on a real scratch tree laid out as an installation. The
 * order of precedence throughout is a named folder, then a writable program folder that is not an
 * installation, then the user's data folder.
 */
#include "platform/data_dir.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The paths in the facts are invented, so the expected folder has to follow from the facts alone.
// `dir` is empty where no folder can be chosen.
struct ChoiceCase {
  const char* what;
  DataDirFacts facts;
  DataDirKind kind;
  const char* dir;
};

// Fixes the working and program folders so that the cases differ just in the four values that
// decide. No folder is named here; Named adds that on top.
DataDirFacts Facts(bool writable, bool installed, std::string xdg, std::string home) {
  DataDirFacts facts;
  facts.working_dir = "/work";
  facts.program_dir = "/opt/pointtool";
  facts.program_dir_writable = writable;
  facts.installed = installed;
  facts.xdg_data_home = std::move(xdg);
  facts.home = std::move(home);
  return facts;
}

// Takes the facts by value and returns them changed, so a case can wrap facts that would choose
// another folder and show that the name wins.
DataDirFacts Named(std::string dir, DataDirFacts facts) {
  facts.dir_given = true;
  facts.dir_option = std::move(dir);
  return facts;
}

class ChooseDataDirTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseDataDirTest, PicksTheFolder) {
  const ChoiceCase& c = GetParam();
  const DataDirChoice choice = ChooseDataDir(c.facts);
  EXPECT_EQ(choice.kind, c.kind);
  EXPECT_EQ(choice.dir, c.dir);
}

// A relative name is joined to the working folder and then tidied: "../set/./a" from /work becomes
// /set/a. A home of "/" must not give a double separator, so the result is
// /.local/share/pointtool. With neither XDG_DATA_HOME nor a home the kind is still UserData and
// the empty path tells that there is none.
INSTANTIATE_TEST_SUITE_P(
    Rule, ChooseDataDirTest,
    ::testing::Values(
        ChoiceCase{"writable program dir", Facts(true, false, "/x", "/home/u"),
                   DataDirKind::ProgramDir, "/opt/pointtool"},
        ChoiceCase{"unwritable program dir with XDG_DATA_HOME", Facts(false, false, "/x", "/home/u"),
                   DataDirKind::UserData, "/x/pointtool"},
        ChoiceCase{"unwritable program dir without XDG_DATA_HOME", Facts(false, false, "", "/home/u"),
                   DataDirKind::UserData, "/home/u/.local/share/pointtool"},
        ChoiceCase{"writable but installed, as for root in usr bin",
                   Facts(true, true, "", "/root"), DataDirKind::UserData,
                   "/root/.local/share/pointtool"},
        ChoiceCase{"relative XDG_DATA_HOME is ignored", Facts(false, false, "data", "/home/u"),
                   DataDirKind::UserData, "/home/u/.local/share/pointtool"},
        ChoiceCase{"trailing separators dropped", Facts(false, false, "/x//", "/home/u/"),
                   DataDirKind::UserData, "/x/pointtool"},
        ChoiceCase{"home is the root folder", Facts(false, false, "", "/"), DataDirKind::UserData,
                   "/.local/share/pointtool"},
        ChoiceCase{"no home at all", Facts(false, false, "", ""), DataDirKind::UserData, ""},
        ChoiceCase{"dir wins over a writable program dir",
                   Named("/data/points", Facts(true, false, "/x", "/home/u")), DataDirKind::Named,
                   "/data/points"},
        ChoiceCase{"dir wins over the user data folder",
                   Named("/data/points/", Facts(false, true, "/x", "/home/u")), DataDirKind::Named,
                   "/data/points"},
        ChoiceCase{"relative dir taken from the working folder",
                   Named("../set/./a", Facts(false, true, "/x", "/home/u")), DataDirKind::Named,
                   "/set/a"},
        ChoiceCase{"dir dot is the working folder", Named(".", Facts(true, false, "", "")),
                   DataDirKind::Named, "/work"}),
    testing::NameByWhat());

// A program laid out as installed: prefix/bin holds it, prefix/share/pointtool the sample.
class FindDataDirTest : public ::testing::Test {
 protected:
  // Every path in the facts lies under the scratch folder, so the tests never reach the real
  // user's data. The xdg and home folders are named but deliberately not made: creating them is
  // part of what FindDataDir has to do.
  void SetUp() override {
    fs::create_directories(root_.path() / "prefix/bin");
    fs::create_directories(root_.path() / "prefix/share/pointtool");
    root_.Write("prefix/share/pointtool/temp.txt", kSample);
    facts_.working_dir = root_.str();
    facts_.program_dir = (root_.path() / "prefix/bin").string();
    facts_.installed = true;
    facts_.sample = (root_.path() / "prefix/share/pointtool/temp.txt").string();
    facts_.xdg_data_home = (root_.path() / "xdg").string();
    facts_.home = (root_.path() / "home").string();
  }

  // The order of a directory listing is unspecified, so the result suits folders expected to hold
  // one entry or none.
  std::vector<std::string> Entries(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Names outside ASCII, so that comparing the copy with this text also shows the bytes came
  // through unchanged.
  static constexpr const char* kSample = "121.15966,30.901,朱泾\n121.05696,31.10757,朱家角\n";
  TempDir root_;
  DataDirFacts facts_;
};

TEST_F(FindDataDirTest, FirstStartCreatesTheFolderAndSeedsTheSample) {
  const DataDir data = FindDataDir(facts_);
  EXPECT_EQ(data.problem, "");
  EXPECT_EQ(data.dir, root_.str() + "/xdg/pointtool");
  EXPECT_EQ(root_.Read("xdg/pointtool/temp.txt"), kSample);
  // The listing must hold the sample and nothing else, so a helper file left over from the copying
  // would fail here.
  EXPECT_EQ(Entries(root_.path() / "xdg/pointtool"), std::vector<std::string>{"temp.txt"});
  struct stat info{};
  ASSERT_EQ(stat(data.dir.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions. The folder holds a user's own
  // data, so group and others get no access at all.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Not even the home folder exists at this point, so each folder on the way down to pointtool has
// to be made, not just the last.
TEST_F(FindDataDirTest, WithoutXdgDataHomeTheFolderGoesUnderHome) {
  facts_.xdg_data_home.clear();
  const DataDir data = FindDataDir(facts_);
  EXPECT_EQ(data.problem, "");
  EXPECT_EQ(data.dir, root_.str() + "/home/.local/share/pointtool");
  EXPECT_EQ(root_.Read("home/.local/share/pointtool/temp.txt"), kSample);
}

TEST_F(FindDataDirTest, LaterStartLeavesTheUsersFilesAlone) {
  ASSERT_EQ(FindDataDir(facts_).problem, "");
  root_.Write("xdg/pointtool/temp.txt", "1,2,mine\n");
  root_.Write("xdg/pointtool/latlon.txt", "1,1,1\n");
  // The installed sample changes as well, as after an upgrade. If seeding compared contents or
  // dates instead of asking whether temp.txt is there, the user's record would be replaced here.
  root_.Write("prefix/share/pointtool/temp.txt", "3,4,a newer sample\n");
  const DataDir data = FindDataDir(facts_);
  EXPECT_EQ(data.problem, "");
  EXPECT_EQ(root_.Read("xdg/pointtool/temp.txt"), "1,2,mine\n");
  EXPECT_EQ(root_.Read("xdg/pointtool/latlon.txt"), "1,1,1\n");
}

// An existence check that follows links reports a broken link as missing. Seeding on that answer
// would write through the link and create elsewhere.txt, or replace the link, so both are checked.
TEST_F(FindDataDirTest, ABrokenLinkNamedTempTxtIsTheUsersToo) {
  fs::create_directories(root_.path() / "xdg/pointtool");
  fs::create_symlink(root_.path() / "elsewhere.txt", root_.path() / "xdg/pointtool/temp.txt");
  EXPECT_EQ(FindDataDir(facts_).problem, "");
  EXPECT_TRUE(fs::is_symlink(root_.path() / "xdg/pointtool/temp.txt"));
  EXPECT_FALSE(fs::exists(root_.path() / "elsewhere.txt"));
}

// Seeding depends on temp.txt being absent and not on the folder being new: the folder is already
// there at the second call, and the sample still comes back.
TEST_F(FindDataDirTest, SeedsAgainWhenTheUserRemovedTempTxt) {
  ASSERT_EQ(FindDataDir(facts_).problem, "");
  fs::remove(root_.path() / "xdg/pointtool/temp.txt");
  EXPECT_EQ(FindDataDir(facts_).problem, "");
  EXPECT_EQ(root_.Read("xdg/pointtool/temp.txt"), kSample);
}

TEST_F(FindDataDirTest, NamedFolderIsUsedAsItIsWithNothingSeeded) {
  fs::create_directories(root_.path() / "mine");
  facts_.dir_given = true;
  // A relative name, which is resolved against working_dir from the facts, here the scratch
  // folder, and not against the folder the test process runs in.
  facts_.dir_option = "mine";
  const DataDir data = FindDataDir(facts_);
  EXPECT_EQ(data.problem, "");
  EXPECT_EQ(data.dir, root_.str() + "/mine");
  EXPECT_TRUE(Entries(root_.path() / "mine").empty());
  // Choosing a named folder must leave no trace in the user's data folder, which would otherwise
  // have been created here.
  EXPECT_FALSE(fs::exists(root_.path() / "xdg"));
}

TEST_F(FindDataDirTest, WritableProgramDirIsUsedAsItIsWithNothingSeeded) {
  // With the sample gone, an attempt to seed would show up as a problem, so the empty message
  // proves that none was made.
  fs::remove_all(root_.path() / "prefix/share");
  facts_.installed = false;
  facts_.program_dir_writable = true;
  const DataDir data = FindDataDir(facts_);
  EXPECT_EQ(data.problem, "");
  EXPECT_EQ(data.dir, facts_.program_dir);
  EXPECT_TRUE(Entries(root_.path() / "prefix/bin").empty());
  EXPECT_FALSE(fs::exists(root_.path() / "xdg"));
}

// Each case starts from the working layout of SetUp and breaks one thing in it. `arrange` is a
// plain function pointer, so the lambdas can capture nothing and are handed the scratch folder and
// the facts instead.
struct FailureCase {
  const char* what;
  void (*arrange)(const TempDir& root, DataDirFacts& facts);
  bool dir_set;         // whether a folder is still handed to the actions
  const char* problem;  // what the message says, after the scratch folder's path
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one that FindDataDirTest already has.
class FindDataDirFailureTest : public FindDataDirTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FindDataDirFailureTest, SaysWhatWentWrongNamingThePath) {
  const FailureCase& c = GetParam();
  c.arrange(root_, facts_);
  const DataDir data = FindDataDir(facts_);
  std::string expected = c.problem;
  const auto at = expected.find('@');
  // The @ in a case marks where the scratch path goes, as it is known only at run time. One is
  // replaced at most, and the message about having no home contains none.
  if (at != std::string::npos) expected.replace(at, 1, root_.str());
  EXPECT_EQ(data.problem, expected);
  EXPECT_EQ(data.dir.empty(), !c.dir_set) << data.dir;
}

// A named folder that fails is given up, so `dir` comes back empty and nothing is created in its
// place. The user's data folder is still handed on when it cannot be used or seeded, with the
// problem beside it. The English endings are the system's own error texts.
INSTANTIATE_TEST_SUITE_P(
    Failures, FindDataDirFailureTest,
    ::testing::Values(
        FailureCase{"named folder missing",
                    [](const TempDir&, DataDirFacts& f) {
                      f.dir_given = true;
                      f.dir_option = "gone";
                    },
                    false, "无法使用文件夹“@/gone”：No such file or directory"},
        FailureCase{"named folder is a file",
                    [](const TempDir& root, DataDirFacts& f) {
                      root.Write("plain", "x");
                      f.dir_given = true;
                      f.dir_option = "plain";
                    },
                    false, "无法使用文件夹“@/plain”：它不是文件夹。"},
        FailureCase{"data folder is a file",
                    [](const TempDir& root, DataDirFacts&) {
                      // The file takes the place of the last folder, so its parent has to exist
                      // first. In the next case the file stands one level higher, at xdg, and
                      // creating the folder fails with the system's error instead.
                      fs::create_directories(root.path() / "xdg");
                      root.Write("xdg/pointtool", "x");
                    },
                    true, "无法使用文件夹“@/xdg/pointtool”：它不是文件夹。"},
        FailureCase{"a parent of the data folder is a file",
                    [](const TempDir& root, DataDirFacts&) { root.Write("xdg", "x"); }, true,
                    "无法创建文件夹“@/xdg/pointtool”：Not a directory"},
        FailureCase{"sample gone",
                    [](const TempDir& root, DataDirFacts&) {
                      // The data folder itself can be created here; just the copying fails, and
                      // the message names the sample and not the folder.
                      fs::remove(root.path() / "prefix/share/pointtool/temp.txt");
                    },
                    true,
                    "无法读取示例文件“@/prefix/share/pointtool/temp.txt”：No such file or "
                    "directory"},
        FailureCase{"no home at all",
                    [](const TempDir&, DataDirFacts& f) {
                      f.xdg_data_home.clear();
                      f.home.clear();
                    },
                    false,
                    "找不到存放数据的文件夹：XDG_DATA_HOME和HOME都没有设置，账户也没有主文件夹。"
                    "请用--dir DIR指定一个文件夹。"}),
    testing::NameByWhat());

// The facts of the real process: the environment and what access(2) says of the folder.
TEST(ProcessDataDirFactsTest, ReadsTheEnvironmentAndTheProgramDir) {
  TempDir root;
  fs::create_directories(root.path() / "bin");
  root.Write("bin/temp.txt", "1,2,a\n");
  // Neither path exists, which shows that the environment is passed on as it stands, without a
  // look at the disk.
  setenv("XDG_DATA_HOME", "/somewhere/data", 1);
  setenv("HOME", "/somewhere/home", 1);
  // The trailing separator is there to be dropped: program_dir below is expected without it.
  const DataDirFacts facts = ProcessDataDirFacts(true, "d", root.str() + "/bin/");
  unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(facts.dir_given);
  EXPECT_EQ(facts.dir_option, "d");
  EXPECT_EQ(facts.working_dir, fs::current_path().string());
  EXPECT_EQ(facts.program_dir, root.str() + "/bin");
  EXPECT_TRUE(facts.program_dir_writable);
  // There is no share/pointtool/temp.txt beside bin yet, so the program counts as not installed
  // and the sample is the temp.txt in its own folder.
  EXPECT_FALSE(facts.installed);
  EXPECT_EQ(facts.sample, root.str() + "/bin/temp.txt");
  EXPECT_EQ(facts.xdg_data_home, "/somewhere/data");
  EXPECT_EQ(facts.home, "/somewhere/home");

  // Laid out as installed, the installed sample seeds; without HOME the account's home is used.
  fs::create_directories(root.path() / "share/pointtool");
  // bin/temp.txt is still there, so this also shows that the installed sample is preferred to the
  // one beside the program.
  root.Write("share/pointtool/temp.txt", "3,4,b\n");
  unsetenv("HOME");
  const DataDirFacts installed = ProcessDataDirFacts(false, "", root.str() + "/bin");
  EXPECT_TRUE(installed.installed);
  // The path is joined and not tidied, so the ".." stays in it.
  EXPECT_EQ(installed.sample, root.str() + "/bin/../share/pointtool/temp.txt");
  EXPECT_EQ(installed.xdg_data_home, "");
  EXPECT_FALSE(installed.home.empty());
  EXPECT_EQ(installed.home.front(), '/');
}

// Whether the folder counts as writable, asked as a user who owns neither folder: root may write
// anywhere, so as root the question is asked in a child that has become the unprivileged user
// `nobody`. Exits 0 when the answers are right.
int AnswersAsAUser(const TempDir& root) {
  // Both folders are asked about, so that an answer which is the same for every folder cannot
  // pass.
  const bool shut = ProcessDataDirFacts(false, "", root.str() + "/shut").program_dir_writable;
  const bool open = ProcessDataDirFacts(false, "", root.str() + "/open").program_dir_writable;
  return !shut && open ? 0 : 1;
}

TEST(ProcessDataDirFactsTest, UnwritableProgramDir) {
  TempDir root;
  // Others need to be able to pass through the scratch folder. Without that the child running as
  // nobody could not reach "open", which would then count as unwritable.
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::create_directories(root.path() / "shut");
  fs::create_directories(root.path() / "open");
  // The owner's write permission is missing too: when the test does not run as root, the process
  // asking is itself the owner.
  fs::permissions(root.path() / "shut", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root.path() / "open", fs::perms::all);
  if (geteuid() != 0) {
    EXPECT_EQ(AnswersAsAUser(root), 0);
  } else {
    // Giving up root cannot be undone within a process, so a child does it and the test process
    // keeps its rights for the later tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const uid_t nobody = 65534;
      // The order matters: once setuid has succeeded the process may no longer change its groups.
      // The extra groups are dropped so that none of root's can grant access.
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
      // _exit ends the child at once, without running exit handlers, flushing copied output
      // buffers or going on with the remaining tests.
      _exit(AnswersAsAUser(root));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read. Otherwise 0 means right answers, 1
    // wrong ones and 2 that the user could not be changed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child could not become nobody";
  }
  // Gives the owner full rights again before the scratch folder goes out of scope.
  fs::permissions(root.path() / "shut", fs::perms::owner_all);
}

// Where `error` is set, `given` is false and `dir` empty: an option that was written wrongly does
// not count as a folder named.
struct ArgsCase {
  const char* what;
  std::vector<const char*> args;  // after the program name
  bool given;
  const char* dir;
  bool error;
  std::vector<std::string> rest;  // after the program name
};

class TakeDirOptionTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(TakeDirOptionTest, TakesTheFolderOutOfTheArguments) {
  const ArgsCase& c = GetParam();
  // The casts only supply the type that main's argv has. The characters are literals and must not
  // be written to; taking an option out has to move pointers alone.
  std::vector<char*> argv{const_cast<char*>("pointtool")};
  for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
  // Ends the list with a null pointer as main's argv does. It is not part of argc, hence the minus
  // one below.
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  const DirOption option = TakeDirOption(argc, argv.data());
  EXPECT_EQ(option.given, c.given);
  EXPECT_EQ(option.dir, c.dir);
  EXPECT_EQ(!option.error.empty(), c.error) << option.error;
  // The call has changed argc and argv in place, so the new argc bounds what is left. The program
  // name must stay at the front.
  std::vector<std::string> rest(argv.begin() + 1, argv.begin() + argc);
  EXPECT_EQ(rest, c.rest);
  // The null pointer has to move down with the arguments. For "--dir d nearest 1,2" argc goes from
  // 5 to 3, and argv[3], which held "nearest", must now be null.
  EXPECT_EQ(argv[argc], nullptr);
}

// An empty "--dir=" is an error and does not take the next argument as its folder, so "x" is left
// over. Everything from a double dash on is kept, even a "--dir". "--directory" merely begins like
// the option and is left for others.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TakeDirOptionTest,
    ::testing::Values(
        ArgsCase{"none", {}, false, "", false, {}},
        ArgsCase{"alone", {"--dir", "/d"}, true, "/d", false, {}},
        ArgsCase{"joined", {"--dir=/d e"}, true, "/d e", false, {}},
        ArgsCase{"before a command", {"--dir", "d", "nearest", "1,2"}, true, "d", false,
                 {"nearest", "1,2"}},
        ArgsCase{"after a command", {"points", "-n", "5", "--dir", "d", "-o", "f"}, true, "d",
                 false, {"points", "-n", "5", "-o", "f"}},
        ArgsCase{"last one holds", {"--dir", "a", "--dir=b"}, true, "b", false, {}},
        ArgsCase{"missing folder", {"--dir"}, false, "", true, {}},
        ArgsCase{"empty folder", {"--dir=", "x"}, false, "", true, {"x"}},
        ArgsCase{"after a double dash", {"nearest", "--", "--dir", "d"}, false, "", false,
                 {"nearest", "--", "--dir", "d"}},
        ArgsCase{"other options kept", {"-platform", "offscreen", "--directory"}, false, "", false,
                 {"-platform", "offscreen", "--directory"}}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
