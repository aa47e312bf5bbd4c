// The vector line loop of the scan, on every instruction set this machine runs, against the
// plain sequential reader.
#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nearest/find_nearest.h"
#include "nearest/nearest_pick.h"
#include "reference_nearest.h"
#include "support/temp_dir.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

using testing::Describe;
using testing::Find;
using testing::ReferenceNearest;
using testing::Split;
using testing::TempDir;

// Makes the run-time choice pick target number `target` until the end of the scope.
class ForcedTarget {
 public:
  explicit ForcedTarget(int target) { ForcePickTarget(target); }
  ~ForcedTarget() { ForcePickTarget(-1); }
  ForcedTarget(const ForcedTarget&) = delete;
  ForcedTarget& operator=(const ForcedTarget&) = delete;
};

// A coordinate near `base` in one of the forms a field meets: the writer's 15 digits, the
// same value typed otherwise (so that records tie), digits that run past the first eight bytes
// before an exponent or a blank that changes them, and forms only the lenient rules read.
std::string Coordinate(std::mt19937& engine, double base) {
  auto pick = [&](unsigned n) { return engine() % n; };
  const double near = base + (static_cast<double>(pick(7)) - 3) * 0.000123456789;
  const std::string text = NumToText(near);
  switch (pick(16)) {
    case 0:
      return NumToText(base);
    case 1:
      return NumToText(base) + (NumToText(base).find('.') == std::string::npos ? ".000" : "000");
    case 2:
      return "00" + text;
    case 3:  // the same digits a tenth as large, raised by an exponent past the first word
      return NumToText(near / 10) + (pick(2) ? "e1" : "E+1");
    case 4:  // a blank past the first word: TextToNum reads the digits after it too
      return text.size() > 10 ? text.substr(0, 10) + " " + text.substr(10) : text + " 5";
    case 5:
      return "+" + text;
    case 6:
      return pick(2) ? " " + text : text + "\t";
    case 7:
      return "123456789" + std::string(pick(2) ? ".5" : "");
    case 8:
      return pick(2) ? ".5" : "5.";
    case 9: {
      const char* const odd[] = {"-", ".", "1.2.3", "1-2", "1/2", "-.5", "--1", "inf", "x", ""};
      return odd[pick(10)];
    }
    case 10:  // exactly eight digits after the sign, then a "."
      return "12345678.5";
    default:
      return text;
  }
}

// A random point list: coordinates near (px, py) in every form above; names empty, long (so
// that fields or line ends fall past the first 64 bytes), or holding ",", blanks, E, digits and
// signs; lines without "," or with one; all three line ends, a last line with or without one.
std::string ShapedPointList(std::mt19937& engine, int lines, double px, double py) {
  auto pick = [&](unsigned n) { return engine() % n; };
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const std::string names[] = {
      "",    "name", "e E 1.5 -2", "人名" + std::string(70, 'n'), std::string(200, 'x'),
      "a,b", "1e5,6"};
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line;
    switch (pick(10)) {
      case 0:  // no ","
        line = Coordinate(engine, px);
        break;
      case 1:  // no name
        line = Coordinate(engine, px) + "," + Coordinate(engine, py);
        break;
      case 2:  // the numbers beyond the first 64 bytes
        line = std::string(60, ' ') + Coordinate(engine, px) + "," + Coordinate(engine, py) + ",a";
        break;
      default:
        line = Coordinate(engine, px) + "," + Coordinate(engine, py) + "," + names[pick(7)] +
               std::to_string(i);
        break;
    }
    text += line;
    if (i + 1 < lines || pick(2)) text += ends[pick(3)];
  }
  return text;
}

// One read of everything, reads and chunks of a few bytes that put each line at every place in
// the buffer, and the defaults.
const std::vector<Split> kSplits = {{1, 0, 128 << 10}, {1, 1, 1},    {3, 7, 5},
                                    {4, 61, 13},       {2, 200, 64}, {0, 0, 128 << 10}};

TEST(ScanTargetsTest, OffersTheInstructionSetsThatHighwaysOwnCheckFindsOnThisMachine) {
  // The scan checks the processor itself rather than load Highway's library; a feature it
  // forgot would let it run code this processor cannot, one too many would leave speed unused.
  std::vector<std::string> expected;
  const std::int64_t runs = hwy::SupportedTargets();
  for (const std::int64_t target : {std::int64_t{HWY_AVX3}, std::int64_t{HWY_AVX2},
                                    std::int64_t{HWY_SSE4}, std::int64_t{HWY_SSSE3}}) {
    if ((HWY_TARGETS & target) != 0 && (runs & target) != 0 && target != HWY_STATIC_TARGET) {
      expected.emplace_back(hwy::TargetName(target));
    }
  }
  expected.emplace_back(hwy::TargetName(HWY_STATIC_TARGET));
  EXPECT_EQ(PickTargetNames(), expected);
}

TEST(ScanTargetsTest, EveryInstructionSetFindsWhatTheSequentialReaderFinds) {
  const std::vector<std::string> targets = PickTargetNames();
  ASSERT_FALSE(targets.empty());
  const double points[][2] = {{1.5, -2.25}, {121.15966, 30.901}, {0, 0}, {-73.25, 12345.5}};
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  for (int target = 0; target < static_cast<int>(targets.size()); ++target) {
    std::mt19937 engine(14);
    const ForcedTarget forced(target);
    for (int file = 0; file < 120; ++file) {
      const double* const p = points[file % 4];
      dir.Write("temp.txt",
                ShapedPointList(engine, 1 + static_cast<int>(engine() % 80), p[0], p[1]));
      const std::size_t max_line = file % 5 == 0 ? 100 : kMaxPointLineBytes;
      const std::string expected = Describe(ReferenceNearest(path, p[0], p[1], max_line));
      for (const Split& split : kSplits) {
        const ScanOptions options{split.threads, split.chunk_bytes, split.read_bytes, max_line};
        ASSERT_EQ(Describe(Find(path, p[0], p[1], options)), expected)
            << targets[target] << " file " << file << " threads " << split.threads
            << " chunk " << split.chunk_bytes << " read " << split.read_bytes << "\n"
            << dir.Read("temp.txt");
      }
    }
  }
}

// Lines handed to NearestPick::Scan straight from a buffer, with the padding it may read.
struct PickedLines {
  bool ok;
  LinesPicked picked;
};

PickedLines PickFromBuffer(const std::vector<std::string>& lines, const std::string& line_end,
                           std::size_t max_line) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  const std::size_t size = text.size();
  text.append(kPickPadding, '\n');  // line ends past the lines must not count
  NearestPick pick(121.45, 31.25, max_line);
  const bool ok = pick.Scan(text.data(), text.data() + size, text.data() + size);
  return {ok, pick.picked()};
}

TEST(ScanTargetsTest, TheTwoHalvesOfABufferGiveWhatOneReadingGives) {
  // A buffer's lines are walked as two halves side by side: equally near records in either
  // half or across them, the first far line, and a line over the limit anywhere keep the
  // line numbers and the choice of one reading from the first line to the last.
  const std::string near = "121.4501,31.2501,near";
  const int count = 12;
  for (int target = 0; target < static_cast<int>(PickTargetNames().size()); ++target) {
    const ForcedTarget forced(target);
    for (const std::string line_end : {"\r\n", "\n", "\r"}) {
      for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
          std::vector<std::string> lines(count, "121.9,31.9,other");
          lines[i] = near + std::to_string(i);
          lines[j] = near + std::to_string(j);
          const PickedLines got = PickFromBuffer(lines, line_end, kMaxPointLineBytes);
          ASSERT_TRUE(got.ok);
          EXPECT_EQ(got.picked.lines, static_cast<std::uint64_t>(count));
          ASSERT_TRUE(got.picked.has_best);
          EXPECT_EQ(got.picked.best.line, static_cast<std::uint64_t>(i + 1))
              << PickTargetNames()[target] << " ties at " << i << " and " << j;
          EXPECT_EQ(got.picked.best.name, "near" + std::to_string(i));

          lines.assign(count, "121.9,31.9,other");
          lines[i] = "1e400,31.25,far";
          lines[j] = "121,-1e400,farther";
          const PickedLines far = PickFromBuffer(lines, line_end, kMaxPointLineBytes);
          EXPECT_EQ(far.picked.far_line, static_cast<std::uint64_t>(i + 1))
              << PickTargetNames()[target] << " far lines at " << i << " and " << j;
          EXPECT_TRUE(far.picked.far_not_finite);
        }
        std::vector<std::string> lines(count, "121.9,31.9,other");
        lines[i] = "121.9,31.9," + std::string(40, 'x');  // over a limit of 30
        const PickedLines long_line = PickFromBuffer(lines, line_end, 30);
        EXPECT_FALSE(long_line.ok);
        EXPECT_EQ(long_line.picked.lines, static_cast<std::uint64_t>(i))
            << PickTargetNames()[target] << " long line " << i;
      }
    }
  }
}

TEST(ScanTargetsTest, KeepsTheFirstOfRecordsThatTieAtTheEdgeOfTheBound) {
  // Records on either side of P at the very same distance, each field's leading eight bytes
  // exact or cut; on every instruction set the first of them is the nearest, however far the
  // ones before it lie.
  const std::string lines =
      "9,9,far\r\n"
      "121.4737012,31.25,first\r\n"  // digits to the end of the first word
      "121.4262988,31.25,west\r\n"   // as far on the other side
      "121.47370120,31.25,zero\r\n"  // the first again, a trailing zero past the word
      "121.4737012e0,31.25,exponent\r\n"
      "121.45,31.2737012,north\r\n"     // as far, in latitude
      "121.45,31.27370119,nearer\r\n";  // nearer, by a digit past the first word
  TempDir dir;
  dir.Write("temp.txt", lines);
  const std::string path = dir.str() + "/temp.txt";
  const Result<Nearest> reference = ReferenceNearest(path, 121.45, 31.25);
  ASSERT_TRUE(reference.ok());
  ASSERT_EQ(reference->name, "nearer");
  const std::vector<std::string> targets = PickTargetNames();
  for (int target = 0; target < static_cast<int>(targets.size()); ++target) {
    const ForcedTarget forced(target);
    for (const Split& split : kSplits) {
      const ScanOptions options{split.threads, split.chunk_bytes, split.read_bytes};
      EXPECT_EQ(Describe(Find(path, 121.45, 31.25, options)), Describe(reference))
          << targets[target];
    }
  }
}

}  // namespace
}  // namespace pointtool
