#include "map/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "randpoints/file_replacement.h"
#include "randpoints/file_sink.h"

namespace pointtool {
namespace {

Error CreateFailure(const FileReplacement& file, const Error& error, const Progress& progress) {
  // Ended while it waited, for a pipe's reader, say.
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  switch (file.kind()) {
    case FileReplacement::Kind::BlockDevice:
      return Error(ErrorCode::kNotRegularFile).WithDetail("block device");
    case FileReplacement::Kind::Socket:
      return Error(ErrorCode::kNotRegularFile).WithDetail("socket");
    case FileReplacement::Kind::File:
    case FileReplacement::Kind::Stream:
      break;
  }
  return error.As(ErrorCode::kCannotCreate);
}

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

Error WriteMapBytes(const std::string& path, std::string_view bytes, const Progress& progress,
                    Env& env) {
  if (Error error = CheckWritable(path, env)) return error;
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) return CreateFailure(file, error, progress);
  {
    FileSink sink(file.fd(), false, env, progress);
    Error error = sink.Write(&bytes, 1);
    if (!error) error = sink.Finish();
    // The temporary file goes with `file`; a stream keeps what it took.
    if (error) return error.Is(ErrorCode::kCancelled) ? error : error.As(ErrorCode::kCannotWrite);
  }
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace pointtool
