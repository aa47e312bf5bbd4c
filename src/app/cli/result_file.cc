/*
 * Streams results into a replacement that takes the file's name only at the end: Open() first,
 * then any number of Write() calls, then Commit().
 */
#include "app/cli/result_file.h"

#include "randpoints/file_replacement.h"
#include "randpoints/file_sink.h"

namespace pointtool {

ResultFile::ResultFile(Env& env, const Progress& progress) : env_(env), progress_(progress) {}

// Defined here, where both held types are complete; the header only declares them. The sink goes
// first, before the file whose descriptor it was given.
ResultFile::~ResultFile() = default;

Error ResultFile::Open(const std::string& path) {
  file_ = std::make_unique<FileReplacement>(env_);
  if (Error error = file_->Create(path, progress_)) return CreateFailure(*file_, error, progress_);
  sink_ = std::make_unique<FileSink>(file_->fd(), false, env_, progress_);
  return {};
}

Error ResultFile::Write(std::string_view text) {
  if (text.empty()) return {};
  const Error error = sink_->Write(&text, 1);
  if (!error || error.Is(ErrorCode::kCancelled)) return error;
  return error.As(ErrorCode::kCannotWrite);
}

Error ResultFile::Commit() {
  // Finishing the sink can still fail, so its error is checked before the file gets its name.
  const Error flushed = sink_->Finish();
  sink_.reset();
  if (flushed.Is(ErrorCode::kCancelled)) return flushed;
  if (flushed) return flushed.As(ErrorCode::kCannotWrite);
  // Complete but not yet named, it is still abandoned: the program is being ended.
  if (progress_.Cancelled()) return Error(ErrorCode::kCancelled);
  if (Error error = file_->Commit()) return error.As(ErrorCode::kCannotReplace);
  return {};
}

}  // namespace pointtool
