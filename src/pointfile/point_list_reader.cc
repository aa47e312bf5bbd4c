#include "pointfile/point_list_reader.h"

#include <cstdint>

#include "pointfile/read_only_file.h"
#include "pointfile/utf16_text.h"

namespace pointtool {
namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 16;

// Splits the text that `source` (FileBytes or Utf16Text) gives into lines for `on_line`.
template <typename Source>
Error ReadLines(Source& source, const std::function<bool(std::string_view line)>& on_line,
                      std::size_t max_line_bytes) {
  char buffer[kReadBytes];
  std::string line;
  std::uint64_t number = 0;  // lines passed on so far
  bool after_cr = false;     // the byte before was a CR: an LF now completes its line end
  while (true) {
    const long n = source.Read(buffer, kReadBytes);
    if (n < 0) return source.failure();
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (after_cr) {
        after_cr = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        ++number;
        if (!on_line(line)) return {};
        line.clear();
        after_cr = c == '\r';
      } else {
        line.push_back(c);
        if (line.size() > max_line_bytes) {
          return Error(ErrorCode::kLineTooLong).AtLine(number + 1);
        }
      }
    }
  }
  // A last line without a line end; after a line end nothing is pending.
  if (!line.empty()) on_line(line);
  return {};
}

}  // namespace

Error ReadPointList(const std::string& path,
                    const std::function<bool(std::string_view line)>& on_line, Env& env,
                    std::size_t max_line_bytes) {
  Error failure;
  const ReadOnlyFile file(path, failure, env);
  if (failure) return failure;
  TextStart start;
  if (Error error = ReadTextStart(file.fd(), start, env)) return error;
  if (start.form == TextStart::Form::Bytes) {
    FileBytes bytes(file.fd(), start.offset, file.read_end(), env);
    return ReadLines(bytes, on_line, max_line_bytes);
  }
  Utf16Text text(file.fd(), start.offset, start.form == TextStart::Form::Utf16Be, kReadBytes,
                 env);
  return ReadLines(text, on_line, max_line_bytes);
}

}  // namespace pointtool
