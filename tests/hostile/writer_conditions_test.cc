// The random point file under hostile conditions: the program directory taken away between
// clicks and during one, a file size limit that a large N runs into, and a signal to end the
// program in the middle of a write. After each failure the old latlon.txt is as it was (where it
// still exists), no temporary file is left, the sequence has not moved and Command4 is enabled;
// after a failure the program goes on, after the signal it is to end without a box.
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "clicks/gen_random_points.h"
#include "open_files.h"
#include "platform/stop_signals.h"
#include "support/case_name.h"
#include "support/child_click.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"
#include "support/writer_outcome.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::kOldFile;
using testing::MemoryForm;
using testing::TempDir;
using testing::ExpectWriterClick;

bool SequenceUnmoved(const RandState& rand) {
  RandState copy = rand, fresh;
  for (int i = 0; i < 4; ++i) {
    if (Rand01(copy) != Rand01(fresh)) return false;
  }
  return true;
}

// The one click's events: Command4 off, on, then one box.
std::string Reason(int error) { return std::strerror(error); }

// The program directory is a folder inside a TempDir, so that it can go away and come back.
class WriterDirectoryTest : public ::testing::Test {
 protected:
  WriterDirectoryTest() : program_(root_.path() / "program") {
    fs::create_directory(program_);
    root_.Write("program/latlon.txt", kOldFile);
  }
  std::string Latlon() const { return (program_ / "latlon.txt").string(); }

  TempDir root_;
  const fs::path program_;
};

TEST_F(WriterDirectoryTest, DirectoryRemovedBetweenClicksFailsThenRecovers) {
  MemoryForm form(program_.string());
  form.Type(TextBox::Text7, "5");
  RandState rand;
  GenRandomPoints(form, rand);
  const std::string first_file = root_.Read("program/latlon.txt");

  fs::remove_all(program_);
  form.ClearEvents();
  const RandState before = rand;
  GenRandomPoints(form, rand);
  ExpectWriterClick(form.Events(), 0, "无法创建文件“" + Latlon() + "”：" + Reason(ENOENT),
              MessageIcon::Warning);
  EXPECT_FALSE(fs::exists(program_)) << "the writer must not make the directory again";
  RandState after = rand, expected = before;
  EXPECT_EQ(Rand01(after), Rand01(expected)) << "a failed click must leave the sequence alone";

  // Once the directory is back, the next click writes what the failed one would have.
  fs::create_directory(program_);
  form.ClearEvents();
  GenRandomPoints(form, rand);
  ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  TempDir other;
  MemoryForm fresh(other.str());
  fresh.Type(TextBox::Text7, "5");
  RandState fresh_rand;
  GenRandomPoints(fresh, fresh_rand);
  EXPECT_EQ(other.Read("latlon.txt"), first_file);
  GenRandomPoints(fresh, fresh_rand);
  EXPECT_EQ(root_.Read("program/latlon.txt"), other.Read("latlon.txt"));
  EXPECT_EQ(FilesIn(program_), std::vector<std::string>{"latlon.txt"});
}

struct MomentCase {
  const char* what;
  TextBox box;   // the hook runs when this box is first read
  bool replace;  // the directory is moved away and a new empty one takes its place
};

class WriterDirectoryMomentTest : public WriterDirectoryTest,
                                  public ::testing::WithParamInterface<MomentCase> {};

// Text7 is read once the temporary file exists; Text3 once N is known, before the first line.
// Removed, the directory takes the temporary file with it and the file cannot be saved. Moved,
// it takes the program along: the file is replaced where the directory went, and neither
// directory keeps a temporary file.
TEST_P(WriterDirectoryMomentTest, DirectoryGoneInsideTheClick) {
  const MomentCase& c = GetParam();
  const fs::path moved = root_.path() / "moved";
  MemoryForm form(program_.string());
  form.Type(TextBox::Text7, "1000");
  bool ran = false;
  form.while_reading = [&](TextBox box) {
    if (box != c.box || ran) return;
    ran = true;
    if (c.replace) {
      fs::rename(program_, moved);
      fs::create_directory(program_);
    } else {
      fs::remove_all(program_);
    }
  };
  RandState rand;
  GenRandomPoints(form, rand);

  ASSERT_TRUE(ran) << "the box was never read";
  EXPECT_TRUE(form.IsEnabled(Button::Command4));
  if (c.replace) {
    ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
    EXPECT_EQ(FilesIn(program_), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(moved), std::vector<std::string>{"latlon.txt"}) << "temporary file left";
    const std::string written = root_.Read("moved/latlon.txt");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1000);
  } else {
    ExpectWriterClick(form.Events(), 0, "无法保存文件“" + Latlon() + "”：" + Reason(ENOENT),
                MessageIcon::Warning);
    EXPECT_TRUE(SequenceUnmoved(rand));
    EXPECT_FALSE(fs::exists(program_)) << "the writer must not make the directory again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WriterDirectoryMomentTest,
    ::testing::Values(MomentCase{"RemovedAfterTheTemporaryFileIsMade", TextBox::Text7, false},
                      MomentCase{"RemovedBeforeTheFirstLine", TextBox::Text3, false},
                      MomentCase{"MovedAfterTheTemporaryFileIsMade", TextBox::Text7, true},
                      MomentCase{"MovedBeforeTheFirstLine", TextBox::Text3, true}),
    testing::NameByWhat());

TEST_F(WriterDirectoryTest, DirectoryRemovedWhileOkIsShownFailsTheNextClick) {
  MemoryForm form(program_.string());
  form.Type(TextBox::Text7, "5");
  form.while_message_shown = [&](const MemoryForm&) { fs::remove_all(program_); };
  RandState rand;
  GenRandomPoints(form, rand);
  form.while_message_shown = nullptr;
  GenRandomPoints(form, rand);
  ExpectWriterClick(form.Events(), 0, "OK", MessageIcon::None);
  ExpectWriterClick(form.Events(), 3, "无法创建文件“" + Latlon() + "”：" + Reason(ENOENT),
              MessageIcon::Warning);
  EXPECT_FALSE(fs::exists(program_));
}

// Another thread removes the directory as soon as the temporary file is open in it (with or
// without a name), while a large file is being written. Whichever comes first, the click ends
// normally: with the file saved (the removal came after the rename) or with the box saying it
// could not be saved.
TEST_F(WriterDirectoryTest, DirectoryRemovedByAnotherThreadDuringTheWrite) {
  MemoryForm form(program_.string());
  form.Type(TextBox::Text7, "300000");
  std::atomic<bool> done{false};
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    while (!done) {
      if (!testing::OpenFileSizesIn(program_).empty()) {
        fs::remove_all(program_);
        removed = true;
        return;
      }
    }
  });
  RandState rand;
  GenRandomPoints(form, rand);
  done = true;
  remover.join();

  ASSERT_TRUE(removed) << "the temporary file never showed";
  const std::vector<std::string> messages = form.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string failed = "无法保存文件“" + Latlon() + "”：" + Reason(ENOENT);
  EXPECT_TRUE(messages[0] == "OK" || messages[0] == failed) << messages[0];
  EXPECT_TRUE(form.IsEnabled(Button::Command4));
  EXPECT_FALSE(fs::exists(program_));
  std::printf("[ measured ] the click ended with: %s\n", messages[0].c_str());
}

struct LimitCase {
  const char* what;
  std::string text7;    // "{fits}" for a count whose lines fit well into the free space
  rlim_t limit;         // bytes a file may hold
  std::string message;  // "{}" for the full path of latlon.txt
};

class WriterLimitTest : public ::testing::TestWithParam<LimitCase> {};

// In a child process, so that the limit stays out of the test runner; SIGXFSZ is ignored there
// so that write() reports EFBIG instead of the signal ending the process. After the failing
// click the child lifts the limit and clicks again with a small N.
TEST_P(WriterLimitTest, StopsAtTheLimitKeepsTheOldFileAndGoesOn) {
  const LimitCase& c = GetParam();
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  std::string text7 = c.text7;
  if (text7 == "{fits}") {
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.str().c_str(), &fs), 0);
    // Below 10^15 records the shortest line takes 22 to 36 bytes: this many need at most 36%.
    text7 = std::to_string(static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize / 100);
  }
  const testing::ChildOutcome outcome = testing::RunInChild(
      dir.str(),
      [&](MemoryForm& form) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit limit = old_limit;
        limit.rlim_cur = c.limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        form.Type(TextBox::Text7, text7);
        RandState rand;
        GenRandomPoints(form, rand);
        std::string notes = SequenceUnmoved(rand) ? "unmoved" : "moved";
        for (const std::string& name : FilesIn(dir.path())) notes += "|" + name;
        notes += dir.Read("latlon.txt") == kOldFile ? "|intact" : "|changed";
        setrlimit(RLIMIT_FSIZE, &old_limit);
        form.Type(TextBox::Text7, "10");
        GenRandomPoints(form, rand);
        return notes;
      },
      std::chrono::seconds(60));

  ASSERT_EQ(outcome.trouble, "");
  std::string message = c.message;
  message.replace(message.find("{}"), 2, dir.str() + "/latlon.txt");
  ExpectWriterClick(outcome.events, 0, message, MessageIcon::Warning);
  EXPECT_EQ(outcome.notes, "unmoved|latlon.txt|intact");
  ExpectWriterClick(outcome.events, 3, "OK", MessageIcon::None);
  EXPECT_TRUE(outcome.IsEnabled(Button::Command4));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
  const std::string after = dir.Read("latlon.txt");
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 10) << "the second click's file";
}

const std::string kTooLarge = "无法写入文件“{}”：" + Reason(EFBIG);

INSTANTIATE_TEST_SUITE_P(
    Limits, WriterLimitTest,
    ::testing::Values(
        // A count the disk could hold: the limit must stop it, not the count or the space.
        LimitCase{"CountTheDiskHoldsUnder64KiB", "{fits}", 64 << 10, kTooLarge},
        LimitCase{"CountTheDiskHoldsUnder1MiB", "{fits}", 1 << 20, kTooLarge},
        LimitCase{"NothingMayBeWritten", "30000", 0, kTooLarge},
        // Refused before a line is made, so the limit is never reached.
        LimitCase{"TenToThe300Under64KiB", "1E300", 64 << 10,
                  "无法生成文件“{}”：点的数量“1E300”太大，记录号最多只能数到9007199254740992。"}),
    testing::NameByWhat());

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

struct SignalCase {
  const char* what;
  bool named;                 // the system refuses O_TMPFILE: the named temporary file is taken
  std::string folder_during;  // a pattern for the folder's files while the file is written
};

class WriterSignalTest : public ::testing::TestWithParam<SignalCase> {};

// SIGTERM in the middle of a large write, in a child process with the program's handler: once
// 8 MiB are written another thread sends it. The click then abandons the file and shows no box;
// the old file is all that is left, the sequence has not moved, and the signal is noted for the
// program to end with. The unnamed temporary file shows in the folder not even meanwhile.
TEST_P(WriterSignalTest, SigtermMidWriteLeavesTheOldFileAndNothingElse) {
  const SignalCase& c = GetParam();
  TempDir dir;
  dir.Write("latlon.txt", kOldFile);
  const testing::ChildOutcome outcome = testing::RunInChild(
      dir.str(),
      [&](MemoryForm& form) {
        if (Error error = CatchStopSignals()) return "no handler: " + error.reason();
        std::atomic<bool> done{false};
        std::string during = "(no signal sent)";
        std::thread sender([&] {
          while (!done) {
            for (const std::uint64_t size : testing::OpenFileSizesIn(dir.path())) {
              if (size < (8 << 20)) continue;
              during = Joined(FilesIn(dir.path()));
              kill(getpid(), SIGTERM);
              return;
            }
          }
        });
        form.Type(TextBox::Text7, "50000000");  // about 2 GB
        RandState rand;
        testing::FaultEnv env;
        if (c.named) env.RefuseUnnamedFiles();
        GenRandomPoints(form, rand, StopSignalProgress(), env);
        done = true;
        sender.join();
        return std::to_string(StopSignal()) + "|" + (SequenceUnmoved(rand) ? "unmoved" : "moved") +
               "|" + Joined(FilesIn(dir.path())) + "|" +
               (dir.Read("latlon.txt") == kOldFile ? "intact" : "changed") + "|" + during;
      },
      std::chrono::seconds(60));

  ASSERT_EQ(outcome.trouble, "");
  const std::string::size_type last = outcome.notes.rfind('|');
  EXPECT_EQ(outcome.notes.substr(0, last), std::to_string(SIGTERM) + "|unmoved|latlon.txt|intact");
  EXPECT_TRUE(std::regex_match(outcome.notes.substr(last + 1), std::regex(c.folder_during)))
      << outcome.notes;
  ASSERT_EQ(outcome.events.size(), 2u) << "a box was shown";
  EXPECT_FALSE(outcome.events[0].enabled);
  EXPECT_TRUE(outcome.events[1].enabled);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"latlon.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WriterSignalTest,
    ::testing::Values(
        SignalCase{"Unnamed", false, R"(latlon\.txt)"},
        SignalCase{"Named", true, R"(latlon\.txt,latlon\.txt\.[A-Za-z0-9]{6})"}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
