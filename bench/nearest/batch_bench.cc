// Times NearestBatch, the whole command from reading both files to the last line written, on
// generated files of the random point file's form ("lon,lat,自定义名称N", lon in [100, 130), lat
// in [20, 50)): the records, and as many queries spread over the same box, so that most
// queries find a record of their own and the names read are many and short. The files are in
// the page cache and the lines are thrown away as they are written (their bytes counted). Prints
// the core count and the peak resident size of the whole run.
//
//   nearest_batch_bench [--records=N] [--queries=N] [benchmark flags]
//       (defaults: 1000000 records, 1000000 queries)
//
// It uses nothing but NearestBatch with its default options, so that the same bench, its call
// adapted, gives an older tree's figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../support/median_reporter.h"
#include "nearest_batch/batch_warning.h"
#include "nearest_batch/nearest_batch.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

long records_wanted = 1000000;
long queries_wanted = 1000000;

// Writes `lines` lines of the writer's form, from the random engine seeded with `seed`.
void WritePointFile(const std::string& path, long lines, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> lon(100, 130), lat(20, 50);
  std::string buffer;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (long i = 1; i <= lines; ++i) {
    AppendPointLine(buffer, lon(engine), lat(engine), "自定义名称" + std::to_string(i));
    if (buffer.size() >= (1u << 20) || i == lines) {
      if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
        throw std::runtime_error("cannot write " + path);
      }
      buffer.clear();
    }
  }
  ::close(fd);
}

struct Files {
  testing::TempDir dir;
  std::string records = dir.str() + "/records.txt";
  std::string queries = dir.str() + "/queries.txt";
  Files() {
    WritePointFile(records, records_wanted, 1);
    WritePointFile(queries, queries_wanted, 2);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void BM_Batch(benchmark::State& state) {
  const Files& files = TheFiles();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    const Error error = NearestBatch(
        files.queries, files.queries, files.records, files.records,
        [&bytes](std::string_view lines) {
          bytes += lines.size();
          benchmark::DoNotOptimize(lines.data());
          return Error();
        },
        NoProgress(), DefaultEnv());
    if (error) state.SkipWithError(NearestBatchWarning(error).c_str());
  }
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["queries"] = static_cast<double>(queries_wanted);
}
BENCHMARK(BM_Batch)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string PeakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return "?";
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--records=")) pointtool::records_wanted = std::atol(argv[i] + 10);
    if (arg.starts_with("--queries=")) pointtool::queries_wanted = std::atol(argv[i] + 10);
  }
  pointtool::bench::InitializeRepeated(argc, argv);
  std::printf("cores available: %u; %ld records, %ld queries\n", pointtool::CoresAvailable(),
              pointtool::records_wanted, pointtool::queries_wanted);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("peak resident size of the run:%s\n", pointtool::PeakResident().c_str());
  benchmark::Shutdown();
  return 0;
}
