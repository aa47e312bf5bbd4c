// The results of a command written to a file named by -o, as "points -o" writes its file: a
// regular file (or a new one) replaced whole, once all of it is on the disk, or left as it was;
// a character device or a named pipe written into as a stream; a block device or a socket
// refused. The results go to the disk as they come, so that their memory does not grow with
// their number.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

class FileReplacement;
class FileSink;

class ResultFile {
 public:
  // Every call goes through `env`; a wait (for a pipe's reader, a stalled stream) ends once
  // `progress` is cancelled.
  ResultFile(Env& env, const Progress& progress);
  // Abandons the new contents unless Commit() succeeded: the file stays as it was.
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Makes ready to write `path`. Fails as WriteRandomPoints does, for PointsWarning to word:
  // kCannotCreate with the system's reason, kNotRegularFile (detail() "block device" or
  // "socket"), or kCancelled.
  Error Open(const std::string& path);
  // Writes `text` after what came before: kCannotWrite with the system's reason, or kCancelled.
  // Precondition: Open() succeeded.
  Error Write(std::string_view text);
  // Puts all of it on the disk and gives it the file's name: kCannotWrite or kCannotReplace
  // with the system's reason, or kCancelled, and then the file is as it was.
  Error Commit();

 private:
  Env& env_;
  const Progress& progress_;
  std::unique_ptr<FileReplacement> file_;
  std::unique_ptr<FileSink> sink_;
};

}  // namespace pointtool
