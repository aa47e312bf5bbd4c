/*
 * Writes a picture and the files beside it, each created, filled through a FileSink and then
 * committed. The picture is filled first but committed last, so the others have their names before
 * it takes its own. An error returns at once, and a replacement not yet committed is then dropped
 * with its FileReplacement.
 */
#include "map/map_file.h"

#include "randpoints/file_replacement.h"
#include "randpoints/file_sink.h"

namespace pointtool {
namespace {

// Writes `bytes` into `file`, created already; the temporary file goes with `file` on failure,
// a stream keeps what it took.
Error WriteInto(FileReplacement& file, std::string_view bytes, const Progress& progress,
                Env& env) {
  FileSink sink(file.fd(), false, env, progress);
  Error error = sink.Write(&bytes, 1);
  if (!error) error = sink.Finish();
  // A stop keeps its own code, so that callers can tell it from a failed write.
  if (error) return error.Is(ErrorCode::kCancelled) ? error : error.As(ErrorCode::kCannotWrite);
  // A stop that comes after the last byte still counts: returning here skips the commit.
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  return {};
}

Error WriteOne(const std::string& path, std::string_view bytes, const Progress& progress,
               Env& env) {
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) return CreateFailure(file, error, progress);
  if (Error error = WriteInto(file, bytes, progress, env)) return error;
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace

Error WriteMapBytes(const std::string& path, std::string_view bytes, const Progress& progress,
                    Env& env, const std::vector<BesideFile>& beside) {
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) return CreateFailure(file, error, progress);
  if (Error error = WriteInto(file, bytes, progress, env)) return error;
  if (file.kind() == FileReplacement::Kind::File) {
    for (const BesideFile& other : beside) {
      if (Error error = WriteOne(other.path, other.bytes, progress, env)) return error;
    }
  }
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace pointtool
