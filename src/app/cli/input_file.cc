#include "app/cli/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <vector>

#include "platform/error.h"
#include "platform/stop_signals.h"

namespace pointtool {
namespace {

// Standard input copied into an unnamed file of the temporary folder, so that it can be read
// like any point list: a pipe is no regular file. Returns the descriptor, or -1 with the warning
// in `warning` (empty when a stop signal ended the copy).
int CopyInput(CommandLineIo& io, std::string& warning) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir == nullptr || *tmpdir == '\0' ? "/tmp" : tmpdir;
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/pointtool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      warning = "无法在临时文件夹“" + dir + "”中创建文件来存放标准输入：" + LastError().reason();
      return -1;
    }
    ::unlink(name.c_str());
  }
  std::vector<char> buffer(std::size_t{1} << 16);
  while (io.in) {
    io.in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const char* p = buffer.data();
    std::size_t left = static_cast<std::size_t>(io.in.gcount());
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        warning = "无法把标准输入写入临时文件夹“" + dir + "”：" + LastError().reason();
        ::close(fd);
        return -1;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // The end of the input, or a failure that a stream can only show as an end.
  const Error error = io.in_error ? io.in_error() : Error{};
  if (error || io.in.bad()) {
    ::close(fd);
    if (StopSignal() != 0) return -1;
    warning = "无法读取标准输入" + (error ? "：" + error.reason() : std::string("。"));
    return -1;
  }
  return fd;
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> InputFile::Open(const std::string& arg, CommandLineIo& io) {
  shown_ = arg;
  path_ = arg;
  if (arg != "-") return std::nullopt;
  shown_ = "标准输入";
  std::string warning;
  fd_ = CopyInput(io, warning);
  if (fd_ < 0) return warning;
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  return std::nullopt;
}

}  // namespace pointtool
