// Times the hand-written 15-digit conversion against the standard library's, on the numbers a
// random point file holds (longitudes in [100, 130), latitudes in [20, 50), drawn as the writer
// draws them), at 30,000 and 10,000,000 values:
//   - the text: NumToChars against std::to_chars in general form with 15 digits, whose only
//     difference, the "e" of the exponent, is mended (the writer's values never need it);
//   - the rounding alone: RoundPositional against std::to_chars in scientific form with 14
//     digits after the point, which is where RoundExact spends its time.
// Before timing, it checks that both roads give the same text for every value. Ends with the
// ratios of the medians.
//
//   number_text_bench [Google Benchmark flags]   (the repetitions default to 5)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "random/rand01.h"
#include "support/median_reporter.h"
#include "text/number_text.h"
#include "text/rounding.h"

namespace {

using pointtool::kNumTextMax;

constexpr long kCounts[] = {30'000, 10'000'000};

// The writer's coordinates, in its order: a longitude, then a latitude.
const std::vector<double>& Values(long count) {
  static std::map<long, std::vector<double>> cache;
  std::vector<double>& values = cache[count];
  if (values.empty()) {
    pointtool::RandState rand;
    values.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double r = static_cast<double>(pointtool::Rand01(rand));
      values[i] = i % 2 == 0 ? 30.0 * r + 100.0 : 30.0 * r + 20.0;
    }
  }
  return values;
}

char* StdGeneral15(char* out, double value) {
  if (value == 0) {  // also -0, which to_chars writes as "-0"
    *out = '0';
    return out + 1;
  }
  char* const end =
      std::to_chars(out, out + kNumTextMax, value, std::chars_format::general, 15).ptr;
  if (char* e = std::find(out, end, 'e'); e != end) *e = 'E';
  return end;
}

// Each writer appends to one buffer, as the writer's lines do, wrapping round before its end.
template <char* (*Write)(char*, double)>
void Text(benchmark::State& state) {
  const std::vector<double>& values = Values(state.range(0));
  std::vector<char> buffer(1 << 16);
  char* const wrap = buffer.data() + buffer.size() - kNumTextMax;
  for (auto _ : state) {
    char* out = buffer.data();
    for (double value : values) {
      out = Write(out, value);
      if (out > wrap) out = buffer.data();
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Rounding(benchmark::State& state) {
  const std::vector<double>& values = Values(state.range(0));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (double value : values) {
      pointtool::Rounded15 rounded;
      if (!pointtool::RoundPositional(value, rounded)) state.SkipWithError("declined a value");
      sum += rounded.digits + static_cast<std::uint64_t>(rounded.exponent);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdScientific14(benchmark::State& state) {
  const std::vector<double>& values = Values(state.range(0));
  char text[32];
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (double value : values) {
      char* end =
          std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
      sum += static_cast<std::uint64_t>(end - text) + static_cast<unsigned char>(text[15]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Exits unless both roads write the same text for every value of the largest set.
void CheckSameText() {
  char fast[kNumTextMax];
  char plain[kNumTextMax];
  for (double value : Values(kCounts[1])) {
    const char* const fast_end = pointtool::NumToChars(fast, value);
    const char* const plain_end = StdGeneral15(plain, value);
    const std::string_view a(fast, static_cast<std::size_t>(fast_end - fast));
    const std::string_view b(plain, static_cast<std::size_t>(plain_end - plain));
    if (a != b) {
      std::fprintf(stderr, "texts differ for %a: %.*s against %.*s\n", value,
                   static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
      std::exit(1);
    }
  }
}

// Per value, in nanoseconds (the times are those of one pass over all `count` values), with the
// ratio of the two medians.
void PrintRatio(const pointtool::bench::MedianReporter& reporter, const std::string& fast,
                const std::string& plain, long count) {
  std::string n = "/";  // not "/" + to_string(): GCC 12 warns falsely of an overlapping copy
  n += std::to_string(count);
  const double* f = reporter.Median(fast + n);
  const double* p = reporter.Median(plain + n);
  if (f == nullptr || p == nullptr) return;
  const double fast_ns = *f / static_cast<double>(count);
  const double plain_ns = *p / static_cast<double>(count);
  std::printf("%s%s: %.1f ns a value; %s: %.1f ns; %.2f x as fast\n", fast.c_str(), n.c_str(),
              fast_ns, plain.c_str(), plain_ns, plain_ns / fast_ns);
}

}  // namespace

int main(int argc, char** argv) {
  pointtool::bench::InitializeRepeated(argc, argv);
  CheckSameText();
  for (auto* b : {benchmark::RegisterBenchmark("NumToChars", Text<pointtool::NumToChars>),
                  benchmark::RegisterBenchmark("StdGeneral15", Text<StdGeneral15>),
                  benchmark::RegisterBenchmark("RoundPositional", Rounding),
                  benchmark::RegisterBenchmark("StdScientific14", StdScientific14)}) {
    b->Arg(kCounts[0])->Arg(kCounts[1]);
  }
  pointtool::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (long count : kCounts) {
    PrintRatio(reporter, "NumToChars", "StdGeneral15", count);
    PrintRatio(reporter, "RoundPositional", "StdScientific14", count);
  }
  benchmark::Shutdown();
  return 0;
}
