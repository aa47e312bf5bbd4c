// What the Google Benchmark programs that compare two ways share: five repetitions unless the
// command line asks otherwise, the core count in the context, and the median of each run kept
// for the ratios they print at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace pointtool::bench {

// benchmark::Initialize with --benchmark_repetitions=5 first, which a later flag overrides, and
// the machine's online core count in the context.
inline void InitializeRepeated(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static std::string repetitions = "--benchmark_repetitions=5";
  args.insert(args.begin() + 1, repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::AddCustomContext("nproc", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
}

// The console's report, keeping each run's median real time (in the run's time unit).
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  // The median of the run named `name`, or nullptr when it did not run (a filter left it out).
  const double* Median(const std::string& name) const {
    const auto found = medians_.find(name);
    return found == medians_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace pointtool::bench
