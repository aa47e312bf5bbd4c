// The program's folder copied where any user may run it: the program, its window module and its
// basemap, in a folder of their own open to all. A test that runs the program as another user
// needs it, because a build inside a folder closed to others (a clone made 0700, as CI's may be)
// cannot be entered by that user, and exec fails with EACCES.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace pointtool::testing {

class ProgramCopy {
 public:
  // Copies those of the files beside `exe` that the program uses, keeping their names.
  explicit ProgramCopy(const std::string& exe);

  // The copy of the program.
  const std::string& exe() const { return exe_; }

 private:
  TempDir dir_;
  std::string exe_;
};

}  // namespace pointtool::testing
