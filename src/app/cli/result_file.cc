#include "app/cli/result_file.h"

#include "randpoints/file_replacement.h"
#include "randpoints/file_sink.h"

namespace pointtool {

Error WriteResultFile(const std::string& path, std::string_view text, const Progress& progress,
                      Env& env) {
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) {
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
  {
    FileSink sink(file.fd(), false, env, progress);
    Error error = text.empty() ? Error() : sink.Write(&text, 1);
    if (Error flushed = sink.Finish(); !error) error = flushed;
    if (error.Is(ErrorCode::kCancelled)) return error;
    if (error) return error.As(ErrorCode::kCannotWrite);
  }
  // Complete but not yet named, it is still abandoned: the program is being ended.
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  if (Error error = file.Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace pointtool
