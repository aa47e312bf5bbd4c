/*
 * Lists a directory without throwing and sorts the names, because directory iteration has no
 * specified order.
 */
#include "support/program_files.h"

#include <algorithm>
#include <system_error>

namespace pointtool::testing {

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().string());
  }
  // Covers both a failed open and a failed step; names gathered before the failure are dropped.
  if (error) return {"(cannot list: " + error.message() + ")"};
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pointtool::testing
