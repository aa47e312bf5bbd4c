#include "app/cli/input_file.h"

#include <istream>
#include <vector>

#include "platform/error.h"
#include "platform/scratch_file.h"
#include "platform/stop_signals.h"
#include "platform/write_all.h"

namespace pointtool {
namespace {

// Standard input copied into an unnamed file of the temporary folder, so that it can be read
// like any point list: a pipe is no regular file. Returns the file, or nothing with the warning
// in `warning` (empty when a stop signal ended the copy).
UniqueFd CopyInput(CommandLineIo& io, Env& env, std::string& warning) {
  Result<UniqueFd> copy = OpenScratchFile(env);
  if (!copy.ok()) {
    warning = "无法在临时文件夹“" + copy.error().path() + "”中创建文件来存放标准输入：" +
              copy.error().reason();
    return {};
  }
  std::vector<char> buffer(std::size_t{1} << 16);
  while (io.in) {
    io.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(io.in.gcount());
    if (Error error = WriteAll(env, copy->get(), buffer.data(), got)) {
      warning = "无法把标准输入写入临时文件夹“" + ScratchDir() + "”：" + error.reason();
      return {};
    }
  }
  // The end of the input, or a failure that a stream can only show as an end.
  const Error error = io.in_error ? io.in_error() : Error{};
  if (error || io.in.bad()) {
    if (StopSignal() != 0) return {};
    warning = "无法读取标准输入" + (error ? "：" + error.reason() : std::string("。"));
    return {};
  }
  return std::move(*copy);
}

}  // namespace

std::optional<std::string> InputFile::Open(const std::string& arg, CommandLineIo& io, Env& env) {
  shown_ = arg;
  path_ = arg;
  if (arg != "-") return std::nullopt;
  shown_ = "标准输入";
  std::string warning;
  copy_ = CopyInput(io, env, warning);
  if (!copy_) return warning;
  path_ = "/proc/self/fd/" + std::to_string(copy_.get());
  return std::nullopt;
}

}  // namespace pointtool
