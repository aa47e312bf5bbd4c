#include "randpoints/points_writer.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "randpoints/record_line.h"

namespace pointtool {
namespace {

// A run of consecutive records: drawn by the caller, turned into text by a worker, written by
// the caller. Blocks are reused round-robin, so memory does not depend on the record count.
struct Block {
  std::uint64_t first = 0;  // number of its first record
  std::size_t records = 0;
  std::unique_ptr<double[]> coords;  // x, y of each record
  std::unique_ptr<char[]> text;      // uninitialised: only the bytes written are touched
  std::size_t text_size = 0;
  bool formatted = false;  // guarded by Pipeline::mutex
};

// Draws the block's records in order. Returns false at the first coordinate that is not finite,
// noting its record in `outcome`.
bool Draw(Block& block, RandState& rand, const PointBox& box, WriteOutcome& outcome) {
  const double dx = box.x_max - box.x_min;
  const double dy = box.y_max - box.y_min;
  for (std::size_t k = 0; k < block.records; ++k) {
    const double r1 = Rand01(rand);
    const double x = dx * r1 + box.x_min;
    const bool x_ok = std::isfinite(x);
    const double y = x_ok ? dy * static_cast<double>(Rand01(rand)) + box.y_min : 0;
    if (!x_ok || !std::isfinite(y)) {
      outcome.kind = WriteOutcome::Kind::Overflow;
      outcome.record = block.first + k;
      outcome.latitude = x_ok;
      return false;
    }
    block.coords[2 * k] = x;
    block.coords[2 * k + 1] = y;
  }
  return true;
}

void Format(Block& block, std::string_view prefix) {
  char* const begin = block.text.get();
  char* out = begin;
  for (std::size_t k = 0; k < block.records; ++k) {
    out = FormatRecordLine(out, block.coords[2 * k], block.coords[2 * k + 1], prefix,
                           block.first + k);
  }
  block.text_size = static_cast<std::size_t>(out - begin);
}

std::error_code WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return {};
}

// The workers' side: they take drawn blocks in order and format them, until told to stop.
struct Pipeline {
  Pipeline(std::vector<Block>& blocks, std::string_view prefix) : blocks(blocks), prefix(prefix) {}

  std::vector<Block>& blocks;
  std::string_view prefix;
  std::mutex mutex;
  std::condition_variable drawn;      // a block was drawn, or stop was set
  std::condition_variable formatted;  // a block was formatted
  std::uint64_t drawn_count = 0;      // blocks drawn so far
  std::uint64_t next_to_format = 0;
  bool stop = false;

  void Work() {
    std::unique_lock lock(mutex);
    while (true) {
      drawn.wait(lock, [&] { return stop || next_to_format < drawn_count; });
      if (stop) return;
      Block& block = blocks[next_to_format++ % blocks.size()];
      lock.unlock();
      Format(block, prefix);
      lock.lock();
      block.formatted = true;
      formatted.notify_one();
    }
  }
};

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

WriterOptions DefaultWriterOptions() {
  WriterOptions options;
  options.workers = UsableCores() - 1;
  return options;
}

WriteOutcome WritePoints(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                         std::string_view name_prefix, const WriterOptions& options) {
  WriteOutcome outcome;
  if (count == 0) return outcome;
  const std::uint64_t per_block = std::max<std::size_t>(options.block_records, 1);
  const std::uint64_t block_count = (count - 1) / per_block + 1;
  // One block gains nothing from a worker; more workers than blocks would idle.
  const unsigned wanted = block_count > 1
      ? static_cast<unsigned>(std::min<std::uint64_t>(options.workers, block_count)) : 0;

  // Two blocks a worker keep them all busy while the caller writes; each holds a few pages.
  std::vector<Block> blocks(
      wanted == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(2 * wanted + 2, block_count)));
  for (Block& block : blocks) {
    block.coords.reset(new double[2 * per_block]);
    block.text.reset(new char[per_block * RecordLineMax(name_prefix.size())]);
  }

  Pipeline pipeline(blocks, name_prefix);
  std::vector<std::thread> workers;
  // Stops and joins the workers however this function is left.
  struct Joiner {
    Pipeline& pipeline;
    std::vector<std::thread>& workers;
    ~Joiner() {
      {
        std::lock_guard lock(pipeline.mutex);
        pipeline.stop = true;
      }
      pipeline.drawn.notify_all();
      for (std::thread& worker : workers) worker.join();
    }
  } joiner{pipeline, workers};
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      workers.emplace_back([&pipeline] { pipeline.Work(); });
    } catch (const std::system_error&) {
      break;  // go on with the threads there are, or none
    }
  }
  const bool threaded = !workers.empty();

  std::uint64_t drawn = 0, written = 0;
  while (written < block_count) {
    // Drawing is cheap: keep every free block drawn ahead for the workers.
    while (drawn < block_count && drawn - written < blocks.size()) {
      Block& block = blocks[drawn % blocks.size()];
      block.first = drawn * per_block + 1;
      block.records = static_cast<std::size_t>(std::min(per_block, count - drawn * per_block));
      if (!Draw(block, rand, box, outcome)) return outcome;
      ++drawn;
      if (threaded) {
        {
          std::lock_guard lock(pipeline.mutex);
          pipeline.drawn_count = drawn;
        }
        pipeline.drawn.notify_one();
      }
    }
    Block& block = blocks[written % blocks.size()];
    if (threaded) {
      std::unique_lock lock(pipeline.mutex);
      pipeline.formatted.wait(lock, [&] { return block.formatted; });
      block.formatted = false;
    } else {
      Format(block, name_prefix);
    }
    if (std::error_code error = WriteAll(fd, block.text.get(), block.text_size)) {
      outcome.kind = WriteOutcome::Kind::WriteFailed;
      outcome.error = error;
      return outcome;
    }
    ++written;
  }
  return outcome;
}

}  // namespace pointtool
