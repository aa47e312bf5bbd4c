#include "app/cli/input_file.h"

#include <istream>
#include <vector>

#include "messages/messages.h"
#include "platform/error.h"
#include "platform/scratch_file.h"
#include "platform/stop_signals.h"
#include "platform/write_all.h"

namespace pointtool {
namespace {

// Standard input copied into an unnamed file of the temporary folder, so that it can be read
// like any point list: a pipe is no regular file.
Result<UniqueFd> CopyInput(CommandLineIo& io, Env& env) {
  Result<UniqueFd> copy = OpenScratchFile(env);
  if (!copy.ok()) return copy.error().As(ErrorCode::kCannotCreate);
  std::vector<char> buffer(std::size_t{1} << 16);
  while (io.in) {
    io.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(io.in.gcount());
    if (Error error = WriteAll(env, copy->get(), buffer.data(), got)) {
      return error.As(ErrorCode::kCannotWrite).WithPath(ScratchDir());
    }
  }
  // The end of the input, or a failure that a stream can only show as an end.
  const Error error = io.in_error ? io.in_error() : Error{};
  if (error || io.in.bad()) {
    if (StopSignal() != 0) return Error(ErrorCode::kCancelled);
    return error ? error.As(ErrorCode::kCannotRead) : Error(ErrorCode::kCannotRead);
  }
  return copy;
}

}  // namespace

Error InputFile::Open(const std::string& arg, CommandLineIo& io, Env& env) {
  shown_ = arg;
  path_ = arg;
  if (arg != "-") return {};
  shown_ = Tr("标准输入");
  Result<UniqueFd> copy = CopyInput(io, env);
  if (!copy.ok()) return copy.error();
  copy_ = std::move(*copy);
  path_ = "/proc/self/fd/" + std::to_string(copy_.get());
  return {};
}

std::string InputWarning(const Error& error) {
  switch (error.code()) {
    case ErrorCode::kCannotCreate:
      return Fill(Tr("无法在临时文件夹“%1”中创建文件来存放标准输入：%2"),
                  {error.path(), error.reason()});
    case ErrorCode::kCannotWrite:
      return Fill(Tr("无法把标准输入写入临时文件夹“%1”：%2"), {error.path(), error.reason()});
    case ErrorCode::kCannotRead:
      return error.system() ? Fill(Tr("无法读取标准输入：%1"), {error.reason()})
                            : std::string(Tr("无法读取标准输入。"));
    default:
      return {};
  }
}

}  // namespace pointtool
