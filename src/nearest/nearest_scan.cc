#include "nearest/nearest_scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "nearest/chunk_scanner.h"
#include "pointfile/read_only_file.h"
#include "pointfile/utf16_text.h"

namespace pointtool {
namespace {

// Below this a chunk costs more to hand to a thread than to scan.
constexpr std::uint64_t kMinChunkBytes = std::uint64_t{1} << 20;
// Several chunks per thread even out threads that get less of the machine.
constexpr std::uint64_t kChunksPerThread = 4;

// Combines the ranges' results in file order, so that the outcome is that of one reader going
// from the first line to the last: the earliest failure wins, a later range's record replaces
// the best only when strictly nearer, and the earliest infinitely far record counts only when
// no range has a record at a finite distance. A range cut short by a cancel cancels it all; one
// abandoned comes after a failure, which is reported first.
NearestScan Combine(std::vector<ChunkResult>& chunks) {
  NearestScan scan;
  for (const ChunkResult& chunk : chunks) {
    if (chunk.stop == ChunkResult::Stop::Cancelled) {
      scan.kind = NearestScan::Kind::Cancelled;
      return scan;
    }
  }
  LinesPicked all;
  for (ChunkResult& chunk : chunks) {
    if (!chunk.scanned) {  // its thread ran out of memory
      scan.kind = NearestScan::Kind::ReadFailed;
      scan.failure = {ReadFailure::Kind::CannotRead, ErrorFromErrno(ENOMEM), 0};
      return scan;
    }
    if (chunk.stop == ChunkResult::Stop::ReadFailed) {
      scan.kind = NearestScan::Kind::ReadFailed;
      scan.failure = chunk.failure;
      if (scan.failure.kind == ReadFailure::Kind::LineTooLong) {
        // A line that runs in from the ranges before, whose own report it is: first only when
        // the file changed under the scan.
        scan.failure.line =
            scan.failure.line == 0 ? std::max<std::uint64_t>(all.lines, 1)
                                   : scan.failure.line + all.lines;
      }
      return scan;
    }
    AppendPicked(all, std::move(chunk.picked));
  }
  if (all.has_best) {
    scan.kind = NearestScan::Kind::Found;
    scan.best = std::move(all.best);
  } else if (all.far_line != 0) {
    scan.kind = all.far_not_finite ? NearestScan::Kind::NotFinite : NearestScan::Kind::TooFar;
    scan.line = all.far_line;
  }
  return scan;
}

// A UTF-16 file, on this thread alone: its text exists only as it is converted.
NearestScan ScanUtf16(const ReadOnlyFile& file, const TextStart& start, double px, double py,
                      const ScanOptions& options, const Progress& progress) {
  Env& env = file.env();
  std::vector<ChunkResult> chunks(1);
  try {
    Utf16Text text(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be,
                   options.read_bytes, env);
    ChunkScanner scanner(file.fd(), file.size(), start.offset, px, py, options, progress, env);
    chunks[0] = scanner.Scan(text);
  } catch (const std::exception&) {
    // Out of memory: the chunk stays unscanned, and Combine reports it.
  }
  NearestScan scan = Combine(chunks);
  scan.utf16 = true;
  return scan;
}

}  // namespace

NearestScan ScanNearest(const std::string& path, double px, double py, const ScanOptions& options,
                        const Progress& progress, Env& env) {
  NearestScan scan;
  const ReadOnlyFile file(path, scan.failure, env);
  if (scan.failure) {
    scan.kind = NearestScan::Kind::ReadFailed;
    return scan;
  }
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) {
    scan.kind = NearestScan::Kind::ReadFailed;
    scan.failure = {ReadFailure::Kind::CannotRead, std::move(error), 0};
    return scan;
  }
  // A file whose size says 0 is read to the end of its reads, on one thread: its size is not
  // known before.
  const bool sized = file.size() > 0;
  if (sized) progress.Begin(file.size() - std::min(file.size(), start.offset));
  if (start.form != TextStart::Form::Bytes) {
    return ScanUtf16(file, start, px, py, options, progress);
  }
  const std::uint64_t data_start = start.offset;
  const std::uint64_t end = file.read_end();
  const std::uint64_t span = end - data_start;
  if (span == 0) return scan;  // NoRecord

  const unsigned threads = options.threads > 0 ? options.threads : CoresAvailable(env);
  std::uint64_t chunk_bytes = span;  // one chunk, to the end of the reads
  if (sized) {
    chunk_bytes = options.chunk_bytes > 0
                      ? options.chunk_bytes
                      : std::max(kMinChunkBytes, (span + threads * kChunksPerThread - 1) /
                                                     (threads * kChunksPerThread));
  }
  const std::uint64_t chunk_count = sized ? (span + chunk_bytes - 1) / chunk_bytes : 1;
  std::vector<ChunkResult> chunks(chunk_count);

  // Once a range has failed, the ranges after it are not begun, and those begun stop.
  FirstFailedRange failed(chunk_count);
  std::atomic<std::uint64_t> next{0};
  auto work = [&]() noexcept {
    try {
      ChunkScanner scanner(file.fd(), end, data_start, px, py, options, progress, env, &failed);
      for (std::uint64_t i = next++; i < chunk_count && !failed.Before(i); i = next++) {
        const std::uint64_t begin = data_start + i * chunk_bytes;
        chunks[i] = scanner.Scan(begin, begin + std::min(chunk_bytes, end - begin), i);
        if (chunks[i].stop == ChunkResult::Stop::ReadFailed) failed.Note(i);
        if (chunks[i].stop == ChunkResult::Stop::Cancelled) break;  // and so is the scan
      }
    } catch (const std::exception&) {
      // Out of memory: the chunk in hand stays unscanned, and Combine reports it. The other
      // threads take the chunks not handed out yet.
    }
  };

  std::vector<std::thread> helpers;
  const std::uint64_t wanted = std::min<std::uint64_t>(threads, chunk_count) - 1;
  try {
    helpers.reserve(wanted);
    for (std::uint64_t i = 0; i < wanted; ++i) helpers.emplace_back(work);
  } catch (const std::exception&) {
    // No more threads to be had: those running, and this one, share the chunks.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return Combine(chunks);
}

}  // namespace pointtool
