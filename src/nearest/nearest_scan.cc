#include "nearest/nearest_scan.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

#include "nearest/chunk_scanner.h"
#include "platform/parallel_for.h"
#include "pointfile/first_failed_range.h"
#include "pointfile/utf16_text.h"

namespace pointtool {
namespace {

// Below this a chunk costs more to hand to a thread than to scan.
constexpr std::uint64_t kMinChunkBytes = std::uint64_t{1} << 20;
// Several chunks per thread even out threads that get less of the machine.
constexpr std::uint64_t kChunksPerThread = 4;

// A chunk that no thread scanned: its thread ran out of memory.
ChunkResult NotScanned() { return {{}, ErrorFromErrno(ENOMEM).As(ErrorCode::kCannotRead)}; }

// Combines the ranges' results in file order, so that the outcome is that of one reader going
// from the first line to the last: the earliest range that stopped decides (a range stopped
// because an earlier one failed comes after that one), a later range's record replaces the best
// only when strictly nearer, and the earliest infinitely far record counts only when no range
// has a record at a finite distance.
Result<LinesPicked> Combine(std::vector<ChunkResult>& chunks) {
  LinesPicked all;
  for (ChunkResult& chunk : chunks) {
    if (chunk.stop) {
      Error stop = std::move(chunk.stop);
      if (stop.Is(ErrorCode::kLineTooLong)) {
        // A line that runs in from the ranges before, whose own report it is: first only when
        // the file changed under the scan.
        stop.AtLine(stop.line() == 0 ? std::max<std::uint64_t>(all.lines, 1)
                                     : stop.line() + all.lines);
      }
      return stop;
    }
    AppendPicked(all, std::move(chunk.picked));
  }
  return all;
}

// The size of each chunk of the `span` bytes of a file, `sized` when its size is known.
std::uint64_t ChunkBytes(std::uint64_t span, bool sized, unsigned threads,
                         const ScanOptions& options) {
  if (!sized) return span;  // one chunk, to the end of the reads
  if (options.chunk_bytes > 0) return options.chunk_bytes;
  const std::uint64_t parts = std::uint64_t{threads} * kChunksPerThread;
  return std::max(kMinChunkBytes, (span + parts - 1) / parts);
}

}  // namespace

Result<LinesPicked> PickInChunks(const ReadOnlyFile& file, std::uint64_t data_start, Point p,
                                 const ScanOptions& options, const Progress& progress) {
  Env& env = file.env();
  const std::uint64_t end = file.read_end();
  const std::uint64_t span = end - data_start;
  if (span == 0) return LinesPicked{};
  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable(env);
  const bool sized = file.size() > 0;
  const std::uint64_t chunk_bytes = ChunkBytes(span, sized, threads, options);
  const std::uint64_t chunk_count = sized ? (span + chunk_bytes - 1) / chunk_bytes : 1;
  std::vector<ChunkResult> chunks(chunk_count, NotScanned());

  // Each thread reads through one buffer of its own. Once a range has failed, the ranges after
  // it are not begun, and those begun stop.
  FirstFailedRange failed(chunk_count);
  auto make_scanner = [&] {
    return ChunkScanner(file.fd(), end, data_start, p, options, progress, env, &failed);
  };
  auto scan = [&](ChunkScanner& scanner, std::size_t i, std::size_t) {
    if (failed.Before(i)) return;
    const std::uint64_t begin = data_start + i * chunk_bytes;
    try {
      chunks[i] = scanner.Scan(begin, begin + std::min(chunk_bytes, end - begin), i);
    } catch (const std::exception&) {
      // Out of memory: the chunk stays unscanned, and Combine reports it. The other chunks
      // are still taken.
      return;
    }
    if (chunks[i].stop && !chunks[i].stop.Is(ErrorCode::kCancelled)) failed.Note(i);
  };
  try {
    ParallelFor(threads, chunk_count, 1, make_scanner, scan);
  } catch (const std::exception&) {
    // No thread had the memory for its buffer: every chunk stays unscanned.
  }
  return Combine(chunks);
}

Result<LinesPicked> PickInUtf16(const ReadOnlyFile& file, const TextStart& start, Point p,
                                const ScanOptions& options, const Progress& progress) {
  Env& env = file.env();
  std::vector<ChunkResult> chunks(1, NotScanned());
  try {
    Utf16Text text(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be,
                   options.read_bytes, env);
    ChunkScanner scanner(file.fd(), file.size(), start.offset, p, options, progress, env);
    chunks[0] = scanner.Scan(text);
  } catch (const std::exception&) {
    // Out of memory: the chunk stays unscanned, and Combine reports it.
  }
  return Combine(chunks);
}

}  // namespace pointtool
