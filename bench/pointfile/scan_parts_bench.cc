// The scanner's hand-written number reader against the standard library, on the random point
// file's own numbers at 30,000 and 10,000,000 values: ParsePlainNumber against std::from_chars.
// Prints the core count first.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "pointfile/point_record.h"
#include "text/plain_number.h"

namespace pointtool {
namespace {

// `count` lines as the random point file writer writes them in its default box:
// "lon,lat,name" with the numbers to 15 digits, CR LF.
std::string WriterLines(std::int64_t count) {
  std::mt19937_64 engine(1);
  std::uniform_real_distribution<double> lon(100, 130), lat(20, 50);
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 60);
  for (std::int64_t i = 1; i <= count; ++i) {
    AppendPointLine(text, lon(engine), lat(engine), "自定义名称" + std::to_string(i));
  }
  return text;
}

// The numbers of those lines, each followed by "," as in a line: `count` values.
std::string WriterNumbers(std::int64_t count) {
  const std::string lines = WriterLines((count + 1) / 2);
  std::string numbers;
  std::int64_t taken = 0;
  for (std::size_t at = 0; at < lines.size() && taken < count;) {
    const std::size_t comma = lines.find(',', at);
    const std::size_t second = lines.find(',', comma + 1);
    numbers.append(lines, at, comma + 1 - at);
    numbers.append(lines, comma + 1, second - comma);
    taken += 2;
    at = lines.find('\n', second) + 1;
  }
  return numbers + std::string(32, ' ');
}

// std::from_chars in the shape of ParsePlainNumber: one past the number read.
const char* FromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value).ptr;
}

// Reads every number of the writer's lines with `Parse`, each followed by one separator.
template <const char* (*Parse)(const char*, const char*, double&)>
void ReadNumbers(benchmark::State& state) {
  const std::string text = WriterNumbers(state.range(0));
  const char* const last = text.data() + text.size();
  for (auto _ : state) {
    double sum = 0;
    for (const char* p = text.data(); *p != ' ';) {
      double value = 0;
      p = Parse(p, last, value) + 1;
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(ReadNumbers<ParsePlainNumber>)->Arg(30000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadNumbers<FromChars>)->Arg(30000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::printf("nproc %d\n", sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
