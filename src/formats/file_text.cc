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

// The bytes after the last line end (LF or CR) of [p, p + size), all `size` when none.
std::size_t AfterLastLineEnd(const char* p, std::size_t size) {
  const void* lf = memrchr(p, '\n', size);
  const std::size_t from = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1 : 0;
  const void* cr = memrchr(p + from, '\r', size - from);
  const std::size_t last =
      cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1 : from;
  return size - last;
}

// How far a run of bytes without a line end has come, fed the text in pieces in order.
class LineRun {
 public:
  explicit LineRun(std::uint64_t limit) : limit_(limit) {}
  // Takes the next piece; true once the run has passed the limit (never without one).
  bool Passed(const char* p, std::size_t size) {
    const std::size_t tail = AfterLastLineEnd(p, size);
    run_ = tail == size ? run_ + size : tail;
    return limit_ > 0 && run_ > limit_;
  }

 private:
  const std::uint64_t limit_;
  std::uint64_t run_ = 0;
};

// Reads what `source` (FileBytes or Utf16Text) gives, block by block, to its end, or up to the
// block in which a line passes `line_limit`.
template <typename Source>
Error ReadInOrder(Source& source, std::uint64_t line_limit, const Progress& progress,
                  std::string& text) {
  std::unique_ptr<char[]> block(new char[kBlockBytes]);
  LineRun run(line_limit);
  while (true) {
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    const long n = source.Read(block.get(), kBlockBytes);
    if (n < 0) return source.failure();
    if (n == 0) return {};
    text.append(block.get(), static_cast<std::size_t>(n));
    progress.Advance(static_cast<std::uint64_t>(n));
    if (run.Passed(block.get(), static_cast<std::size_t>(n))) return {};
  }
}

// Reads block `i` of `want` bytes at `offset` into `out`, in pieces of a line's limit and a
// byte when there is one, so that a block in which a line passes it stops there: `passed` is
// then lowered to i. Gives up, short, once `passed` is below i.
Error ReadBlock(int fd, char* out, std::size_t want, std::uint64_t offset, std::size_t i,
                std::uint64_t line_limit, std::atomic<std::size_t>& passed, std::size_t& got,
                Env& env) {
  if (line_limit == 0) return ReadAt(fd, out, want, offset, got, env);
  const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(line_limit + 1, want));
  LineRun run(line_limit);
  got = 0;
  while (got < want && passed.load() >= i) {
    std::size_t n = 0;
    const std::size_t ask = std::min(piece, want - got);
    if (Error error = ReadAt(fd, out + got, ask, offset + got, n, env)) return error;
    const bool passes = run.Passed(out + got, n);
    got += n;
    if (n < ask) break;  // the file ends here
    if (passes) {
      std::size_t seen = passed.load();
      while (i < seen && !passed.compare_exchange_weak(seen, i)) {
        // `seen` now holds the block that another thread set: lower it unless it is lower.
      }
      break;
    }
  }
  return {};
}

}  // namespace

Error ReadFileText(const std::string& path, unsigned threads, std::uint64_t line_limit,
                   const Progress& progress, Env& env, FileText& text) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) return error.As(ErrorCode::kCannotRead);
  progress.Begin(file.size());
  if (start.form != TextStart::Form::Bytes || file.size() == 0) {
    std::string all;
    Error error;
    if (start.form == TextStart::Form::Bytes) {
      FileBytes bytes(file.fd(), start.offset, file.read_end(), env);
      error = ReadInOrder(bytes, line_limit, progress, all);
    } else {
      Utf16Text utf16(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be,
                      kBlockBytes, env);
      error = ReadInOrder(utf16, line_limit, progress, all);
    }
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
  std::vector<std::size_t> got(blocks, 0);
  std::vector<Error> errors(blocks);
  std::atomic<bool> cancelled{false};
  // The first block known to hold a line past the limit: the blocks after it are not read.
  std::atomic<std::size_t> passed{blocks};
  ParallelFor(std::max(threads, 1u), blocks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last && i <= passed.load(); ++i) {
      if (progress.Cancelled()) {
        cancelled = true;
        return;
      }
      const std::uint64_t at = std::uint64_t{i} * kBlockBytes;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size - at));
      errors[i] = ReadBlock(file.fd(), text.bytes.get() + at, want, start.offset + at, i,
                            line_limit, passed, got[i], env);
      if (!errors[i]) progress.Advance(got[i]);
    }
  });
  if (cancelled) return Error(ErrorCode::kCancelled);
  text.size = 0;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (errors[i]) return errors[i];
    text.size += got[i];
    if (got[i] < std::min<std::uint64_t>(kBlockBytes, size - std::uint64_t{i} * kBlockBytes)) break;
  }
  std::memset(text.bytes.get() + text.size, 0, kTextPadding);
  return {};
}

FileText CopyText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return FromString(std::string(text), false);
}

}  // namespace pointtool
