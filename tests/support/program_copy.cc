/*
 * Copies the files one by one into the temporary folder, then sets that folder's mode and records
 * the program's new path.
 */
#include "support/program_copy.h"

#include <filesystem>

namespace pointtool::testing {

ProgramCopy::ProgramCopy(const std::string& exe) {
  namespace fs = std::filesystem;
  const fs::path from(exe);
  for (const fs::path name : {from.filename(), fs::path("pointtool_window.so"),
                              fs::path("basemap.bin")}) {
    // A file that does not exist is skipped silently, even the program itself; a failed copy
    // throws.
    if (fs::exists(from.parent_path() / name)) {
      fs::copy_file(from.parent_path() / name, dir_.path() / name);
    }
  }
  // Replaces the folder's whole mode with 0755: others may list and enter it, but only the owner
  // may write.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  exe_ = (dir_.path() / from.filename()).string();
}

}  // namespace pointtool::testing
