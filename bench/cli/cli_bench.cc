// Times the command line as whole processes against the same work done in-process.
//
//   cli_bench PROGRAM [records] [single_queries] [repeats]
//       (defaults: 1000000 records and as many query points, 10000 single queries, 5 repeats)
//
// 1. Writes two point lists of `records` random points each (the random point file's form,
//    "lon,lat,name" with CR LF, two different sequences), runs "PROGRAM nearest --batch
//    QUERIES RECORDS" with its output into a file, and reports its time, its peak resident
//    memory (the child's ru_maxrss) and the core count, against `single_queries` single queries
//    (QueryNearestIn over the same records, in this process) extrapolated to every query point.
// 2. Runs "PROGRAM nearest P RECORDS" and reports how much longer the whole process takes than
//    the same query in-process: the cost of starting the program and printing. In-process both
//    warm (repeated in this process) and cold (the first query of a fresh process, this bench
//    started anew as "cli_bench --one-query RECORDS", which reports its own time).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "clicks/query_nearest.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"
#include "text/number_text.h"

extern char** environ;

namespace pointtool {
namespace {

// `count` random points in [100, 130) x [20, 50), the numbers in NumToText form, from `seed`.
void WritePointFile(const std::string& path, long count, unsigned seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::mt19937 rng(seed);
  std::string buffer;
  auto flush = [&] {
    if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
      throw std::runtime_error("cannot write " + path);
    }
    buffer.clear();
  };
  for (long i = 1; i <= count; ++i) {
    const double x = 100 + 30 * static_cast<double>(rng() >> 8) * 0x1p-24;
    const double y = 20 + 30 * static_cast<double>(rng() >> 8) * 0x1p-24;
    AppendPointLine(buffer, x, y, "点" + std::to_string(i));
    if (buffer.size() >= (1u << 20)) flush();
  }
  flush();
  ::close(fd);
}

struct Child {
  double seconds;
  long max_rss_kib;
  double cpu_seconds;  // user and system time of all its threads
};

// Runs `argv` with its standard output into `out`; it must succeed.
Child Run(std::vector<std::string> argv, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return {seconds, usage.ru_maxrss, tv(usage.ru_utime) + tv(usage.ru_stime)};
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first query of this process over `records`, its time on standard output in seconds.
int OneQuery(const std::string& records) {
  const testing::TempDir form_dir;
  testing::MemoryForm form(form_dir.str());
  form.Type(TextBox::Text1, "121.45,31.25");
  const double seconds = Seconds([&] { QueryNearestIn(form, records, records); });
  if (!form.Messages().empty()) throw std::runtime_error(form.Messages().front());
  std::printf("%.9f\n", seconds);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one-query") return OneQuery(argv[2]);
  if (argc < 2) throw std::runtime_error("usage: cli_bench PROGRAM [records] [single] [repeats]");
  const std::string program = argv[1];
  const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
  const long singles = argc > 3 ? std::atol(argv[3]) : 10000;
  const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const testing::TempDir dir;
  const std::string records_path = dir.str() + "/records.txt";
  const std::string queries_path = dir.str() + "/queries.txt";
  const std::string out = dir.str() + "/out.txt";
  WritePointFile(records_path, records, 1);
  WritePointFile(queries_path, records, 2);
  double load[3];
  getloadavg(load, 3);
  std::printf("nproc %u, load average %.1f, %ld records, %ld query points\n", CoresAvailable(), load[0],
              records, records);

  // The batch as a whole process: both files read, every line written.
  Run({program, "nearest", "--batch", queries_path, records_path}, out);  // warm-up
  std::vector<double> batch, cpu;
  long rss = 0;
  for (int i = 0; i < repeats; ++i) {
    ::unlink(out.c_str());  // so that the child does not spend its time emptying the old output
    const Child child = Run({program, "nearest", "--batch", queries_path, records_path}, out);
    batch.push_back(child.seconds);
    cpu.push_back(child.cpu_seconds);
    rss = std::max(rss, child.max_rss_kib);
  }
  // The processor time over the core count: the least the run could take on an idle machine.
  std::printf("pointtool nearest --batch  best %8.3f s, median %8.3f s, processor time %.3f s "
              "(/ nproc: %.3f s), peak memory %.1f MiB (%.1f bytes a record and query)\n",
              *std::min_element(batch.begin(), batch.end()), Median(batch), Median(cpu),
              Median(cpu) / CoresAvailable(), rss / 1024.0,
              rss * 1024.0 / (2.0 * static_cast<double>(records)));

  // The single query, in-process, over the same records.
  const testing::TempDir form_dir;
  testing::MemoryForm form(form_dir.str());
  std::mt19937 rng(3);
  std::vector<double> single;
  const double single_total = Seconds([&] {
    for (long i = 0; i < singles; ++i) {
      const double x = 100 + 30 * static_cast<double>(rng() >> 8) * 0x1p-24;
      const double y = 20 + 30 * static_cast<double>(rng() >> 8) * 0x1p-24;
      form.Type(TextBox::Text1, NumToText(x) + "," + NumToText(y));
      form.ClearEvents();
      single.push_back(Seconds([&] { QueryNearestIn(form, records_path, records_path); }));
      if (!form.Messages().empty()) throw std::runtime_error(form.Messages().front());
    }
  });
  const double per_query = single_total / static_cast<double>(std::max(singles, 1L));
  std::printf("%ld single queries in-process %8.3f s: %.2f ms each, %.0f s extrapolated to %ld "
              "(%.0f x the batch)\n",
              singles, single_total, per_query * 1e3, per_query * static_cast<double>(records),
              records, per_query * static_cast<double>(records) / Median(batch));

  // The single command as a whole process against the same query in-process.
  form.Type(TextBox::Text1, "121.45,31.25");
  std::vector<double> in_process, cold, process;
  const std::string self = argv[0];
  for (int i = 0; i < std::max(repeats, 11); ++i) {
    form.ClearEvents();
    in_process.push_back(Seconds([&] { QueryNearestIn(form, records_path, records_path); }));
    process.push_back(Run({program, "nearest", "121.45,31.25", records_path}, out).seconds);
    Run({self, "--one-query", records_path}, out);
    std::FILE* f = std::fopen(out.c_str(), "r");
    double seconds = 0;
    if (f == nullptr || std::fscanf(f, "%lf", &seconds) != 1) throw std::runtime_error("no time");
    std::fclose(f);
    cold.push_back(seconds);
  }
  std::printf("pointtool nearest P FILE  median %7.2f ms; in-process warm %7.2f ms, cold (first "
              "query of a process) %7.2f ms; the process adds %.2f ms to the warm, %.2f ms to the "
              "cold\n",
              Median(process) * 1e3, Median(in_process) * 1e3, Median(cold) * 1e3,
              (Median(process) - Median(in_process)) * 1e3,
              (Median(process) - Median(cold)) * 1e3);
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  try {
    return pointtool::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cli_bench: %s\n", e.what());
    return 1;
  }
}
