// Times "pointtool nearest --batch" as whole processes over the inputs and options beyond the
// point list: CSV and GeoJSON in, CSV out, K = 10 and the ellipsoid, each against the plain
// batch (point list lines in, text out, K = 1 on the plane) in the same run.
//
//   join_bench PROGRAM [records] [repeats] [--memory] [--phases]
//       (defaults: 1000000 records and as many queries, 5 repeats)
//
// Writes, once, `records` records and as many queries (two different sequences, uniform in
// lon [100, 130) x lat [20, 50), names 自定义名称N) as point list lines, as CSV with the header
// "name,lon,lat" and as a GeoJSON FeatureCollection (property "name"), the same points in each
// and the numbers in NumToText form; and as lines also world-wide (lon [-180, 180), lat
// [-90, 90]) and clustered in one city (a 0.5° box over Shanghai). Runs every case once as a
// warm-up, then all of them in turn `repeats` times, the output into /dev/null, and prints the
// best and median wall time, the median processor time (user and system, all threads), the
// highest peak resident size (the child's ru_maxrss), and the ratios of the median wall and
// processor times to their baseline's: the plain batch over the same files. The plain batch with a limit that takes nothing away shows what the join
// itself costs beside the batch's own path.
//
// --phases splits each case: one query over the records (reading them, building the index) and
// the queries over ten records (reading them, writing the rows); the rest is the search.
//
// With --memory, or when `records` is at least 10,000,000, a second pass writes that many
// records (at least 10,000,000) and 1000 queries and prints the peak resident size a record of
// the plain batch, of -k 10, of --metric geodesic and of -f csv.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "pointfile/point_record.h"
#include "support/temp_dir.h"
#include "text/number_text.h"

extern char** environ;

namespace pointtool {
namespace {

struct Box {
  double lon0, lon1, lat0, lat1;
};
constexpr Box kChina{100, 130, 20, 50};
constexpr Box kWorld{-180, 180, -90, 90};
constexpr Box kShanghai{121.2, 121.7, 31.0, 31.5};

enum class Form { kLines, kCsv, kGeoJson };

// Writes `count` points uniform in `box` from the engine seeded with `seed`, named 自定义名称N,
// in `form`, a MiB at a time.
void WritePoints(const std::string& path, Form form, const Box& box, long count, unsigned seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> lon(box.lon0, box.lon1);
  // The upper bound taken in: the latitudes of the world reach the pole.
  std::uniform_real_distribution<double> lat(box.lat0, std::nextafter(box.lat1, 1e9));
  std::string buffer;
  auto flush = [&] {
    if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      throw std::runtime_error("cannot write " + path);
    }
    buffer.clear();
  };
  if (form == Form::kCsv) buffer += "name,lon,lat\r\n";
  if (form == Form::kGeoJson) buffer += "{\"type\":\"FeatureCollection\",\"features\":[\n";
  for (long i = 1; i <= count; ++i) {
    const double x = lon(engine);
    const double y = lat(engine);
    const std::string name = "自定义名称" + std::to_string(i);
    switch (form) {
      case Form::kLines:
        AppendPointLine(buffer, x, y, name);
        break;
      case Form::kCsv:
        buffer += name + "," + NumToText(x) + "," + NumToText(y) + "\r\n";
        break;
      case Form::kGeoJson:
        buffer += "{\"type\":\"Feature\",\"properties\":{\"name\":\"" + name +
                  "\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + NumToText(x) + "," +
                  NumToText(y) + "]}}" + (i < count ? ",\n" : "\n");
        break;
    }
    if (buffer.size() >= (1u << 20)) flush();
  }
  if (form == Form::kGeoJson) buffer += "]}\n";
  flush();
  ::close(fd);
}

struct Child {
  double seconds;
  double cpu_seconds;  // user and system time of all its threads
  long max_rss_kib;
};

// Runs `argv` with its output into /dev/null and its errors into `errors`; it must succeed.
Child Run(std::vector<std::string> argv, const std::string& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot run " + argv[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(errors);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string command;
    for (const std::string& arg : argv) command += " " + arg;
    throw std::runtime_error("failed:" + command + "\n" + text);
  }
  auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return {seconds, tv(usage.ru_utime) + tv(usage.ru_stime), usage.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double best, median, cpu;
  long rss_kib;
};

// The timings of one command line.
struct Samples {
  std::vector<double> wall, cpu;
  long rss_kib = 0;

  void Add(const Child& child) {
    wall.push_back(child.seconds);
    cpu.push_back(child.cpu_seconds);
    rss_kib = std::max(rss_kib, child.max_rss_kib);
  }
  Figures Summary() const {
    return {*std::min_element(wall.begin(), wall.end()), Median(wall), Median(cpu), rss_kib};
  }
};

// Runs every command line once as a warm-up (the files into the page cache, the program
// loaded), then all of them in turn, `repeats` rounds, so that a change in the load of a shared
// machine falls on every case alike rather than on a few.
std::vector<Figures> TimeInTurn(const std::vector<std::vector<std::string>>& commands,
                                int repeats, const std::string& errors) {
  for (const auto& argv : commands) Run(argv, errors);
  std::vector<Samples> samples(commands.size());
  for (int round = 0; round < repeats; ++round) {
    for (std::size_t i = 0; i < commands.size(); ++i) samples[i].Add(Run(commands[i], errors));
  }
  std::vector<Figures> figures;
  for (const Samples& s : samples) figures.push_back(s.Summary());
  return figures;
}

struct Case {
  std::string label;
  std::string queries, records;  // file names in the bench's directory
  std::vector<std::string> options;
  int baseline;   // the index of the case it is measured against; its own for a baseline
  double target;  // the most the ratio may be; 0 for none
};

// "PROGRAM nearest --batch QUERIES RECORDS OPTIONS...".
std::vector<std::string> BatchArgs(const std::string& program, const std::string& queries,
                                   const std::string& records,
                                   const std::vector<std::string>& options) {
  std::vector<std::string> argv{program, "nearest", "--batch", queries, records};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// The name of the small file beside `name` for the phases: "q.csv" -> "q.1.csv".
std::string Small(const std::string& name, const char* tag) {
  const std::size_t dot = name.find('.');
  return name.substr(0, dot) + tag + name.substr(dot);
}

void RunCases(const std::string& program, const std::string& dir, const std::vector<Case>& cases,
              int repeats, bool phases, const std::string& errors) {
  // Per case its own command line, then with --phases: one query over the records (reading
  // them, building the index) and the queries over ten records (reading them, writing up to
  // ten rows each, next to no search).
  const std::size_t per_case = phases ? 3 : 1;
  std::vector<std::vector<std::string>> commands;
  for (const Case& c : cases) {
    commands.push_back(BatchArgs(program, dir + "/" + c.queries, dir + "/" + c.records, c.options));
    if (phases) {
      commands.push_back(BatchArgs(program, dir + "/" + Small(c.queries, ".1"),
                                   dir + "/" + c.records, c.options));
      commands.push_back(BatchArgs(program, dir + "/" + c.queries,
                                   dir + "/" + Small(c.records, ".10"), c.options));
    }
  }
  const std::vector<Figures> figures = TimeInTurn(commands, repeats, errors);
  std::printf("%-46s %8s %8s %8s %8s %7s %7s %s\n", "case", "best s", "median s", "cpu s",
              "RSS MiB", "ratio", "cpu r.", "target");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Figures& f = figures[i * per_case];
    const Figures& base = figures[static_cast<std::size_t>(c.baseline) * per_case];
    const double ratio = f.median / base.median;
    std::string target = c.baseline == static_cast<int>(i) ? "(baseline)" : "";
    if (c.target > 0) {
      target = "<= " + NumToText(c.target) + "x " + (ratio <= c.target ? "met" : "MISSED");
    }
    std::printf("%-46s %8.3f %8.3f %8.3f %8.1f %6.2fx %6.2fx %s\n", c.label.c_str(), f.best,
                f.median, f.cpu, f.rss_kib / 1024.0, ratio, f.cpu / base.cpu, target.c_str());
    if (phases) {
      const Figures& r = figures[i * per_case + 1];
      const Figures& q = figures[i * per_case + 2];
      std::printf("    records read+index %6.3f s (cpu %6.3f), queries read+rows %6.3f s (cpu "
                  "%6.3f), the rest %6.3f s\n",
                  r.median, r.cpu, q.median, q.cpu, f.median - r.median - q.median);
    }
  }
  std::fflush(stdout);
}

// Peak resident size a record over `records` records and 1000 queries.
void MemoryPass(const std::string& program, const testing::TempDir& dir, long records,
                int repeats, const std::string& errors) {
  const std::string r = dir.str() + "/r_big.txt";
  const std::string q = dir.str() + "/small_q.txt";
  WritePoints(r, Form::kLines, kChina, records, 11);
  WritePoints(q, Form::kLines, kChina, 1000, 12);
  std::printf("\nmemory: %ld records, 1000 queries (peak resident size over the records)\n",
              records);
  std::printf("%-44s %9s %9s %9s %12s %s\n", "case", "median s", "cpu s", "RSS MiB",
              "bytes/record", "target");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"plane K=1 (lines, text)", {}},
      {"-k 10", {"-k", "10"}},
      {"--metric geodesic", {"--metric", "geodesic"}},
      {"-f csv", {"-f", "csv"}},
  };
  for (const auto& [label, options] : cases) {
    std::vector<std::string> argv{program, "nearest", "--batch", q, r};
    argv.insert(argv.end(), options.begin(), options.end());
    const Figures f = TimeInTurn({argv}, std::min(repeats, 3), errors).front();
    const double per_record = f.rss_kib * 1024.0 / static_cast<double>(records);
    std::printf("%-44s %9.3f %9.3f %9.1f %12.1f <= 40 %s\n", label.c_str(), f.median, f.cpu,
                f.rss_kib / 1024.0, per_record, per_record <= 40 ? "met" : "MISSED");
    std::fflush(stdout);
  }
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto take_flag = [&args](std::string_view name) {
    const auto flag = std::find(args.begin(), args.end(), name);
    if (flag == args.end()) return false;
    args.erase(flag);
    return true;
  };
  const bool memory_flag = take_flag("--memory");
  const bool phases = take_flag("--phases");
  if (args.empty()) {
    throw std::runtime_error("usage: join_bench PROGRAM [records] [repeats] [--memory] [--phases]");
  }
  const std::string program(args[0]);
  const long records = args.size() > 1 ? std::atol(std::string(args[1]).c_str()) : 1000000;
  const int repeats = args.size() > 2 ? std::max(1, std::atoi(std::string(args[2]).c_str())) : 5;
  if (records < 1) throw std::runtime_error("records must be at least 1");

  double load[3] = {};
  getloadavg(load, 3);
  std::printf("cores available: %u (hardware threads %u), load average %.1f; %ld records, %ld "
              "queries, %d repeats\n",
              CoresAvailable(), std::thread::hardware_concurrency(), load[0], records, records,
              repeats);
  std::fflush(stdout);

  const testing::TempDir dir;
  const std::string errors = dir.str() + "/errors.txt";
  auto path = [&dir](const std::string& name) { return dir.str() + "/" + name; };
  for (const auto& [name, form, box, seed] : {
           std::tuple{"r.txt", Form::kLines, kChina, 1u},
           std::tuple{"q.txt", Form::kLines, kChina, 2u},
           std::tuple{"r.csv", Form::kCsv, kChina, 1u},
           std::tuple{"q.csv", Form::kCsv, kChina, 2u},
           std::tuple{"r.geojson", Form::kGeoJson, kChina, 1u},
           std::tuple{"q.geojson", Form::kGeoJson, kChina, 2u},
           std::tuple{"r_world.txt", Form::kLines, kWorld, 3u},
           std::tuple{"q_world.txt", Form::kLines, kWorld, 4u},
           std::tuple{"r_city.txt", Form::kLines, kShanghai, 5u},
           std::tuple{"q_city.txt", Form::kLines, kShanghai, 6u},
       }) {
    WritePoints(path(name), form, box, records, seed);
    if (phases) {
      WritePoints(path(Small(name, name[0] == 'q' ? ".1" : ".10")), form, box,
                  name[0] == 'q' ? 1 : 10, seed + 100);
    }
  }

  // A finite limit that takes nothing away sends the plain batch through the join.
  const std::vector<std::string> join{"--max-distance", "1e300"};
  const std::vector<Case> cases{
      {"1 baseline: lines in, text out, K=1 plane", "q.txt", "r.txt", {}, 0, 0},
      {"  the same through the join (--max-distance)", "q.txt", "r.txt", join, 0, 0},
      {"2 CSV in, CSV out", "q.csv", "r.csv", {"-f", "csv"}, 0, 1.5},
      {"3 GeoJSON in, text out", "q.geojson", "r.geojson", {}, 0, 0},
      {"4 lines in, CSV out", "q.txt", "r.txt", {"-f", "csv"}, 0, 0},
      {"5 K=10", "q.txt", "r.txt", {"-k", "10"}, 0, 3},
      {"6a geodesic K=1, box", "q.txt", "r.txt", {"--metric", "geodesic"}, 0, 3},
      {"  baseline: plane K=1, world", "q_world.txt", "r_world.txt", {}, 7, 0},
      {"6b geodesic K=1, world", "q_world.txt", "r_world.txt", {"--metric", "geodesic"}, 7, 3},
      {"  baseline: plane K=1, city", "q_city.txt", "r_city.txt", {}, 9, 0},
      {"6c geodesic K=1, city", "q_city.txt", "r_city.txt", {"--metric", "geodesic"}, 9, 3},
  };
  RunCases(program, dir.str(), cases, repeats, phases, errors);

  if (memory_flag || records >= 10000000) {
    // The first pass's files make room for the second's.
    for (const char* name : {"r.txt", "q.txt", "r.csv", "q.csv", "r.geojson", "q.geojson",
                             "r_world.txt", "q_world.txt", "r_city.txt", "q_city.txt"}) {
      ::unlink(path(name).c_str());
    }
    MemoryPass(program, dir, std::max(records, 10000000L), repeats, errors);
  }
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  try {
    return pointtool::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "join_bench: %s\n", e.what());
    return 1;
  }
}
