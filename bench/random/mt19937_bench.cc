// Times the program's MT19937 against std::mt19937 in the two ways the random point writer
// uses an engine: drawing outputs one by one, and discarding them to hand a block of records
// its first state. Checks first that both give the same outputs; ends with the ratios of the
// medians.
//
//   mt19937_bench [Google Benchmark flags]   (the repetitions default to 5)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "random/mt19937.h"
#include "support/median_reporter.h"

namespace {

constexpr long kOutputs = 1'000'000;

template <typename Engine>
void Draw(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (long i = 0; i < kOutputs; ++i) sum += engine();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kOutputs);
}

template <typename Engine>
void Discard(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) {
    engine.discard(kOutputs);
    benchmark::DoNotOptimize(engine);
  }
  state.SetItemsProcessed(state.iterations() * kOutputs);
}

// Exits unless both engines give the same outputs, after a discard too.
void CheckSameOutputs() {
  pointtool::Mt19937 ours;
  std::mt19937 standard;
  for (long i = 0; i < kOutputs; ++i) {
    if (ours() != standard()) {
      std::fprintf(stderr, "output %ld differs\n", i);
      std::exit(1);
    }
  }
  ours.discard(kOutputs + 5);
  standard.discard(kOutputs + 5);
  if (ours() != standard()) {
    std::fprintf(stderr, "outputs differ after a discard\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  pointtool::bench::InitializeRepeated(argc, argv);
  CheckSameOutputs();
  benchmark::RegisterBenchmark("Draw/Mt19937", Draw<pointtool::Mt19937>);
  benchmark::RegisterBenchmark("Draw/std::mt19937", Draw<std::mt19937>);
  benchmark::RegisterBenchmark("Discard/Mt19937", Discard<pointtool::Mt19937>);
  benchmark::RegisterBenchmark("Discard/std::mt19937", Discard<std::mt19937>);
  pointtool::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string way : {"Draw", "Discard"}) {
    const double* ours = reporter.Median(way + "/Mt19937");
    const double* standard = reporter.Median(way + "/std::mt19937");
    if (ours == nullptr || standard == nullptr) continue;
    std::printf("%s: Mt19937 %.2f ns an output, std::mt19937 %.2f ns; %.2f x as fast\n",
                way.c_str(), *ours / kOutputs, *standard / kOutputs, *standard / *ours);
  }
  benchmark::Shutdown();
  return 0;
}
