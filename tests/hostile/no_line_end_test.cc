// Files in which a line end never comes: a sparse gigabyte of NUL bytes, as 8-bit text and as
// UTF-16, and a line too long with many megabytes of good lines after it. Every reader of a
// point list (the window's query, the scan on one thread or many, the batch for either of its
// files) must stop with the warning once a line's limit has passed without a line end, having
// read little of the file, and a cancel must leave no box.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "big_file.h"
#include "clicks/query_nearest.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "process_stats.h"
#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::MemoryForm;
using testing::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kHole = std::uint64_t{1} << 30;

enum class Shape {
  Hole,        // 1 GiB of NUL bytes
  Utf16Hole,   // FF FE, then 1 GiB of NUL bytes
  LongThenGood // two records, 2 MiB of NUL bytes, 40 MiB of records
};

// Makes the file of `shape` at `path`; returns the number of the line too long in it.
int MakeFile(Shape shape, const std::string& path) {
  switch (shape) {
    case Shape::Hole:
      testing::WriteHole(path, kHole);
      return 1;
    case Shape::Utf16Hole:
      testing::WriteRepeated(path, "\xFF\xFE", "", 0);
      if (truncate(path.c_str(), static_cast<off_t>(kHole)) != 0) {
        throw std::runtime_error("truncate " + path);
      }
      return 1;
    case Shape::LongThenGood: {
      const std::string head = "0,0,a\r\n1,1,b\r\n";
      testing::WriteRepeated(path + ".good", "", "1.5,2.5,good\r\n", 40 * kMiB / 14);
      testing::WriteHole(path, head.size() + 2 * kMiB);
      // The records after the hole, written over from the file made for them.
      const int out = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      const int in = open((path + ".good").c_str(), O_RDONLY | O_CLOEXEC);
      if (out < 0 || in < 0) throw std::runtime_error("open " + path);
      if (pwrite(out, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
        throw std::runtime_error("pwrite " + path);
      }
      if (lseek(out, 0, SEEK_END) < 0) throw std::runtime_error("lseek " + path);
      std::vector<char> block(4 * kMiB);
      for (ssize_t n; (n = read(in, block.data(), block.size())) > 0;) {
        if (write(out, block.data(), static_cast<std::size_t>(n)) != n) {
          throw std::runtime_error("write " + path);
        }
      }
      close(in);
      close(out);
      unlink((path + ".good").c_str());
      return 3;
    }
  }
  return 0;
}

// One reader of the file at `path`, in the folder `dir`: the warning it ends with, none when
// it ends without one.
using Reader = std::function<std::vector<std::string>(const TempDir& dir, const std::string& path)>;

std::vector<std::string> Click(const TempDir& dir, const std::string& path,
                               const ScanOptions& options) {
  MemoryForm form(dir.str());
  form.Type(TextBox::Text1, "1,2");
  QueryNearestIn(form, path, path, options);
  EXPECT_TRUE(form.IsEnabled(Button::Command2));
  return form.Messages();
}

std::vector<std::string> Batch(const TempDir& dir, const std::string& path, bool as_records,
                               const BatchOptions& options) {
  dir.Write("other.txt", "1,1,a\r\n");
  const std::string other = dir.str() + "/other.txt";
  const std::string& queries = as_records ? other : path;
  const std::string& records = as_records ? path : other;
  std::string out;
  const Error error = NearestBatch(
      queries, queries, records, records,
      [&out](std::string_view lines) {
        out += lines;
        return Error();
      },
      NoProgress(), DefaultEnv(), options);
  EXPECT_EQ(out, "");
  const std::string warning = NearestBatchWarning(error);  // none for success or a cancel
  if (warning.empty()) return {};
  return {warning};
}

struct NoLineEndCase {
  const char* what;
  Shape shape;
  Reader read;
  // A few reads of a line's limit per thread (at most four chunks per thread, one line start
  // sought in each), never the file.
  std::uint64_t max_read = 96 * kMiB;
};

class NoLineEndTest : public ::testing::TestWithParam<NoLineEndCase> {};

TEST_P(NoLineEndTest, WarnsOfTheLineTooLongHavingReadLittle) {
  const NoLineEndCase& c = GetParam();
  const TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  const int line = MakeFile(c.shape, path);

  const std::int64_t read_before = testing::ReadBytes();
  const std::vector<std::string> messages = c.read(dir, path);
  const std::int64_t read = testing::ReadBytes() - read_before;
  std::printf("[ measured ] %s: %.1f MiB read\n", c.what, static_cast<double>(read) / kMiB);

  EXPECT_EQ(messages, std::vector<std::string>{"文件“" + path + "”第" + std::to_string(line) +
                                               "行太长，不是点的记录。"});
  ASSERT_GE(read_before, 0) << "/proc/self/io cannot be read";
  EXPECT_LT(read, static_cast<std::int64_t>(c.max_read));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLineEndTest,
    ::testing::Values(
        NoLineEndCase{"window, hole", Shape::Hole,
                      [](const TempDir& dir, const std::string&) {
                        MemoryForm form(dir.str());
                        form.Type(TextBox::Text1, "1,2");
                        QueryNearest(form);
                        return form.Messages();
                      }},
        NoLineEndCase{"scan in small chunks, hole", Shape::Hole,
                      [](const TempDir& dir, const std::string& path) {
                        return Click(dir, path, {4, 4 * kMiB});
                      }},
        NoLineEndCase{"scan, UTF-16 hole", Shape::Utf16Hole,
                      [](const TempDir& dir, const std::string& path) {
                        return Click(dir, path, {});
                      }},
        NoLineEndCase{"scan on one thread, long line then good lines", Shape::LongThenGood,
                      [](const TempDir& dir, const std::string& path) {
                        return Click(dir, path, {1, 1 * kMiB});
                      },
                      8 * kMiB},
        NoLineEndCase{"batch records, hole", Shape::Hole,
                      [](const TempDir& dir, const std::string& path) {
                        return Batch(dir, path, true, {});
                      }},
        NoLineEndCase{"batch queries, hole", Shape::Hole,
                      [](const TempDir& dir, const std::string& path) {
                        return Batch(dir, path, false, {});
                      }},
        NoLineEndCase{"batch records, UTF-16 hole", Shape::Utf16Hole,
                      [](const TempDir& dir, const std::string& path) {
                        return Batch(dir, path, true, {});
                      }},
        NoLineEndCase{"batch records on one thread, long line then good lines",
                      Shape::LongThenGood,
                      [](const TempDir& dir, const std::string& path) {
                        return Batch(dir, path, true, {1});
                      },
                      8 * kMiB},
        NoLineEndCase{"batch queries on one thread, long line then good lines",
                      Shape::LongThenGood,
                      [](const TempDir& dir, const std::string& path) {
                        return Batch(dir, path, false, {1});
                      },
                      8 * kMiB}),
    testing::NameByWhat());

// An Env that runs `on_close` as a file is closed: when the scan has ended.
class CloseWatchingEnv final : public testing::FaultEnv {
 public:
  std::function<void()> on_close;
  Error Close(int fd) override {
    if (on_close) on_close();
    return FaultEnv::Close(fd);
  }
};

class FlagProgress final : public Progress {
 public:
  bool Cancelled() const override { return cancelled_; }
  void Cancel() { cancelled_ = true; }

 private:
  std::atomic<bool> cancelled_{false};
};

TEST(NoLineEndCancelTest, ShowsNoBoxAfterACancel) {
  const TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  MakeFile(Shape::Hole, path);
  // Cancelled as the reading ends, the warning in hand: the user asked for nothing more.
  {
    MemoryForm form(dir.str());
    form.Type(TextBox::Text1, "1,2");
    form.ClearEvents();
    FlagProgress progress;
    CloseWatchingEnv env;
    env.on_close = [&progress] { progress.Cancel(); };
    QueryNearest(form, ScanOptions{}, progress, env);
    testing::ExpectQueryNothingShown(form.Events());
  }
  // Cancelled while the threads look for line starts: they end at once.
  {
    MemoryForm form(dir.str());
    form.Type(TextBox::Text1, "1,2");
    form.ClearEvents();
    FlagProgress progress;
    progress.Cancel();
    const std::int64_t read_before = testing::ReadBytes();
    QueryNearest(form, ScanOptions{}, progress);
    EXPECT_LT(testing::ReadBytes() - read_before, static_cast<std::int64_t>(96 * kMiB));
    testing::ExpectQueryNothingShown(form.Events());
  }
  // The batch, cancelled from the start, for the hole as either file.
  dir.Write("other.txt", "1,1,a\r\n");
  const std::string other = dir.str() + "/other.txt";
  for (const bool as_records : {true, false}) {
    FlagProgress progress;
    progress.Cancel();
    const std::string& queries = as_records ? other : path;
    const std::string& records = as_records ? path : other;
    const std::int64_t read_before = testing::ReadBytes();
    const Error error = NearestBatch(
        queries, queries, records, records, [](std::string_view) { return Error(); }, progress,
        DefaultEnv());
    EXPECT_LT(testing::ReadBytes() - read_before, static_cast<std::int64_t>(96 * kMiB));
    EXPECT_TRUE(error.Is(ErrorCode::kCancelled)) << NearestBatchWarning(error);
    EXPECT_EQ(NearestBatchWarning(error), "");
  }
}

}  // namespace
}  // namespace pointtool
