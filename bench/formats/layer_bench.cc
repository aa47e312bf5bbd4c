// Reading the same points as point list lines, CSV and GeoJSON, and writing them out as CSV,
// JSON lines and GeoJSON, against the layer's reading of the lines (the baseline) in the same
// run, with the batch's own table of the lines (PointTable, no names kept) beside it. The points are those of the random point file in its default box
// ("lon,lat,自定义名称N", 15 digits); the files are in the page cache. Prints the core count
// and, at the end, each reading's and writing's time against the baseline's.
//
//   formats_layer_bench [--points=N] [benchmark flags]   (default 1000000 points)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer.h"
#include "formats/row_writer.h"
#include "nearest_batch/point_table.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "support/median_reporter.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

long points_wanted = 1000000;

struct Files {
  testing::TempDir dir;
  std::string lines, csv, geojson;
};

// The files, made once for the whole run.
const Files& TheFiles() {
  static Files* files = [] {
    auto* made = new Files;
    std::mt19937_64 engine(1);
    std::uniform_real_distribution<double> lon(100, 130), lat(20, 50);
    std::string lines;
    std::vector<Point> points;
    for (long i = 1; i <= points_wanted; ++i) {
      const Point p{lon(engine), lat(engine)};
      points.push_back(p);
      AppendPointLine(lines, p.x, p.y, "自定义名称" + std::to_string(i));
    }
    made->dir.Write("points.txt", lines);
    made->lines = (made->dir.path() / "points.txt").string();
    // The other two from the layer of the lines, as the writer writes them.
    Result<Layer> layer = ReadLayer(made->lines, "points.txt", InputFormat::kLines, {},
                                    NoProgress(), DefaultEnv());
    if (!layer.ok()) std::abort();
    for (const auto& [format, name, path] :
         {std::tuple{OutputFormat::kCsv, "points.csv", &made->csv},
          std::tuple{OutputFormat::kGeoJson, "points.geojson", &made->geojson}}) {
      RowWriter writer(format, layer->columns(), 0, 1);
      std::string out;
      writer.Begin(out);
      std::vector<FieldView> fields(3);
      for (std::size_t r = 0; r < layer->size(); ++r) {
        for (std::size_t c = 0; c < 3; ++c) fields[c] = layer->field(r, c);
        writer.Row(fields, out);
      }
      writer.End(out);
      made->dir.Write(name, out);
      *path = (made->dir.path() / name).string();
    }
    return made;
  }();
  return *files;
}

void BM_LinesPointTable(benchmark::State& state) {
  const Files& files = TheFiles();
  const LoadOptions options{CoresAvailable()};
  for (auto _ : state) {
    PointTable table;
    if (table.Load(files.lines, NoProgress(), DefaultEnv(), options)) std::abort();
    benchmark::DoNotOptimize(table.points().data());
  }
}
BENCHMARK(BM_LinesPointTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadAs(benchmark::State& state, const std::string& path, InputFormat format) {
  for (auto _ : state) {
    Result<Layer> layer = ReadLayer(path, path, format, {}, NoProgress(), DefaultEnv());
    if (!layer.ok() || layer->size() != static_cast<std::size_t>(points_wanted)) std::abort();
    benchmark::DoNotOptimize(layer->points().data());
  }
}

void BM_ReadLines(benchmark::State& state) { ReadAs(state, TheFiles().lines, InputFormat::kLines); }
void BM_ReadCsv(benchmark::State& state) { ReadAs(state, TheFiles().csv, InputFormat::kCsv); }
void BM_ReadGeoJson(benchmark::State& state) {
  ReadAs(state, TheFiles().geojson, InputFormat::kGeoJson);
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadGeoJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes every row of the lines' layer on one thread, into a string that is emptied at every
// MiB, as a writer hands it on to its file.
void WriteAs(benchmark::State& state, OutputFormat format) {
  static Result<Layer> layer = ReadLayer(TheFiles().lines, "points.txt", InputFormat::kLines, {},
                                         NoProgress(), DefaultEnv());
  std::vector<FieldView> fields(3);
  for (auto _ : state) {
    RowWriter writer(format, layer->columns(), 0, 1);
    std::string out;
    writer.Begin(out);
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < layer->size(); ++r) {
      for (std::size_t c = 0; c < 3; ++c) fields[c] = layer->field(r, c);
      writer.Row(fields, out);
      if (out.size() >= (std::size_t{1} << 20)) {
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
        out.clear();
      }
    }
    writer.End(out);
    bytes += out.size();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_WriteCsv(benchmark::State& state) { WriteAs(state, OutputFormat::kCsv); }
void BM_WriteJsonl(benchmark::State& state) { WriteAs(state, OutputFormat::kJsonl); }
void BM_WriteGeoJson(benchmark::State& state) { WriteAs(state, OutputFormat::kGeoJson); }
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJsonl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteGeoJson)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--points=")) pointtool::points_wanted = std::atol(argv[i] + 9);
  }
  pointtool::bench::InitializeRepeated(argc, argv);
  std::printf("cores available: %u; %ld points\n", pointtool::CoresAvailable(),
              pointtool::points_wanted);
  pointtool::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The layer's reading of the lines is the baseline; the batch's own table of the lines,
  // which keeps no text, is shown beside it.
  const double* base = reporter.Median("BM_ReadLines/real_time");
  const double* table = reporter.Median("BM_LinesPointTable/real_time");
  if (base != nullptr) {
    if (table != nullptr) {
      std::printf("%-18s %8.1f ms  %5.2f x the lines' layer (%.1f ms)\n", "BM_LinesPointTable",
                  *table, *table / *base, *base);
    }
    for (const char* name : {"BM_ReadCsv", "BM_ReadGeoJson", "BM_WriteCsv", "BM_WriteJsonl",
                             "BM_WriteGeoJson"}) {
      if (const double* t = reporter.Median(std::string(name) + "/real_time")) {
        std::printf("%-18s %8.1f ms  %5.2f x the lines' layer (%.1f ms)\n", name, *t,
                    *t / *base, *base);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
