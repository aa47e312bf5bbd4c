#include "nearest/find_nearest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_nearest.h"
#include "support/counting_progress.h"
#include "support/temp_dir.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::CountingProgress;
using testing::Describe;
using testing::Find;
using testing::FromUtf8;
using testing::ReferenceNearest;
using testing::Split;
using testing::TempDir;
using testing::Utf16File;

// A random point list in every form a reader meets: the writer's lines, lines that need the
// lenient number rules, blank lines and lines without ",", all three line ends, a last line
// with or without one, and a byte-order mark. Coordinates come from a small grid, so that many
// records lie at the same distance from a point of the grid: ties everywhere. A `unicode` list
// is valid UTF-8 without a mark, ready to be written as UTF-16: its names outside ASCII are
// UTF-8, some of them beyond the 16-bit range.
std::string RandomPointList(std::mt19937& engine, int lines, bool unicode = false) {
  auto pick = [&](int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); };
  auto coordinate = [&] { return std::to_string(pick(7) - 3) + (pick(2) ? ".5" : ""); };
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::string text = !unicode && pick(4) == 0 ? "\xEF\xBB\xBF" : "";
  const std::string wide_name = unicode ? (pick(2) ? "人" : "😀") : "\xC8\xCB";
  for (int i = 0; i < lines; ++i) {
    switch (pick(12)) {
      case 0:  // blank line
        break;
      case 1:  // no ","
        text += coordinate();
        break;
      case 2:  // no name
        text += coordinate() + "," + coordinate();
        break;
      case 3:  // blanks around and inside the numbers
        text += " " + coordinate() + " ,\t" + coordinate() + "0 ,n" + std::to_string(i);
        break;
      case 4:  // forms only TextToNum takes, and a fourth field
        text += "+" + coordinate() + "e0," + coordinate() + "E+0,x,y";
        break;
      case 5:  // a word that reads as 0, and a GB18030 (or UTF-8) name
        text += "inf," + coordinate() + "," + wide_name + std::to_string(i);
        break;
      case 6:  // empty name and empty fourth field
        text += coordinate() + "," + coordinate() + ",,";
        break;
      default:
        text += coordinate() + "," + coordinate() + ",name " + std::to_string(i);
        break;
    }
    if (i + 1 < lines || pick(2)) text += ends[pick(3)];
  }
  return text;
}

// Ways to cut the work: one thread and one chunk, chunks and reads of a few bytes so that every
// line end falls on some boundary, and the defaults.
const std::vector<Split> kSplits = {{1, 0, 128 << 10}, {1, 1, 1},        {3, 1, 2},   {4, 2, 3},
                                    {8, 3, 5},         {2, 7, 4},        {5, 16, 16}, {3, 64, 7},
                                    {16, 5, 1000},     {0, 0, 128 << 10}};

TEST(ScanNearestTest, MatchesTheSequentialReaderHoweverTheWorkIsCut) {
  std::mt19937 engine(2024);
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  for (int file = 0; file < 120; ++file) {
    const std::string contents = RandomPointList(engine, 1 + static_cast<int>(engine() % 60));
    dir.Write("temp.txt", contents);
    const double px = static_cast<int>(engine() % 7) - 3;
    const double py = (static_cast<int>(engine() % 7) - 3) * 0.5;
    const std::string expected = Describe(ReferenceNearest(path, px, py));
    for (const Split& split : kSplits) {
      const ScanOptions options{split.threads, split.chunk_bytes, split.read_bytes};
      ASSERT_EQ(Describe(Find(path, px, py, options)), expected)
          << "threads " << split.threads << " chunk " << split.chunk_bytes << " read "
          << split.read_bytes << " file " << ::testing::PrintToString(contents);
    }
  }
}

TEST(ScanNearestTest, ReportsEveryByteOfTheFileOnceHoweverTheWorkIsCut) {
  // The progress learns the size past a byte-order mark first, then the bytes of each read, and
  // in the end the reports add up to that size exactly: no byte twice (a line finished past its
  // range's end), none left out (the bytes before a range's first line start), and for UTF-16
  // bytes of the file, not of its converted text.
  std::mt19937 engine(77);
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  for (int file = 0; file < 40; ++file) {
    std::string contents = RandomPointList(engine, 1 + static_cast<int>(engine() % 60), file % 4 == 0);
    if (file % 4 == 0) contents = Utf16File(FromUtf8(contents), file % 8 == 0);
    dir.Write("temp.txt", contents);
    const std::uint64_t bom = contents.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : file % 4 == 0 ? 2 : 0;
    for (const Split& split : kSplits) {
      const CountingProgress progress;
      (void)Find(path, 0, 0, {split.threads, split.chunk_bytes, split.read_bytes}, progress);
      ASSERT_EQ(progress.begins(), 1);
      ASSERT_FALSE(progress.advanced_before_begin());
      ASSERT_EQ(progress.total(), contents.size() - bom);
      ASSERT_EQ(progress.done(), contents.size() - bom)
          << "threads " << split.threads << " chunk " << split.chunk_bytes << " read "
          << split.read_bytes << " file " << ::testing::PrintToString(contents);
    }
  }
}

TEST(ScanNearestTest, ReportsOncePerReadNotPerLine) {
  std::string contents;
  for (int i = 0; i < 100000; ++i) contents += "121.5,31.25,p" + std::to_string(i) + "\r\n";
  TempDir dir;
  dir.Write("temp.txt", contents);
  const CountingProgress progress;
  ASSERT_TRUE(Find(dir.str() + "/temp.txt", 0, 0, {}, progress).ok());
  EXPECT_EQ(progress.done(), contents.size());
  // About 2.3 MB in reads of 128 KiB on up to every core; a report per line would make 100,000.
  EXPECT_LT(progress.calls(), 200u);
}

TEST(ScanNearestTest, ReadsAUtf16FileAsTheSameTextInUtf8) {
  // The outcome for the UTF-16 file, in either byte order and however its reads are cut, is
  // that of the sequential reading of the same text in UTF-8: the same records, lines and names
  // (in UTF-8), the same failures (the line limit counts UTF-8 bytes).
  std::mt19937 engine(16);
  TempDir dir;
  const std::string utf8_path = dir.str() + "/utf8.txt";
  const std::string path = dir.str() + "/temp.txt";
  for (int file = 0; file < 60; ++file) {
    const std::string text = RandomPointList(engine, 1 + static_cast<int>(engine() % 40), true);
    dir.Write("utf8.txt", text);
    const double px = static_cast<int>(engine() % 7) - 3;
    const double py = (static_cast<int>(engine() % 7) - 3) * 0.5;
    const std::size_t max_line = file % 3 == 0 ? 16 : kMaxPointLineBytes;
    const std::string expected = Describe(ReferenceNearest(utf8_path, px, py, max_line));
    for (const bool big_endian : {false, true}) {
      dir.Write("temp.txt", Utf16File(FromUtf8(text), big_endian));
      ASSERT_EQ(Describe(ReferenceNearest(path, px, py, max_line)), expected);
      for (const Split& split : kSplits) {
        const ScanOptions options{split.threads, split.chunk_bytes, split.read_bytes, max_line};
        const Result<Nearest> found = Find(path, px, py, options);
        ASSERT_EQ(Describe(found), expected)
            << "big-endian " << big_endian << " read " << split.read_bytes << " file "
            << ::testing::PrintToString(text);
        if (found.ok()) {
          EXPECT_TRUE(found->from_utf16);
        }
      }
    }
  }
}

TEST(ScanNearestTest, PutsEveryLineEndOnAChunkBoundaryOnce) {
  // Every chunk size from 1 byte up: each CR LF pair, lone CR and lone LF of the file is cut
  // in front, in the middle and behind. The blank lines read as 0,0 and tie with line 2, which
  // must still win; each is counted once.
  const std::string contents =
      "\xEF\xBB\xBF"
      "5,5,far\r\n1,0,first\r\r\n0,1,b\n\r-1,0,c\r\n\n0,-1,d\r";
  TempDir dir;
  dir.Write("temp.txt", contents);
  const std::string path = dir.str() + "/temp.txt";
  const Result<Nearest> reference = ReferenceNearest(path, 0.5, 0);
  ASSERT_EQ(Describe(reference),
            "found line 2 at 0x1p+0,0x0p+0 d=0x1p-1 numberless 3 from 3 name=first");
  for (std::uint64_t chunk = 1; chunk <= contents.size(); ++chunk) {
    for (unsigned threads : {1u, 3u, 7u}) {
      for (std::size_t read : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}}) {
        ASSERT_EQ(Describe(Find(path, 0.5, 0, {threads, chunk, read})), Describe(reference))
            << "chunk " << chunk << " threads " << threads << " read " << read;
      }
    }
  }
}

TEST(ScanNearestTest, DecidesTiesOnTheDistanceNotOnItsSquare) {
  // Squared, "first" lies one unit in the last place farther than "second"; its distance rounds
  // to the same 1, so it is a tie, and the first record wins.
  TempDir dir;
  dir.Write("temp.txt", "1,1.49011611938477E-08,first\r\n9,9,x\r\n1,0,second\r\n");
  const std::string path = dir.str() + "/temp.txt";
  for (const Split& split : kSplits) {
    const Result<Nearest> found =
        Find(path, 0, 0, {split.threads, split.chunk_bytes, split.read_bytes});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->name, "first")
        << "threads " << split.threads << " chunk " << split.chunk_bytes;
    EXPECT_EQ(found->distance, 1.0);
    EXPECT_FALSE(found->from_utf16);
  }
}

struct FarCase {
  double px, py;
  std::string lines;    // followed by enough lines that every number is read a word at a time
  std::string outcome;  // as Describe gives it
};

TEST(ScanNearestTest, PassesOverOnlyRecordsThatCannotWin) {
  // A record whose longitude alone puts it farther than the best is passed over unread; one
  // whose distance is not finite is farther than every other, and counts only when no record
  // has a finite distance. (These cases stopped the scan at the far line before far records
  // were taken as infinitely far.)
  const std::string big = "1" + std::string(300, '0');  // no exponent, but 1E300
  const std::string first = "found line 1 at 0x1p+0,0x0p+0 d=0x1p+0 name=a";
  const std::vector<FarCase> cases = {
      {0, 1e155, "0,1e155,a\r\n5,0,b\r\n",
       "found line 1 at 0x0p+0,0x1.dd55745cbb7edp+514 d=0x0p+0 name=a"},
      {0, 0, "1,0,a\r\n" + big + ",0,big\r\n", first},
      {0, 0, "1,0,a\r\n2,1e400,b\r\n", first},
      {0, 0, "1,0,a\r\n2," + big + ",b\r\n", first},
      {0, 0, "1,0,a\r\n2,99999999999999999999,b\r\n", first},
      {0, 0, "1,0,a\r\n-1,0,b\r\n0,-1,c\r\n", first},
      // only just nearer: not to be passed over
      {0, 0, "3,0,a\r\n2.99,0,b\r\n",
       "found line 2 at 0x1.7eb851eb851ecp+1,0x0p+0 d=0x1.7eb851eb851ecp+1 name=b"},
      // far records first give way to the first finite one
      {0, 0, "1e200,0,far\r\n0,1e400,huge\r\n7,0,b\r\n",
       "found line 3 at 0x1.cp+2,0x0p+0 d=0x1.cp+2 name=b"},
  };
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  const std::string padding = "1e200,7,padding padding padding\r\n7,7,padding padding padding\r\n";
  for (const FarCase& c : cases) {
    dir.Write("temp.txt", c.lines + padding);
    ASSERT_EQ(Describe(ReferenceNearest(path, c.px, c.py)), c.outcome) << c.lines;
    for (const Split& split : kSplits) {
      EXPECT_EQ(Describe(Find(path, c.px, c.py,
                                     {split.threads, split.chunk_bytes, split.read_bytes})),
                c.outcome)
          << c.lines << " threads " << split.threads << " chunk " << split.chunk_bytes;
    }
  }
}

TEST(ScanNearestTest, NamesTheFirstFarRecordOnlyWhenNoneIsFinite) {
  // Every record infinitely far, of both kinds, in chunks of every size: the first decides.
  // One finite record anywhere, even at the very end, is the nearest.
  struct Far {
    std::string line;
    ErrorCode code;
  };
  const std::vector<Far> far = {{"1e200,1e200,a", ErrorCode::kTooFar},
                                {"1e400,0,b", ErrorCode::kNotFinite},
                                {"0,-1E999,c", ErrorCode::kNotFinite},
                                {"-1e200,-1e200,d", ErrorCode::kTooFar}};
  std::mt19937 engine(5);
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  for (int round = 0; round < 40; ++round) {
    const bool finite = round % 2 == 1;
    std::vector<std::string> lines(1 + engine() % 12);
    const Far& head = far[engine() % far.size()];
    lines[0] = head.line;
    for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = far[engine() % far.size()].line;
    const std::size_t finite_at = engine() % lines.size();
    if (finite) lines[finite_at] = "9,9,finite";
    std::string contents;
    for (const std::string& line : lines) contents += line + "\r\n";
    dir.Write("temp.txt", contents);

    const Result<Nearest> reference = ReferenceNearest(path, 0, 0);
    if (finite) {
      ASSERT_TRUE(reference.ok()) << contents;
      ASSERT_EQ(reference->line, finite_at + 1) << contents;
    } else {
      ASSERT_EQ(reference.error().code(), head.code) << contents;
      ASSERT_EQ(reference.error().line(), 1u) << contents;
    }
    for (const Split& split : kSplits) {
      ASSERT_EQ(
          Describe(Find(path, 0, 0, {split.threads, split.chunk_bytes, split.read_bytes})),
          Describe(reference))
          << "threads " << split.threads << " chunk " << split.chunk_bytes << " file " << contents;
    }
  }
}

TEST(ScanNearestTest, DecidesFaultyLinesAsTheSequentialReadingWhereverTheyLie) {
  // One or two faulty lines dropped into a random list: an overlong line in an earlier chunk must
  // win over one in a later chunk, and a nearer record before it must not be reported; an
  // infinitely far record must neither stop the scan nor win.
  const std::vector<std::string> faults = {"1e400,0,huge", "0,-1E999", "1e200,1e200,far",
                                           std::string(40, '7')};  // over the 30-byte limit
  std::mt19937 engine(99);
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  for (int round = 0; round < 80; ++round) {
    std::string contents = RandomPointList(engine, 30);
    // Cut at a line start and put one or two faults in.
    for (int k = 0; k < 1 + round % 2; ++k) {
      std::size_t at = engine() % (contents.size() + 1);
      while (at > 0 && contents[at - 1] != '\n') --at;
      contents.insert(at, faults[engine() % faults.size()] + "\r\n");
    }
    dir.Write("temp.txt", contents);
    const std::string expected = Describe(ReferenceNearest(path, 0.5, 0, 30));
    for (const Split& split : kSplits) {
      ScanOptions options{split.threads, split.chunk_bytes, split.read_bytes, 30};
      ASSERT_EQ(Describe(Find(path, 0.5, 0, options)), expected)
          << "threads " << split.threads << " chunk " << split.chunk_bytes << " read "
          << split.read_bytes << " file " << ::testing::PrintToString(contents);
    }
  }
}

TEST(ScanNearestTest, TakesLinesUpToTheLimitAndNoLonger) {
  TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  const std::string long_name(kMaxPointLineBytes - 4, 'n');
  dir.Write("temp.txt", "9,9,a\r\n0,0," + long_name + "\r\n" + "1,1," + long_name + "x\r\n");
  const Result<Nearest> too_long = Find(path, 0, 0, {4, 1 << 16, 1 << 12});
  EXPECT_EQ(too_long.error().code(), ErrorCode::kLineTooLong);
  EXPECT_EQ(too_long.error().line(), 3u);

  dir.Write("temp.txt", "9,9,a\r\n0,0," + long_name);  // longest line, without line end
  const Result<Nearest> longest = Find(path, 0, 0, {4, 1 << 16, 1 << 12});
  ASSERT_TRUE(longest.ok());
  EXPECT_EQ(longest->line, 2u);
  EXPECT_EQ(longest->name, long_name);
}

}  // namespace
}  // namespace pointtool
