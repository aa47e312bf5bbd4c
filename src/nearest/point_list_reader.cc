#include "nearest/point_list_reader.h"

#include <cerrno>
#include <cstdint>

#include "nearest/read_only_file.h"

namespace pointtool {
ReadFailure ReadPointList(const std::string& path,
                          const std::function<bool(std::string_view line)>& on_line,
                          std::size_t max_line_bytes) {
  ReadFailure failure;
  const ReadOnlyFile file(path, failure);
  if (failure) return failure;
  auto read_failure = [] {
    return ReadFailure{ReadFailure::Kind::CannotRead,
                       std::error_code(errno, std::generic_category()), 0};
  };

  bool bom = false;
  if (!ReadByteOrderMark(file.fd(), bom)) return read_failure();
  char buffer[1 << 16];
  std::uint64_t offset = bom ? 3 : 0;

  std::string line;
  std::uint64_t number = 0;  // lines passed on so far
  bool after_cr = false;     // the byte before was a CR: an LF now completes its line end
  while (true) {
    const long n = ReadAt(file.fd(), buffer, sizeof buffer, offset);
    if (n < 0) return read_failure();
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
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
        if (line.size() > max_line_bytes) return {ReadFailure::Kind::LineTooLong, {}, number + 1};
      }
    }
  }
  // A last line without a line end; after a line end nothing is pending.
  if (!line.empty()) on_line(line);
  return {};
}

}  // namespace pointtool
