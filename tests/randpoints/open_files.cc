#include "open_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace pointtool::testing {

std::vector<std::uint64_t> OpenFileSizesIn(const std::filesystem::path& dir) {
  std::vector<std::uint64_t> sizes;
  const std::string prefix = dir.string() + "/";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    char target[4096];
    // A descriptor closed meanwhile is skipped. A file without a name reads as "dir/#inode
    // (deleted)", one removed since as its old name and " (deleted)".
    const ssize_t n = readlink(entry.path().c_str(), target, sizeof target);
    if (n <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(n));
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    if (path.find('/', prefix.size()) != std::string::npos) continue;
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    sizes.push_back(static_cast<std::uint64_t>(st.st_size));
  }
  return sizes;
}

}  // namespace pointtool::testing
