#include "randpoints/points_writer.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "pointfile/record_line.h"

namespace pointtool {
namespace {

// A run of consecutive records, drawn and turned into text by one worker, then written by the
// caller. Blocks are reused round-robin, so memory does not depend on the record count.
struct Block {
  std::uint64_t first = 0;  // number of its first record
  std::size_t records = 0;
  RandState rand;  // the sequence at the block's first draw
  std::unique_ptr<char[]> text;  // uninitialised: only the bytes written are touched
  std::size_t text_size = 0;
  std::uint64_t overflow = 0;  // the first record that overflowed, or 0
  bool overflow_latitude = false;
  // The round (see Pipeline::Round) of the block that last got its first draw's state here, and
  // of the block last made here. Each on a cache line of its own: a thread waits on it while
  // another writes the fields above.
  alignas(64) std::atomic<std::uint32_t> seeded{0};
  alignas(64) std::atomic<std::uint32_t> done{0};
};

std::vector<Block> MakeRing(std::size_t blocks, std::uint64_t per_block, std::size_t prefix_size) {
  std::vector<Block> ring(blocks);
  for (Block& block : ring) block.text.reset(new char[per_block * RecordLineMax(prefix_size)]);
  return ring;
}

// Sets up block number `index` of a run of `count` records cut into blocks of `per_block`.
void Place(Block& block, std::uint64_t index, std::uint64_t per_block, std::uint64_t count) {
  block.first = index * per_block + 1;
  block.records = static_cast<std::size_t>(std::min(per_block, count - index * per_block));
}

// Draws the block's records from `rand` in order and makes their lines. Stops at the first
// coordinate that is not finite, noting its record; the latitude is not drawn when the
// longitude failed.
void DrawAndFormat(Block& block, RandState& rand, const PointBox& box, std::string_view prefix) {
  const double dx = box.x_max - box.x_min;
  const double dy = box.y_max - box.y_min;
  char* const begin = block.text.get();
  char* out = begin;
  block.overflow = 0;
  for (std::size_t k = 0; k < block.records; ++k) {
    const double x = dx * static_cast<double>(Rand01(rand)) + box.x_min;
    if (!std::isfinite(x)) {
      block.overflow = block.first + k;
      block.overflow_latitude = false;
      break;
    }
    const double y = dy * static_cast<double>(Rand01(rand)) + box.y_min;
    if (!std::isfinite(y)) {
      block.overflow = block.first + k;
      block.overflow_latitude = true;
      break;
    }
    out = FormatRecordLine(out, x, y, prefix, block.first + k);
  }
  block.text_size = static_cast<std::size_t>(out - begin);
}

WriteOutcome CancelledOutcome() {
  WriteOutcome outcome;
  outcome.kind = WriteOutcome::Kind::Cancelled;
  return outcome;
}

// Waits until `ready()` holds, which only a change of `word` can bring about. Each waiter has a
// word of its own, so a notification wakes only the thread it concerns, and costs no system
// call while that thread has not gone to sleep.
template <typename Ready>
void Await(const std::atomic<std::uint32_t>& word, Ready ready) {
  for (std::uint32_t seen = word.load(); !ready(); seen = word.load()) word.wait(seen);
}

// Has the system start putting the file on the disk a few MiB at a time while the rest is still
// being made, so that the final fsync has little left to wait for. With a thread of its own
// the requests, which can block for milliseconds, do not hold up the writer.
class Writeback {
 public:
  // `threaded`: ask from a thread of its own if one can be started, else on the caller's.
  Writeback(int fd, bool threaded) : fd_(fd), start_(lseek(fd, 0, SEEK_CUR)), asked_(start_) {
    if (!threaded || start_ < 0) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // then on the caller's thread
    }
  }
  ~Writeback() {
    if (!thread_.joinable()) return;
    quit_.store(true);
    bell_.fetch_add(1);
    bell_.notify_one();
    thread_.join();
  }
  Writeback(const Writeback&) = delete;
  Writeback& operator=(const Writeback&) = delete;

  // The file's bytes from its first position up to `end` have been written.
  void Written(off_t end) {
    if (start_ < 0 || end - asked_ < kStep) return;  // no position: no regular file
    const off_t from = asked_;
    asked_ = end;
    if (!thread_.joinable()) return Start(from, end);
    requested_.store(end);
    bell_.fetch_add(1);
    bell_.notify_one();
  }

 private:
  static constexpr off_t kStep = 8 << 20;

  void Run() {
    off_t done = start_;
    while (true) {
      Await(bell_, [&] { return quit_.load() || requested_.load() > done; });
      if (quit_.load()) return;
      const off_t end = requested_.load();
      Start(done, end);
      done = end;
    }
  }
  // Only a hint: an error here changes nothing.
  void Start(off_t from, off_t to) { sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE); }

  const int fd_;
  const off_t start_;  // -1 when the descriptor has no position
  off_t asked_;        // the writer's: the end last asked for
  std::atomic<off_t> requested_{start_};
  std::atomic<std::uint32_t> bell_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// Writes blocks to a file, in the order given, several in one call when they are ready: the
// system takes fewer, larger writes faster.
class BlockSink {
 public:
  static constexpr std::size_t kMaxBatch = 8;

  BlockSink(int fd, bool threaded)
      : fd_(fd), end_(lseek(fd, 0, SEEK_CUR)), writeback_(fd, threaded) {}

  // Writes the lines of `blocks[0]` to `blocks[n - 1]` (n <= kMaxBatch). When one of them
  // overflowed it must be the last; its lines before the failing record are written, then the
  // overflow is reported.
  WriteOutcome Write(Block* const* blocks, std::size_t n) {
    WriteOutcome outcome;
    iovec parts[kMaxBatch];
    for (std::size_t i = 0; i < n; ++i) parts[i] = {blocks[i]->text.get(), blocks[i]->text_size};
    iovec* part = parts;
    iovec* const parts_end = parts + n;
    while (part != parts_end) {
      const ssize_t done = writev(fd_, part, static_cast<int>(parts_end - part));
      if (done < 0) {
        if (errno == EINTR) continue;
        outcome.kind = WriteOutcome::Kind::WriteFailed;
        outcome.error = {errno, std::system_category()};
        return outcome;
      }
      end_ += done;
      // Skip what was written, which may end inside a part.
      for (auto left = static_cast<std::size_t>(done); part != parts_end; ++part) {
        if (left < part->iov_len) {
          part->iov_base = static_cast<char*>(part->iov_base) + left;
          part->iov_len -= left;
          break;
        }
        left -= part->iov_len;
      }
    }
    writeback_.Written(end_);
    const Block& last = *blocks[n - 1];
    if (last.overflow != 0) {
      outcome.kind = WriteOutcome::Kind::Overflow;
      outcome.record = last.overflow;
      outcome.latitude = last.overflow_latitude;
    }
    return outcome;
  }

 private:
  const int fd_;
  off_t end_;
  Writeback writeback_;
};

// Three kinds of thread share a ring of blocks. A sequencer hands each block, in order, the
// state of the sequence at its first draw (cheap: the engine skips whole states at once); the
// workers draw and format the blocks in parallel; the caller writes them in order. They meet
// on atomics rather than under a lock: on a virtual machine a thread woken through the kernel
// may take milliseconds to run, so a thread should sleep only when it has nothing to do, and
// a lock held while others queue for it makes them sleep.
class Pipeline {
 public:
  Pipeline(std::vector<Block>& ring, RandState& rand, const PointBox& box, std::uint64_t count,
           std::uint64_t per_block, std::string_view prefix)
      : ring_(ring), box_(box), count_(count), per_block_(per_block),
        block_count_((count - 1) / per_block + 1), prefix_(prefix), head_(rand) {}

  // Ends the other threads' loops at their next step. Only the caller stops the pipeline.
  void Stop() {
    stop_.store(true);
    room_.fetch_add(1);
    room_.notify_all();
    for (Block& block : ring_) {
      block.seeded.store(kStopped);
      block.seeded.notify_all();
    }
  }

  // The sequencer's loop.
  void Sequence() {
    for (std::uint64_t index = 0; index < block_count_; ++index) {
      // The block's place in the ring is free once the block a ring's length before is written.
      Await(room_, [&] { return stop_.load() || index - written_.load() < ring_.size(); });
      if (stop_.load()) return;
      Block& block = ring_[index % ring_.size()];
      Place(block, index, per_block_, count_);
      block.rand = head_;
      head_.engine.discard(2 * block.records);
      block.seeded.store(Round(index));
      block.seeded.notify_all();
    }
  }

  // A worker's loop.
  void Work() {
    while (true) {
      const std::uint64_t index = claimed_.fetch_add(1);
      if (index >= block_count_) return;
      Block& block = ring_[index % ring_.size()];
      Await(block.seeded, [&] { return stop_.load() || block.seeded.load() == Round(index); });
      if (stop_.load()) return;
      DrawAndFormat(block, block.rand, box_, prefix_);
      block.done.store(Round(index));
      block.done.notify_one();
    }
  }

  // The caller's loop: writes every block in order, up to the first failure or cancellation. On
  // success `rand` takes the sequence after the last block. Precondition: the sequencer has been
  // started.
  WriteOutcome WriteInOrder(int fd, std::thread& sequencer, RandState& rand,
                            const Progress& progress) {
    BlockSink sink(fd, true);
    // A sequencer that waits for room is woken when half the ring is free, not for every block.
    const std::uint64_t wake_every = std::max<std::size_t>(ring_.size() / 2, 1);
    Block* batch[BlockSink::kMaxBatch];
    for (std::uint64_t index = 0; index < block_count_;) {
      // The next block, and those after it that are made already.
      Block& next = ring_[index % ring_.size()];
      Await(next.done, [&] { return next.done.load() == Round(index); });
      if (progress.Cancelled()) return CancelledOutcome();
      std::size_t n = 0;
      for (std::uint64_t i = index; n < BlockSink::kMaxBatch && i < block_count_; ++i) {
        Block& block = ring_[i % ring_.size()];
        if (block.done.load() != Round(i)) break;
        batch[n++] = &block;
        if (block.overflow != 0) break;
      }
      const WriteOutcome outcome = sink.Write(batch, n);
      if (outcome.kind != WriteOutcome::Kind::Done) return outcome;
      std::uint64_t records = 0;
      for (std::size_t k = 0; k < n; ++k) records += batch[k]->records;
      progress.Advance(records);
      const std::uint64_t before = index;
      index += n;
      written_.store(index);
      if (index / wake_every != before / wake_every) {
        room_.fetch_add(1);
        room_.notify_one();
      }
    }
    sequencer.join();  // it has seeded every block, so it has ended or is about to
    rand = head_;      // two draws a record
    return {};
  }

 private:
  static constexpr std::uint32_t kStopped = ~std::uint32_t{0};

  // How many times block `index`'s place in the ring has been used, itself included. Only
  // compared for equality, so wrapping around does no harm.
  std::uint32_t Round(std::uint64_t index) const {
    return static_cast<std::uint32_t>(index / ring_.size() + 1);
  }

  std::vector<Block>& ring_;
  const PointBox box_;
  const std::uint64_t count_, per_block_, block_count_;
  const std::string_view prefix_;
  RandState head_;  // the sequencer's: the sequence at the next block's first draw

  // Apart, so that a thread waiting on one is not disturbed by writes to another.
  alignas(64) std::atomic<std::uint64_t> claimed_{0};  // blocks taken by a worker
  alignas(64) std::atomic<std::uint64_t> written_{0};  // blocks written
  alignas(64) std::atomic<std::uint32_t> room_{0};     // moves when the sequencer may go on
  alignas(64) std::atomic<bool> stop_{false};
};

// Everything on the caller's thread, one block at a time.
WriteOutcome WriteOnThisThread(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                               std::string_view prefix, std::uint64_t per_block,
                               const Progress& progress) {
  std::vector<Block> ring = MakeRing(1, per_block, prefix.size());
  Block& block = ring[0];
  BlockSink sink(fd, false);  // on one core another thread would only compete
  for (std::uint64_t index = 0; index * per_block < count; ++index) {
    if (progress.Cancelled()) return CancelledOutcome();
    Place(block, index, per_block, count);
    DrawAndFormat(block, rand, box, prefix);
    Block* const one = &block;
    const WriteOutcome outcome = sink.Write(&one, 1);
    if (outcome.kind != WriteOutcome::Kind::Done) return outcome;
    progress.Advance(block.records);
  }
  return {};
}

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
                         std::string_view name_prefix, const Progress& progress,
                         const WriterOptions& options) {
  if (count == 0) return {};
  progress.Begin(count);
  const std::uint64_t per_block = std::max<std::size_t>(options.block_records, 1);
  const std::uint64_t block_count = (count - 1) / per_block + 1;
  // One block gains nothing from threads; more workers than blocks would idle.
  const unsigned wanted =
      block_count > 1 ? static_cast<unsigned>(std::min<std::uint64_t>(options.workers, block_count))
                      : 0;
  if (wanted == 0) {
    return WriteOnThisThread(fd, rand, box, count, name_prefix, per_block, progress);
  }

  // Two blocks a worker keep them all busy while the caller writes; each holds a few pages.
  std::vector<Block> ring = MakeRing(
      static_cast<std::size_t>(std::min<std::uint64_t>(2 * wanted + 2, block_count)), per_block,
      name_prefix.size());
  Pipeline pipeline(ring, rand, box, count, per_block, name_prefix);
  std::thread sequencer;
  std::vector<std::thread> workers;
  // Stops and joins the threads however this function is left.
  struct Joiner {
    Pipeline& pipeline;
    std::thread& sequencer;
    std::vector<std::thread>& workers;
    ~Joiner() {
      pipeline.Stop();
      if (sequencer.joinable()) sequencer.join();
      for (std::thread& worker : workers) worker.join();
    }
  } joiner{pipeline, sequencer, workers};
  try {
    sequencer = std::thread([&pipeline] { pipeline.Sequence(); });
    for (unsigned i = 0; i < wanted; ++i) workers.emplace_back([&pipeline] { pipeline.Work(); });
  } catch (const std::system_error&) {
    // Go on with the workers there are. Without any, nothing has been drawn yet: start over on
    // this thread alone.
    if (workers.empty()) {
      pipeline.Stop();
      if (sequencer.joinable()) sequencer.join();
      return WriteOnThisThread(fd, rand, box, count, name_prefix, per_block, progress);
    }
  }
  return pipeline.WriteInOrder(fd, sequencer, rand, progress);
}

}  // namespace pointtool
