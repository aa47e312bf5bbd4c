#include "randpoints/points_writer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "randpoints/file_sink.h"
#include "randpoints/point_block.h"

namespace pointtool {
namespace {

// A failure of the sink as the writer reports it: the system's refusal as a failed write.
Error WriteFailure(Error error) {
  if (error.Is(ErrorCode::kCancelled)) return error;  // while a stream's reader held it up
  return error ? error.As(ErrorCode::kCannotWrite) : error;
}

// The failure once every block is written: the sink's flushes may still have failed.
Error Finished(FileSink& sink) { return WriteFailure(sink.Finish()); }

// Waits until `ready()` holds, which only a change of `word` can bring about. Each waiter has a
// word of its own, so a notification wakes only the thread it concerns, and costs no system
// call while that thread has not gone to sleep.
template <typename Ready>
void Await(const std::atomic<std::uint32_t>& word, Ready ready) {
  for (std::uint32_t seen = word.load(); !ready(); seen = word.load()) word.wait(seen);
}

// Writes the lines of `blocks[0]` to `blocks[n - 1]` (n <= FileSink::kMaxParts) in one call.
// When one of them overflowed it must be the last; its lines before the failing record are
// written, then the overflow is reported.
Error WriteBlocks(FileSink& sink, PointBlock* const* blocks, std::size_t n) {
  std::string_view parts[FileSink::kMaxParts];
  for (std::size_t i = 0; i < n; ++i) parts[i] = {blocks[i]->text.get(), blocks[i]->text_size};
  if (Error error = sink.Write(parts, n)) return WriteFailure(std::move(error));
  const PointBlock& last = *blocks[n - 1];
  if (last.overflow == 0) return {};
  return Error(ErrorCode::kOverflow)
      .WithAmounts(last.overflow, 0)
      .WithDetail(last.overflow_latitude ? "纬度" : "经度");
}

// Three kinds of thread share a ring of blocks. A sequencer hands each block, in order, the
// state of the sequence at its first draw (cheap: the engine skips whole states at once); the
// workers draw and format the blocks in parallel; the caller writes them in order. They meet
// on atomics rather than under a lock: on a virtual machine a thread woken through the kernel
// may take milliseconds to run, so a thread should sleep only when it has nothing to do, and
// a lock held while others queue for it makes them sleep.
class Pipeline {
 public:
  Pipeline(std::vector<PointBlock>& ring, RandState& rand, const PointBox& box, std::uint64_t count,
           std::uint64_t per_block, std::string_view prefix)
      : ring_(ring), box_(box), count_(count), per_block_(per_block),
        block_count_((count - 1) / per_block + 1), prefix_(prefix), head_(rand) {}

  // Ends the other threads' loops at their next step. Only the caller stops the pipeline.
  void Stop() {
    stop_.store(true);
    room_.fetch_add(1);
    room_.notify_all();
    for (PointBlock& block : ring_) {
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
      PointBlock& block = ring_[index % ring_.size()];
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
      PointBlock& block = ring_[index % ring_.size()];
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
  Error WriteInOrder(int fd, std::thread& sequencer, RandState& rand, const Progress& progress,
                     Env& env) {
    FileSink sink(fd, true, env, progress);
    // A sequencer that waits for room is woken when half the ring is free, not for every block.
    const std::uint64_t wake_every = std::max<std::size_t>(ring_.size() / 2, 1);
    PointBlock* batch[FileSink::kMaxParts];
    for (std::uint64_t index = 0; index < block_count_;) {
      // The next block, and those after it that are made already.
      PointBlock& next = ring_[index % ring_.size()];
      Await(next.done, [&] { return next.done.load() == Round(index); });
      if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
      std::size_t n = 0;
      for (std::uint64_t i = index; n < FileSink::kMaxParts && i < block_count_; ++i) {
        PointBlock& block = ring_[i % ring_.size()];
        if (block.done.load() != Round(i)) break;
        batch[n++] = &block;
        if (block.overflow != 0) break;
      }
      if (Error error = WriteBlocks(sink, batch, n)) return error;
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
    return Finished(sink);
  }

 private:
  static constexpr std::uint32_t kStopped = ~std::uint32_t{0};

  // How many times block `index`'s place in the ring has been used, itself included. Only
  // compared for equality, so wrapping around does no harm.
  std::uint32_t Round(std::uint64_t index) const {
    return static_cast<std::uint32_t>(index / ring_.size() + 1);
  }

  std::vector<PointBlock>& ring_;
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
Error WriteOnThisThread(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                        std::string_view prefix, std::uint64_t per_block, const Progress& progress,
                        Env& env) {
  std::vector<PointBlock> ring = MakeRing(1, per_block, prefix.size());
  PointBlock& block = ring[0];
  // The sink's thread spends its time waiting for the disk, so it takes little from this one.
  FileSink sink(fd, true, env, progress);
  for (std::uint64_t index = 0; index * per_block < count; ++index) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    Place(block, index, per_block, count);
    DrawAndFormat(block, rand, box, prefix);
    PointBlock* const one = &block;
    if (Error error = WriteBlocks(sink, &one, 1)) return error;
    progress.Advance(block.records);
  }
  return Finished(sink);
}

// The records made on `wanted` workers, their states handed out by a sequencer, and written by
// the caller. Workers that the system cannot start are done without; with none, the caller
// makes every block itself.
Error WriteOnThreads(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                     std::string_view prefix, std::uint64_t per_block, unsigned wanted,
                     const Progress& progress, Env& env) {
  const std::uint64_t block_count = (count - 1) / per_block + 1;
  // Two blocks a worker keep them all busy while the caller writes; each holds a few pages.
  std::vector<PointBlock> ring = MakeRing(
      static_cast<std::size_t>(std::min<std::uint64_t>(2 * wanted + 2, block_count)), per_block,
      prefix.size());
  Pipeline pipeline(ring, rand, box, count, per_block, prefix);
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
      return WriteOnThisThread(fd, rand, box, count, prefix, per_block, progress, env);
    }
  }
  return pipeline.WriteInOrder(fd, sequencer, rand, progress, env);
}

}  // namespace

WriterOptions DefaultWriterOptions() {
  WriterOptions options;
  options.workers = CoresAvailable() - 1;
  return options;
}

Error WritePoints(int fd, RandState& rand, const PointBox& box, std::uint64_t count,
                  std::string_view name_prefix, const Progress& progress,
                  const WriterOptions& options, Env& env) {
  if (count == 0) return {};
  progress.Begin(count);
  const std::uint64_t per_block = std::max<std::size_t>(options.block_records, 1);
  const std::uint64_t block_count = (count - 1) / per_block + 1;
  // One block gains nothing from threads; more workers than blocks would idle.
  const unsigned wanted =
      block_count > 1 ? static_cast<unsigned>(std::min<std::uint64_t>(options.workers, block_count))
                      : 0;
  if (wanted == 0) {
    return WriteOnThisThread(fd, rand, box, count, name_prefix, per_block, progress, env);
  }
  return WriteOnThreads(fd, rand, box, count, name_prefix, per_block, wanted, progress, env);
}

}  // namespace pointtool
