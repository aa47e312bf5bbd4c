// Times QueryNearest on a generated random point file against `wc -l` on the same file, both
// with the file in the page cache, and reports the peak resident memory of the whole run. The
// machine's own limit comes in the same run: pread over the cached file in the scan's read size,
// on as many threads, each into one buffer of its own; the query's share of it is the limit's
// time over the query's. Then
// times it on the same text saved as UTF-16 (read on one thread, converted as it is read)
// against `iconv -f UTF-16 -t UTF-8` converting that file.
//
//   nearest_query_bench [lines] [repeats]     (defaults: 1000000 lines, 5 repeats)
//
// The file has the random point file's form: "lon,lat,自定义名称N" and CR LF, lon in [100, 130),
// lat in [20, 50), the numbers in NumToText form (15 digits). Run it with 30000 and with
// 10000000 lines to compare the peak memory: it must not grow with the file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clicks/query_nearest.h"
#include "form/form_ops.h"
#include "platform/env.h"
#include "pointfile/point_record.h"
#include "random/rand01.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"
#include "text/number_text.h"

extern char** environ;
#include "../support/random_point_file.h"

namespace pointtool {
namespace {

unsigned Nproc() { return CoresAvailable(); }

using bench::WritePointFile;

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program `argv[0]` with its output into `out` (truncated or appended to) and waits
// for it; it must succeed.
void Run(std::vector<std::string> argv, const std::string& out = "/dev/null", bool append = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

// Writes the text of the point file at `from` as UTF-16, little-endian with its byte-order mark,
// to `to`. Returns the size in bytes.
std::uint64_t WriteUtf16Copy(const std::string& from, const std::string& to) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, "\xFF\xFE", 2) != 2) throw std::runtime_error("cannot write " + to);
  ::close(fd);
  Run({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", from}, to, true);
  struct stat info {};
  if (::stat(to.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + to);
  return static_cast<std::uint64_t>(info.st_size);
}

// Reads the whole file at `path` with pread, `read_bytes` at a time, on `threads` threads (no
// more than there are chunks) that take chunks of `chunk_bytes` in turn, as the scan hands out
// its work: what reading alone costs.
void PreadAll(const std::string& path, std::uint64_t size, unsigned threads,
              std::uint64_t chunk_bytes, std::size_t read_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const std::uint64_t chunks = (size + chunk_bytes - 1) / chunk_bytes;
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    const std::unique_ptr<char[]> buffer(new char[read_bytes]);
    for (std::uint64_t i = next++; i < chunks; i = next++) {
      const std::uint64_t end = std::min(size, (i + 1) * chunk_bytes);
      for (std::uint64_t at = i * chunk_bytes; at < end;) {
        const ssize_t n = ::pread(fd, buffer.get(), std::min<std::uint64_t>(read_bytes, end - at),
                                  static_cast<off_t>(at));
        if (n <= 0) {
          failed = true;
          return;
        }
        at += static_cast<std::uint64_t>(n);
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::uint64_t i = 1; i < std::min<std::uint64_t>(threads, chunks); ++i) {
    helpers.emplace_back(work);
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  ::close(fd);
  if (failed) throw std::runtime_error("cannot read " + path);
}

// The scan's own division of a file of `size` bytes among `threads` threads.
std::uint64_t ChunkBytes(std::uint64_t size, unsigned threads) {
  const std::uint64_t parts = std::uint64_t{threads} * 4;
  return std::max<std::uint64_t>(std::uint64_t{1} << 20, (size + parts - 1) / parts);
}

struct Timing {
  double best, median;
};

Timing Repeat(int repeats, const std::function<void()>& run) {
  run();  // warm-up: the file in the page cache, the code and the threads' stacks touched
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) times.push_back(Seconds(run));
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

int Main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  testing::TempDir dir;
  const std::string path = dir.str() + "/temp.txt";
  const std::uint64_t size = WritePointFile(path, lines);
  const double gb = static_cast<double>(size) / 1e9;

  testing::TempDir dir16;
  const std::string path16 = dir16.str() + "/temp.txt";
  const std::uint64_t size16 = WriteUtf16Copy(path, path16);
  const double gb16 = static_cast<double>(size16) / 1e9;

  testing::MemoryForm form(dir.str());
  testing::MemoryForm form16(dir16.str());
  form.Type(TextBox::Text1, "121.45,31.25");
  form16.Type(TextBox::Text1, "121.45,31.25");
  std::string result;  // the same for every query, the UTF-16 file's included
  auto query = [&result](testing::MemoryForm& window, const ScanOptions& options) {
    return [&window, &result, options] {
      QueryNearest(window, options);
      if (!window.Messages().empty()) throw std::runtime_error(window.Messages().front());
      const std::string text = window.Text(TextBox::Text2);
      if (!result.empty() && text != result) throw std::runtime_error("results differ");
      result = text;
      window.ClearEvents();
    };
  };

  const Timing wc = Repeat(repeats, [&] { Run({"wc", "-l", path}); });
  const std::size_t read_bytes = ScanOptions{}.read_bytes;
  const Timing pread_all = Repeat(repeats, [&] {
    PreadAll(path, size, Nproc(), ChunkBytes(size, Nproc()), read_bytes);
  });
  const Timing pread_one =
      Repeat(repeats, [&] { PreadAll(path, size, 1, ChunkBytes(size, 1), read_bytes); });
  const Timing all = Repeat(repeats, query(form, ScanOptions{}));
  const Timing one = Repeat(repeats, query(form, ScanOptions{1}));
  const Timing iconv = Repeat(repeats, [&] {
    Run({"iconv", "-f", "UTF-16", "-t", "UTF-8", path16});
  });
  const Timing utf16 = Repeat(repeats, query(form16, ScanOptions{}));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  std::printf("nproc %u, %ld lines, %.1f MB (%llu bytes), best of %d after a warm-up\n", Nproc(),
              lines, static_cast<double>(size) / 1e6, static_cast<unsigned long long>(size),
              repeats);
  std::printf("result: %s\n", result.c_str());
  std::printf("wc -l                    %8.2f ms (median %8.2f)  %6.2f GB/s\n", wc.best * 1e3,
              wc.median * 1e3, gb / wc.best);
  std::printf("pread %zu KiB, %2u threads %8.2f ms (median %8.2f)  %6.2f GB/s\n",
              read_bytes >> 10, Nproc(), pread_all.best * 1e3, pread_all.median * 1e3,
              gb / pread_all.best);
  std::printf("pread %zu KiB,  1 thread  %8.2f ms (median %8.2f)  %6.2f GB/s\n", read_bytes >> 10,
              pread_one.best * 1e3, pread_one.median * 1e3, gb / pread_one.best);
  std::printf(
      "QueryNearest, %2u threads %8.2f ms (median %8.2f)  %6.2f GB/s  %.2f x wc -l  %3.0f %% "
      "of pread (median %3.0f %%)\n",
      Nproc(), all.best * 1e3, all.median * 1e3, gb / all.best, all.best / wc.best,
      100 * pread_all.best / all.best, 100 * pread_all.median / all.median);
  std::printf(
      "QueryNearest,  1 thread  %8.2f ms (median %8.2f)  %6.2f GB/s  %.2f x wc -l  %3.0f %% "
      "of pread (median %3.0f %%)\n",
      one.best * 1e3, one.median * 1e3, gb / one.best, one.best / wc.best,
      100 * pread_one.best / one.best, 100 * pread_one.median / one.median);
  std::printf("UTF-16 copy, %.1f MB:\n", static_cast<double>(size16) / 1e6);
  std::printf("iconv to UTF-8           %8.2f ms (median %8.2f)  %6.2f GB/s\n", iconv.best * 1e3,
              iconv.median * 1e3, gb16 / iconv.best);
  std::printf("QueryNearest, UTF-16     %8.2f ms (median %8.2f)  %6.2f GB/s  %.2f x iconv\n",
              utf16.best * 1e3, utf16.median * 1e3, gb16 / utf16.best, utf16.best / iconv.best);
  std::printf("peak resident memory (ru_maxrss) %.1f MiB\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  try {
    return pointtool::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nearest_query_bench: %s\n", e.what());
    return 1;
  }
}
