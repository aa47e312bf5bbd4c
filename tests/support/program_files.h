// What a test needs to see what a click left in the program directory: an old latlon.txt to
// put there first, and the list of the names in a directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pointtool::testing {

// An old latlon.txt, for the tests that check that a failed or cancelled click leaves it whole.
inline constexpr std::string_view kOldFile = "1,2,the old file\r\n3,4,kept whole\r\n";

// The names in `dir`, sorted. A directory that cannot be listed gives the one name
// "(cannot list: <reason>)", which no test expects, so that the check comparing the names fails
// there and says why; this also works in a child process, where a test failure would be lost.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

}  // namespace pointtool::testing
