// The folder where the program keeps its files, temp.txt and latlon.txt: what the window's
// ProgramDir() answers and what the command line hands to the actions. Both front ends find it
// with the same rule, first match wins:
//
//  1. `--dir DIR` given: DIR, made absolute. It must be an existing folder; nothing is created
//     in it or copied into it.
//  2. The folder that holds the executable, when the user may write into it and the program is
//     not an installed copy: a build tree or an unpacked archive, whose temp.txt lies beside the
//     program. (A copy counts as installed when the sample point list lies at
//     ../share/pointtool/temp.txt from its folder, as in /usr/bin and /usr/share; such a folder
//     is the system's, even for root, and gets no files of the user's.)
//  3. $XDG_DATA_HOME/pointtool, when XDG_DATA_HOME is set to an absolute path.
//  4. $HOME/.local/share/pointtool, HOME being, when unset, the home folder of the account.
//
// Folders 3 and 4 are the user's data folder: created with their parents on first start, and
// given a copy of the sample as temp.txt whenever they hold no temp.txt. A temp.txt that is
// there (even a broken link) is never touched.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

// What the rule looks at, gathered from the process by ProcessDataDirFacts() or set by a test.
struct DataDirFacts {
  bool dir_given = false;
  std::string dir_option;   // the folder after --dir, as given
  std::string working_dir;  // against which a relative --dir is taken
  std::string program_dir;  // the folder that holds the executable, no trailing separator
  bool program_dir_writable = false;
  bool installed = false;   // the installed sample lies beside the program
  std::string sample;       // the sample that seeds a new data folder; empty when there is none
  std::string xdg_data_home;  // empty when unset
  std::string home;           // empty when there is no home folder at all
};

enum class DataDirKind { Named, ProgramDir, UserData };

struct DataDirChoice {
  DataDirKind kind = DataDirKind::Named;
  std::string dir;  // absolute, no trailing separator; empty when no folder can be had
};

// The folder the rule above picks for `facts`, without touching the file system.
DataDirChoice ChooseDataDir(const DataDirFacts& facts);

// The facts of this process: its environment, the given --dir (`dir_given`, `dir_option`) and
// `program_dir`. The program directory counts as writable when access(2) grants write and
// search; the sample is the installed one when the program is installed, else the temp.txt of
// the program directory when there is one.
DataDirFacts ProcessDataDirFacts(bool dir_given, std::string_view dir_option,
                                 std::string_view program_dir);

struct DataDir {
  std::string dir;      // the folder to use; empty when there is none (then `problem` says why)
  std::string problem;  // empty when the folder is ready; else what went wrong, naming the path
};

// Chooses the folder for `facts` and makes it ready: checks that a named folder exists, or
// creates the user's data folder and seeds its temp.txt. When the user's data folder cannot be
// made ready, `dir` is still set (the actions then report the files they cannot reach) and
// `problem` tells why.
DataDir FindDataDir(const DataDirFacts& facts);

// The folder that holds the running executable (from /proc/self/exe), no trailing separator;
// empty when the system does not tell.
std::string ExecutableDir();

struct DirOption {
  bool given = false;
  std::string dir;
  std::string error;  // a usage error, such as --dir without a folder; empty when none
};

// Takes `--dir DIR` and `--dir=DIR` out of argv[1..argc), closing the gap and lowering argc, so
// that what is left is the rest of the command line. Arguments after a lone "--" are left alone.
// Given more than once, the last one holds.
DirOption TakeDirOption(int& argc, char** argv);

}  // namespace pointtool
