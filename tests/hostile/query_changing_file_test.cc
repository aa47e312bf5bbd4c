// temp.txt changed by another thread while the query reads it: grown at its end and cut short
// at random lengths, over and over. No click may crash or block; each ends with Command2
// enabled and either a result made of bytes the file held, or the box for a file without a
// line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "clicks/query_nearest.h"
#include "support/memory_form.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::ExpectQueryMessage;
using testing::ExpectQueryResult;
using testing::MemoryForm;
using testing::TempDir;
using Kind = MemoryForm::Event::Kind;

// The file is always a prefix of kLine repeated, whatever the writer does: each byte it writes
// is the one that belongs at its offset. A read that races with a cut may still see NUL bytes
// in place of bytes being cut and written again (plain pread() does so too, now and then). So
// every byte read is kLine's byte at its offset or NUL, and each line is a piece of kLine, or
// of several where line ends were read as NUL.
constexpr std::string_view kLine = "3,4,P\r\n";
constexpr int kLines = 2000;

// Such a line reads as longitude 3 or 0 and latitude 4 or 0. The result for each, from
// P = (3, 4):
constexpr std::string_view kResultTails[] = {
    ",X=3,y=4,Dis=0,",
    ",X=3,y=0,Dis=445279.7352,南",
    ",X=0,y=4,Dis=333959.8014,西",
    ",X=0,y=0,Dis=556599.669,南",
};

// Whether `text2` is the result for one of those records: a name made of the bytes that can
// stand between the second and the third comma, then the tail for its coordinates.
bool IsPossibleResult(std::string_view text2) {
  for (std::string_view tail : kResultTails) {
    if (text2.size() < tail.size() || text2.substr(text2.size() - tail.size()) != tail) continue;
    const std::string_view name = text2.substr(0, text2.size() - tail.size());
    return name.find_first_not_of(std::string_view("P34\0", 4)) == std::string_view::npos;
  }
  return false;
}

// Grows and cuts the file until told to stop.
class Changer {
 public:
  explicit Changer(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)),
        thread_([this] { Run(); }) {}
  ~Changer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  long changes() const { return changes_; }

 private:
  void Run() {
    std::string full;
    for (int i = 0; i < kLines; ++i) full += kLine;
    std::mt19937 random(7);
    while (!stop_) {
      struct stat info {};
      if (fstat(fd_, &info) != 0) return;
      const std::size_t size = static_cast<std::size_t>(info.st_size);
      if (random() % 4 == 0 || size >= full.size()) {
        // Only ever shorter: a longer size would fill the gap with NUL bytes.
        const std::size_t cut = std::min<std::size_t>(size, random() % (full.size() + 1));
        if (ftruncate(fd_, static_cast<off_t>(cut)) != 0) return;
      } else {
        const std::size_t piece = std::min<std::size_t>(1 + random() % 700, full.size() - size);
        if (pwrite(fd_, full.data() + size, piece, static_cast<off_t>(size)) < 0) return;
      }
      ++changes_;
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<long> changes_{0};
  std::thread thread_;
};

TEST(QueryChangingFileTest, EveryClickEndsWithAResultOrABox) {
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  const std::string no_line = "文件“" + path + "”中没有任何点，无法查询最近点。";
  std::map<std::string, int> seen;
  {
    Changer changer(path);
    ASSERT_TRUE(changer.ok());
    while (changer.changes() < 1000) std::this_thread::yield();  // under way before the clicks
    const long changes_before = changer.changes();
    MemoryForm form(dir.str());
    form.Type(TextBox::Text1, "3,4");
    // The whole file in one chunk, and in many chunks read a few bytes at a time.
    for (const ScanOptions& options : {ScanOptions{}, ScanOptions{4, 256, 64}}) {
      for (int click = 0; click < 300; ++click) {
        // At least one change between two clicks, however the threads are scheduled.
        for (const long before = changer.changes(); changer.changes() == before;) {
          std::this_thread::yield();
        }
        form.ClearEvents();
        QueryNearest(form, options);
        const auto& events = form.Events();
        ASSERT_TRUE(form.IsEnabled(Button::Command2)) << "click " << click;
        if (events.size() == 3 && events[1].kind == Kind::SetText) {
          ExpectQueryResult(events, events[1].text);
          ASSERT_TRUE(IsPossibleResult(events[1].text)) << ::testing::PrintToString(events[1].text);
          ++seen[events[1].text.find('\0') == std::string::npos ? events[1].text : "NUL in name"];
        } else {
          ExpectQueryMessage(events, no_line);
          ++seen["box"];
        }
        ASSERT_FALSE(HasFailure()) << "click " << click;
      }
    }
    std::printf("[ measured ] %ld changes of the file during the clicks\n",
                changer.changes() - changes_before);
  }
  for (const auto& [outcome, count] : seen) {
    std::printf("[ measured ] %4d × %s\n", count, outcome.c_str());
  }
}

}  // namespace
}  // namespace pointtool
