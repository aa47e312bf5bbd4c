#include "randpoints/random_points.h"

#include <cmath>
#include <new>
#include <optional>
#include <system_error>

#include "pointfile/record_line.h"
#include "randpoints/file_replacement.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

// Puts the sequence back unless the file was saved: a failed write changes nothing, neither the
// file nor the sequence the next one draws from.
class SequenceKeeper {
 public:
  explicit SequenceKeeper(RandState& rand) : rand_(rand), before_(rand) {}
  ~SequenceKeeper() {
    if (!kept_) rand_ = before_;
  }
  SequenceKeeper(const SequenceKeeper&) = delete;
  SequenceKeeper& operator=(const SequenceKeeper&) = delete;

  void Keep() { kept_ = true; }

 private:
  RandState& rand_;
  const RandState before_;
  bool kept_ = false;
};

// The lines cannot fit into the space left: refused before any is written, since writing them
// would take that space from every other program until the disk is full.
Error CheckRoom(const FileReplacement& file, std::uint64_t count, std::size_t prefix_size) {
  std::uint64_t free_bytes = 0;
  if (file.FreeBytes(free_bytes)) return {};  // unknown: the write will tell
  const std::uint64_t needed = LeastLinesSize(count, prefix_size);
  if (needed <= free_bytes) return {};
  return Error(ErrorCode::kDiskFull)
      .WithAmounts(needed, free_bytes)
      .WithDetail(std::to_string(count));
}

// The records into the open file: the names' code page, the room, then the lines.
Error WriteRecords(const FileReplacement& file, std::uint64_t count, const PointsInput& input,
                   RandState& rand, const Progress& progress, Env& env) {
  const std::optional<std::string> prefix = ToCodepage(kNamePrefix);
  if (!prefix) return Error(ErrorCode::kUnencodable).WithDetail(std::string(kNamePrefix));
  if (Error error = CheckRoom(file, count, prefix->size())) return error;
  // Asked once: every record is drawn in the same box.
  const PointBox box = input.box();
  return WritePoints(file.fd(), rand, box, count, *prefix, progress, DefaultWriterOptions(), env);
}

Error WriteFile(const std::string& path, const PointsInput& input, RandState& rand,
                const Progress& progress, Env& env) {
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) return CreateFailure(file, error, progress);
  const Result<std::uint64_t> count = input.count();
  if (!count.ok()) return count.error();
  if (*count > 0) {
    if (Error error = WriteRecords(file, *count, input, rand, progress, env)) return error;
  }
  // A file complete but not yet named is still abandoned: the program is being ended.
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace

Result<std::uint64_t> RecordCount(double n, std::string_view text) {
  if (!(n >= 1)) return std::uint64_t{0};
  // Every double above 2^53 is a whole number above it, so this admits floor(n) <= 2^53.
  if (!(n <= static_cast<double>(kMaxRecords))) {
    return Error(ErrorCode::kTooLarge).WithAmounts(0, kMaxRecords).WithDetail(std::string(text));
  }
  return static_cast<std::uint64_t>(std::floor(n));
}

Error WriteRandomPoints(const std::string& path, const PointsInput& input, RandState& rand,
                        const Progress& progress, Env& env) {
  SequenceKeeper keeper(rand);
  Error error;
  try {
    error = WriteFile(path, input, rand, progress, env);
  } catch (const std::bad_alloc& e) {
    error = Error(ErrorCode::kSystem, std::make_error_code(std::errc::not_enough_memory))
                .WithDetail(e.what());
  }
  if (!error) keeper.Keep();
  return error;
}

}  // namespace pointtool
