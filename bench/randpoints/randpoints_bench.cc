// Times the real Click of Command4 (through the in-memory window) against dd writing the same
// number of bytes into the same directory, in the same run, and compares its peak memory for a
// small and a large count. Then the same into streams, each against dd into the same: a named
// pipe that a thread of this process reads as fast as it can, and a link to /dev/null.
//
//   randpoints_bench [records]   (default 1000000)

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clicks/gen_random_points.h"
#include "platform/env.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using pointtool::testing::MemoryForm;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One click writing `records` points into `dir`; exits the process if it did not end in "OK".
double TimeClick(const std::string& dir, std::uint64_t records) {
  MemoryForm form(dir);
  form.Type(pointtool::TextBox::Text7, std::to_string(records));
  pointtool::RandState rand;
  const Clock::time_point start = Clock::now();
  pointtool::GenRandomPoints(form, rand);
  const double seconds = Seconds(start);
  if (form.Messages() != std::vector<std::string>{"OK"}) {
    std::fprintf(stderr, "click failed: %s\n", form.Messages().back().c_str());
    std::exit(1);
  }
  return seconds;
}

// Runs a command and waits for it; exits the process when it fails.
void Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

// dd writing `bytes` zero bytes in 1 MiB blocks into `path`, optionally flushed to the disk at
// the end as the click flushes its file.
double TimeDd(const std::string& path, std::uintmax_t bytes, bool fsync) {
  std::vector<std::string> args = {"dd", "if=/dev/zero", "of=" + path, "bs=1M",
                                   "count=" + std::to_string(bytes), "iflag=count_bytes",
                                   "status=none"};
  if (fsync) args.push_back("conv=fsync");
  const Clock::time_point start = Clock::now();
  Run(args);
  return Seconds(start);
}

// A named pipe at `path`, opened for reading at once and read to its end on a thread of its own:
// a reader that always keeps up.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) std::exit(1);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) std::exit(1);
    thread_ = std::thread([this] {
      static char buffer[1 << 16];
      // Until a writer has come and gone the pipe reports no end.
      for (pollfd ready{fd_, POLLIN, 0}; poll(&ready, 1, -1) >= 0;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n == 0) return;
      }
    });
  }
  ~FifoReader() {
    thread_.join();
    close(fd_);
  }

 private:
  int fd_ = -1;
  std::thread thread_;
};

// The user and system time this process has taken so far, all its threads together.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a child measured: the time of a click and the processor time it took.
struct Measured {
  double seconds = 0, cpu_seconds = 0;
};

// Runs `work` in a child process and returns what it measured, and the child's peak resident
// memory in KiB.
template <typename Work>
std::pair<Measured, long> InChild(Work work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const Measured measured = work();
    if (write(pipe_fds[1], &measured, sizeof measured) != sizeof measured) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  Measured measured;
  if (read(pipe_fds[0], &measured, sizeof measured) != sizeof measured) std::exit(1);
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::exit(1);
  }
  return {measured, usage.ru_maxrss};
}

// The click on one core only: the writer then makes its lines on the calling thread. Its
// processor time tells how much of the click is waiting for the disk.
Measured TimeClickOnOneCore(const std::string& dir, std::uint64_t records) {
  return InChild([&] {
           cpu_set_t set;
           CPU_ZERO(&set);
           CPU_SET(sched_getcpu(), &set);
           sched_setaffinity(0, sizeof set, &set);
           const double cpu_before = CpuSeconds();
           Measured measured;
           measured.seconds = TimeClick(dir, records);
           measured.cpu_seconds = CpuSeconds() - cpu_before;
           return measured;
         }).first;
}

// "median s (fastest-slowest)" of the rounds: the spread shows how steady the machine was.
struct Times {
  std::vector<double> values;
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  std::string Text() const {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s (%.3f-%.3f)", Median(),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  pointtool::testing::TempDir dir;
  const std::string latlon = dir.str() + "/latlon.txt";
  std::printf("nproc: %ld online, %u usable\n", sysconf(_SC_NPROCESSORS_ONLN),
              pointtool::CoresAvailable());
  std::printf("directory: %s\n", dir.str().c_str());

  // Peak memory first, while this process is still small; each count in a fresh child.
  const long small_kib = InChild([&] { return Measured{TimeClick(dir.str(), 30'000)}; }).second;
  const long large_kib =
      InChild([&] { return Measured{TimeClick(dir.str(), 10'000'000)}; }).second;
  std::filesystem::remove(latlon);
  std::printf("peak RSS: 30000 records %.1f MiB, 10000000 records %.1f MiB, difference %.1f MiB\n",
              small_kib / 1024.0, large_kib / 1024.0, (large_kib - small_kib) / 1024.0);

  constexpr int kRounds = 5;
  Times click, one_core, one_core_cpu, dd, dd_fsync;
  std::uintmax_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    click.values.push_back(TimeClick(dir.str(), records));
    bytes = std::filesystem::file_size(latlon);
    std::filesystem::remove(latlon);
    dd.values.push_back(TimeDd(dir.str() + "/dd.out", bytes, false));
    std::filesystem::remove(dir.str() + "/dd.out");
    dd_fsync.values.push_back(TimeDd(dir.str() + "/dd.out", bytes, true));
    std::filesystem::remove(dir.str() + "/dd.out");
    const Measured measured = TimeClickOnOneCore(dir.str(), records);
    one_core.values.push_back(measured.seconds);
    one_core_cpu.values.push_back(measured.cpu_seconds);
    std::filesystem::remove(latlon);
  }

  std::printf("records: %llu, bytes: %ju, median of %d rounds (fastest-slowest)\n",
              static_cast<unsigned long long>(records), bytes, kRounds);
  const double t_click = click.Median(), t_one = one_core.Median();
  const double t_dd = dd.Median(), t_dd_fsync = dd_fsync.Median();
  std::printf("GenRandomPoints, all cores:  %s\n", click.Text().c_str());
  std::printf("GenRandomPoints, one core:   %s  = %.2f x all cores\n", one_core.Text().c_str(),
              t_one / t_click);
  std::printf("  its processor time:        %s\n", one_core_cpu.Text().c_str());
  std::printf("dd bs=1M:                    %s  -> all cores / dd = %.2f, one core / dd = %.2f\n",
              dd.Text().c_str(), t_click / t_dd, t_one / t_dd);
  // The click flushes its file to the disk before it renames it; so does this dd.
  std::printf("dd bs=1M conv=fsync:         %s  -> all cores / dd = %.2f, one core / dd = %.2f\n",
              dd_fsync.Text().c_str(), t_click / t_dd_fsync, t_one / t_dd_fsync);

  // Streams: no temporary file, no flush; a pipe takes its lines PIPE_BUF bytes a write.
  Times pipe_click, pipe_dd, null_click, null_dd;
  for (int round = 0; round < kRounds; ++round) {
    {
      FifoReader reader(latlon);
      pipe_click.values.push_back(TimeClick(dir.str(), records));
    }
    std::filesystem::remove(latlon);
    {
      FifoReader reader(latlon);
      pipe_dd.values.push_back(TimeDd(latlon, bytes, false));
    }
    std::filesystem::remove(latlon);
    // Through a link of its own, which is all that is removed afterwards.
    std::filesystem::create_symlink("/dev/null", latlon);
    null_click.values.push_back(TimeClick(dir.str(), records));
    null_dd.values.push_back(TimeDd(latlon, bytes, false));
    std::filesystem::remove(latlon);
  }
  std::printf("into a named pipe, click:    %s  -> click / dd = %.2f\n", pipe_click.Text().c_str(),
              pipe_click.Median() / pipe_dd.Median());
  std::printf("into a named pipe, dd bs=1M: %s\n", pipe_dd.Text().c_str());
  std::printf("into /dev/null, click:       %s  -> click / dd = %.2f\n", null_click.Text().c_str(),
              null_click.Median() / null_dd.Median());
  std::printf("into /dev/null, dd bs=1M:    %s\n", null_dd.Text().c_str());
  return 0;
}
