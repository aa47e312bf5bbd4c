/*
 * Loads a text whole into one buffer that ends in zero padding. ReadFileText looks at the start of
 * the file and then takes one of two paths. UTF-16 text and files that report size 0 are read
 * block after block into a string, which FromString copies into its final form; other files are
 * cut into blocks that several threads read straight into their places in the final buffer.
 * CopyText brings text already in memory into the same form.
 */
#include "formats/file_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/parallel_for.h"
#include "pointfile/read_only_file.h"
#include "pointfile/utf16_text.h"

namespace pointtool {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

FileText FromString(const std::string& text, bool utf8_from_utf16) {
  FileText out;
  out.bytes.reset(new char[text.size() + kTextPadding]);
  std::memcpy(out.bytes.get(), text.data(), text.size());
  std::memset(out.bytes.get() + text.size(), 0, kTextPadding);
  out.size = text.size();
  out.utf8_from_utf16 = utf8_from_utf16;
  return out;
}

// Reads what `source` (FileBytes or Utf16Text) gives, block by block, to its end.
template <typename Source>
Error ReadInOrder(Source& source, const Progress& progress, std::string& text) {
  std::unique_ptr<char[]> block(new char[kBlockBytes]);
  while (true) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    const long n = source.Read(block.get(), kBlockBytes);
    if (n < 0) return source.failure();
    if (n == 0) return {};
    text.append(block.get(), static_cast<std::size_t>(n));
    progress.Advance(static_cast<std::uint64_t>(n));
  }
}

}  // namespace

Error ReadFileText(const std::string& path, unsigned threads, const Progress& progress, Env& env,
                   FileText& text) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) return error.As(ErrorCode::kCannotRead);
  progress.Begin(file.size());
  // The blocks can be placed in advance only when the length of the result is known. Decoded
  // UTF-16 has another length than the file, and a reported size of 0 tells nothing, so both are
  // read in order.
  if (start.form != TextStart::Form::Bytes || file.size() == 0) {
    std::string all;
    Error error;
    if (start.form == TextStart::Form::Bytes) {
      FileBytes bytes(file.fd(), start.offset, file.read_end(), env);
      error = ReadInOrder(bytes, progress, all);
    } else {
      Utf16Text utf16(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be,
                      kBlockBytes, env);
      error = ReadInOrder(utf16, progress, all);
    }
    // Only a system error is recoded as a read failure; cancellation and the decoder's own errors
    // keep their codes.
    if (error) return error.Is(ErrorCode::kSystem) ? error.As(ErrorCode::kCannotRead) : error;
    text = FromString(all, start.form != TextStart::Form::Bytes);
    return {};
  }

  const std::uint64_t size = file.size() - start.offset;
  text.bytes.reset(new char[size + kTextPadding]);
  std::memset(text.bytes.get() + size, 0, kTextPadding);
  text.utf8_from_utf16 = false;
  // The blocks in parallel; a file that shrank meanwhile ends at its first short block.
  const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
  // One slot per block, so the threads write to different elements and need no lock.
  std::vector<std::size_t> got(blocks, 0);
  std::vector<Error> errors(blocks);
  std::atomic<bool> cancelled{false};
  ParallelFor(std::max(threads, 1u), blocks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      if (progress.Cancelled()) {
        cancelled = true;
        return;
      }
      const std::uint64_t at = std::uint64_t{i} * kBlockBytes;
      // The last block may be shorter: of 9 MiB, block 2 starts at 8 MiB and wants 1 MiB.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size - at));
      errors[i] = ReadAt(file.fd(), text.bytes.get() + at, want, start.offset + at, got[i], env);
      if (!errors[i]) progress.Advance(got[i]);
    }
  });
  // Tested before the errors, so a cancelled read reports cancellation even when a block also
  // failed.
  if (cancelled) return Error(ErrorCode::kCancelled);
  text.size = 0;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (errors[i]) return errors[i];
    text.size += got[i];
    // Bytes of later blocks would lie behind a gap, so neither they nor their errors count.
    if (got[i] < std::min<std::uint64_t>(kBlockBytes, size - std::uint64_t{i} * kBlockBytes)) break;
  }
  // After a short read the text ends before the zeros set earlier, so the padding is written again
  // at its real end.
  std::memset(text.bytes.get() + text.size, 0, kTextPadding);
  return {};
}

FileText CopyText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return FromString(std::string(text), false);
}

}  // namespace pointtool
