/*
 * Runs a ProgressLine against a pseudo-terminal or a pipe and compares the bytes that come out at
 * the other end. A test hands the channel's write end to a line, reports work with Begin and
 * Advance, and drains the channel; draining empties it, so each check sees just what was written
 * since the last one. The line may also write when it is destroyed, so several tests end its scope
 * before a last drain. The wording and the width rules are checked on LineText and DisplayColumns
 * directly, with no channel.
 */
#include "app/console/progress_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace pointtool {
namespace {

using namespace std::chrono_literals;
using Units = ProgressLine::Units;

// Both ends of a pseudo-terminal, or of a pipe: what the line writes comes out of `out`.
struct Channel {
  // A copy would close both descriptors a second time, so the helpers hand a Channel out by
  // pointer.
  int in = -1, out = -1;
  ~Channel() {
    close(in);
    close(out);
  }
  // Relies on O_NONBLOCK at `out`: once the channel is empty, read() returns -1 and ends the loop
  // instead of waiting for more.
  std::string Drain() const {
    std::string bytes;
    char buffer[4096];
    for (long n; (n = read(out, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
};

// The line gets the slave end, which is a terminal to whoever writes to it; the test reads from
// the master.
std::unique_ptr<Channel> Terminal() {
  auto channel = std::make_unique<Channel>();
  EXPECT_EQ(openpty(&channel->out, &channel->in, nullptr, nullptr, nullptr), 0);
  fcntl(channel->out, F_SETFL, O_NONBLOCK);
  return channel;
}

std::unique_ptr<Channel> Pipe() {
  auto channel = std::make_unique<Channel>();
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
  channel->out = fds[0];
  channel->in = fds[1];
  return channel;
}

// No delay before the first drawing and no interval between drawings, so each step can show at
// once.
constexpr ProgressLine::Timing kAtOnce{0ms, 0ms};

TEST(ProgressLineTest, RedrawsOneLineInPlaceOnATerminalAndClearsIt) {
  const auto tty = Terminal();
  std::string shown;
  {
    const ProgressLine line(tty->in, "正在读取 temp.txt", Units::Bytes, NoProgress(), kAtOnce);
    const Progress& work = line;
    work.Begin(1000);
    work.Advance(500);
    shown = tty->Drain();
    // rfind() from position 0 can match only at the start. Rate and time left depend on the clock,
    // so their figures are not compared.
    EXPECT_EQ(shown.rfind("\r正在读取 temp.txt   50%  ", 0), 0u) << shown;
    EXPECT_NE(shown.find("/秒  剩余 "), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "\x1b[K") << "a shorter line would leave a tail";
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "the line moved down";
    work.Advance(500);
    shown = tty->Drain();
    EXPECT_EQ(shown.rfind("\r正在读取 temp.txt  100%", 0), 0u) << shown;
  }
  // The end of the block destroyed the line, which goes back to the first column and erases what
  // it drew.
  EXPECT_EQ(tty->Drain(), "\r\x1b[K");
}

TEST(ProgressLineTest, ClearsAtFinishAndDrawsNoMore) {
  const auto tty = Terminal();
  {
    ProgressLine line(tty->in, "x", Units::Bytes, NoProgress(), kAtOnce);
    line.Begin(10);
    line.Advance(5);
    ASSERT_NE(tty->Drain(), "");
    line.Finish();
    EXPECT_EQ(tty->Drain(), "\r\x1b[K");
    line.Advance(5);
  }
  EXPECT_EQ(tty->Drain(), "") << "drawn or cleared again after Finish()";
}

TEST(ProgressLineTest, DrawsNothingForWorkThatEndsBeforeTheDelay) {
  const auto tty = Terminal();
  {
    // With an hour's delay nothing is ever drawn, so the destructor must not send its clearing
    // bytes either.
    const ProgressLine line(tty->in, "正在写入 latlon.txt", Units::Records, NoProgress(),
                            {1h, 0ms});
    line.Begin(10);
    for (int i = 0; i < 10; ++i) line.Advance(1);
  }
  EXPECT_EQ(tty->Drain(), "");
}

TEST(ProgressLineTest, DrawsNothingWhenTheOutputIsNoTerminal) {
  const auto pipe = Pipe();
  {
    // kAtOnce rules out the delay as the reason for the silence.
    const ProgressLine line(pipe->in, "正在读取 temp.txt", Units::Bytes, NoProgress(), kAtOnce);
    line.Begin(1000);
    line.Advance(1000);
  }
  EXPECT_EQ(pipe->Drain(), "");
}

TEST(ProgressLineTest, RedrawsNoSoonerThanTheInterval) {
  const auto tty = Terminal();
  const ProgressLine line(tty->in, "x", Units::Records, NoProgress(), {0ms, 1h});
  line.Begin(100);
  for (int i = 0; i < 100; ++i) line.Advance(1);
  const std::string shown = tty->Drain();
  EXPECT_EQ(shown.rfind("\rx    1%", 0), 0u) << shown;
  // The search starts past the first carriage return; a second one would mean another drawing. The
  // line is still alive here, so its clearing bytes are not in the text.
  EXPECT_EQ(shown.find('\r', 1), std::string::npos) << "drawn more than once: " << shown;
}

class Flag final : public Progress {
 public:
  bool Cancelled() const override { return set; }
  bool set = false;
};

TEST(ProgressLineTest, IsCancelledWithTheOuterProgress) {
  const auto pipe = Pipe();
  Flag outer;
  const ProgressLine line(pipe->in, "x", Units::Bytes, outer);
  EXPECT_FALSE(line.Cancelled());
  outer.set = true;
  EXPECT_TRUE(line.Cancelled());
}

TEST(ProgressLineTest, SaysHowFarTheRateAndTheTimeLeft) {
  struct Case {
    Units units;
    ProgressMeter::Reading reading;
    const char* text;
  };
  // A reading is total, done and seconds. In the first, 1024 of 4096 is 25%, 1024 in 2 s is 512
  // B/s, and the other 3072 take 6 s. A total of 0 leaves out percentage and time left; a rate of
  // 0 leaves out the time left.
  for (const Case& c : {
           Case{Units::Bytes, {4096, 1024, 2}, "正在读取 temp.txt   25%  512 B/秒  剩余 0:06"},
           Case{Units::Bytes, {0, 3 << 20, 2}, "正在读取 temp.txt  3.00 MiB  1.50 MiB/秒"},
           Case{Units::Records, {50000000, 12500000, 10},
                "正在读取 temp.txt   25%  1250000 个/秒  剩余 0:30"},
           Case{Units::Records, {7, 0, 0}, "正在读取 temp.txt    0%  0 个/秒"},
       }) {
    EXPECT_EQ(ProgressLine::LineText("正在读取 temp.txt", c.units, c.reading), c.text);
  }
}

TEST(ProgressLineTest, CountsTheColumnsThatATerminalShows) {
  struct Case {
    const char* text;
    std::size_t columns;
  };
  // East Asian wide characters take two columns, a combining mark none, and each byte that is no
  // UTF-8 one.
  for (const Case& c : {Case{"temp.txt", 8}, Case{"正在读取 ", 9}, Case{"e\u0301", 1},
                        Case{"\U0001F600", 2}, Case{"\uFF21\uFF71", 3}, Case{"\xFF\xE6\x97", 3},
                        Case{"", 0}}) {
    EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
  }
}

// A line no wider than the terminal less its last column: the path loses its middle first,
// then the time left and the rate go, then the percentage, and last the path is cut.
TEST(ProgressLineTest, FitsTheLineToTheTerminalsWidth) {
  const std::string what = "正在读取 /data/一个很长的文件夹/temp.txt";  // 40 columns
  const ProgressMeter::Reading reading{4096, 1024, 2};  // "   25%  512 B/秒  剩余 0:06"
  struct Case {
    std::size_t columns;
    const char* line;
  };
  // 0 columns means no limit. The path's 40 columns and the 27 after it make 67, which fit a width
  // of 68 with the last column free; a width of 67 leaves 66, so the path is shortened.
  for (const Case& c : {
           Case{0, "正在读取 /data/一个很长的文件夹/temp.txt   25%  512 B/秒  剩余 0:06"},
           Case{68, "正在读取 /data/一个很长的文件夹/temp.txt   25%  512 B/秒  剩余 0:06"},
           Case{67, "正在读取 /data/一...的文件夹/temp.txt   25%  512 B/秒  剩余 0:06"},
           Case{50, "正在读取 .../temp.txt   25%  512 B/秒  剩余 0:06"},
           Case{30, "正在...p.txt   25%  512 B/秒"},
           Case{19, "正在...p.txt   25%"},
           Case{12, "正在....txt"},
           Case{8, "正在读"},
           Case{1, ""},
       }) {
    EXPECT_EQ(ProgressLine::LineText(what, Units::Bytes, reading, c.columns), c.line)
        << c.columns << " columns";
  }
  // Starts at 1, since `columns - 1` would wrap around at 0.
  for (std::size_t columns = 1; columns <= 80; ++columns) {
    const std::string line = ProgressLine::LineText(what, Units::Bytes, reading, columns);
    EXPECT_LE(DisplayColumns(line), columns - 1) << columns << " columns: " << line;
  }
}

TEST(ProgressLineTest, DrawsNoWiderThanTheTerminal) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 30;
  Channel tty;
  ASSERT_EQ(openpty(&tty.out, &tty.in, nullptr, nullptr, &size), 0);
  fcntl(tty.out, F_SETFL, O_NONBLOCK);
  const ProgressLine line(tty.in, "正在读取 /data/一个很长的文件夹/temp.txt", Units::Bytes,
                          NoProgress(), kAtOnce);
  line.Begin(1000);
  line.Advance(500);
  std::string shown = tty.Drain();
  ASSERT_EQ(shown.rfind("\r正在读取 /", 0), 0u) << shown;
  ASSERT_EQ(shown.substr(shown.size() - 3), "\x1b[K") << shown;
  // Takes off the carriage return in front and the three bytes of the erase sequence behind, which
  // fill no columns.
  shown = shown.substr(1, shown.size() - 4);
  EXPECT_LE(DisplayColumns(shown), 29u) << shown;
  EXPECT_NE(shown.find("50%"), std::string::npos) << shown;
}

}  // namespace
}  // namespace pointtool
