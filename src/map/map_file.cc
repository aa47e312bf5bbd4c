#include "map/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "randpoints/file_replacement.h"
#include "randpoints/file_sink.h"

namespace pointtool {
namespace {

// A file that the user may not write is not the user's to replace, whatever its folder allows:
// opened for writing as cp opens it, and closed again unchanged. Only a regular file is tried,
// found through the links with O_PATH first: a pipe opened and closed again would tell its
// reader that the writing is over.
Error CheckWritable(const std::string& path, Env& env) {
  int fd = -1;
  if (env.Open(AT_FDCWD, path, O_PATH | O_CLOEXEC, 0, fd)) return {};  // Create() tells why
  struct stat st {};
  const Error unknown = env.Stat(fd, st);
  (void)env.Close(fd);  // opened for a look only: nothing was written
  if (unknown || !S_ISREG(st.st_mode)) return {};
  if (Error error = env.Open(AT_FDCWD, path, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0, fd)) {
    return error.As(ErrorCode::kCannotWrite);
  }
  (void)env.Close(fd);
  return {};
}

}  // namespace

namespace {

// Writes `bytes` into `file`, created already; the temporary file goes with `file` on failure,
// a stream keeps what it took.
Error WriteInto(FileReplacement& file, std::string_view bytes, const Progress& progress,
                Env& env) {
  FileSink sink(file.fd(), false, env, progress);
  Error error = sink.Write(&bytes, 1);
  if (!error) error = sink.Finish();
  if (error) return error.Is(ErrorCode::kCancelled) ? error : error.As(ErrorCode::kCannotWrite);
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  return {};
}

Error WriteOne(const std::string& path, std::string_view bytes, const Progress& progress,
               Env& env) {
  if (Error error = CheckWritable(path, env)) return error;
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) return CreateFailure(file, error, progress);
  if (Error error = WriteInto(file, bytes, progress, env)) return error;
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace

Error WriteMapBytes(const std::string& path, std::string_view bytes, const Progress& progress,
                    Env& env, const std::vector<BesideFile>& beside) {
  if (Error error = CheckWritable(path, env)) return error;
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
