// What files this process holds open in a directory, named or not: a temporary file without a
// name shows nowhere else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pointtool::testing {

// The sizes, now, of the regular files that this process has open in `dir` (not in its
// subdirectories), whether they still have a name there or not. Read from /proc/self/fd.
std::vector<std::uint64_t> OpenFileSizesIn(const std::filesystem::path& dir);

}  // namespace pointtool::testing
