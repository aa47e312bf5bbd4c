// The scan's line loop alone, NearestPick::Scan over one buffer of the writer's lines that stays
// in the cache (128 KiB, the scan's read size), on every instruction set this machine runs,
// against the same lines split by memchr and nothing else: the floor of any loop that visits
// each line. Prints the core count first; the figures are per line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nearest/nearest_pick.h"
#include "platform/env.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"

namespace pointtool {
namespace {

// Whole lines as the random point file writer writes them in its default box, about `bytes`
// of them, then kPickPadding bytes that the loop may read.
struct Lines {
  std::string text;
  std::size_t size = 0;  // the lines' bytes
  std::int64_t count = 0;
};

Lines WriterLines(std::size_t bytes) {
  std::mt19937_64 engine(1);
  std::uniform_real_distribution<double> lon(100, 130), lat(20, 50);
  Lines lines;
  while (lines.text.size() < bytes) {
    ++lines.count;
    AppendPointLine(lines.text, lon(engine), lat(engine),
                    "自定义名称" + std::to_string(lines.count));
  }
  lines.size = lines.text.size();
  lines.text.append(kPickPadding, '\0');
  return lines;
}

const Lines& BufferLines() {
  static const Lines lines = WriterLines(std::size_t{128} << 10);
  return lines;
}

void PickBench(benchmark::State& state, int target) {
  ForcePickTarget(target);
  const Lines& lines = BufferLines();
  const char* const first = lines.text.data();
  // A point inside the box, and the pick past its first buffer: as through most of a large
  // file, a near record is known and nearly every line is passed over.
  NearestPick pick(121.45, 31.25, kMaxPointLineBytes);
  pick.Scan(first, first + lines.size, first + lines.size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pick.Scan(first, first + lines.size, first + lines.size));
  }
  benchmark::DoNotOptimize(pick.picked().best.line);
  ForcePickTarget(-1);
  state.SetItemsProcessed(state.iterations() * lines.count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.size));
}

void MemchrBench(benchmark::State& state) {
  const Lines& lines = BufferLines();
  for (auto _ : state) {
    std::int64_t count = 0;
    const char* p = lines.text.data();
    const char* const end = p + lines.size;
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      p = static_cast<const char*>(lf) + 1;
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * lines.count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.size));
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  std::printf("nproc %u\n", pointtool::CoresAvailable());
  benchmark::RegisterBenchmark("memchr line ends", pointtool::MemchrBench);
  const std::vector<std::string> targets = pointtool::PickTargetNames();
  for (int target = 0; target < static_cast<int>(targets.size()); ++target) {
    benchmark::RegisterBenchmark(("NearestPick::Scan " + targets[target]).c_str(),
                                 pointtool::PickBench, target);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
