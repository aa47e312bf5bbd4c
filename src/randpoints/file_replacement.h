// A file that is replaced whole or not at all: the new contents go into a temporary file beside
// it, which takes the file's name only once it is complete and on the disk.
#pragma once

#include <string>
#include <system_error>

namespace pointtool {

class FileReplacement {
 public:
  FileReplacement() = default;
  // Abandons the temporary file unless Commit() succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates a new, empty temporary file named `target` followed by "." and six random letters or
  // digits, in the directory of `target`, open for writing. It gets the permissions of any newly
  // created file (0666 less the umask). `target` itself is not touched. Returns the system's
  // reason on failure (the directory missing, not a directory, not writable, ...), and then
  // nothing is created. Precondition: Create() has not been called yet.
  std::error_code Create(std::string target);

  // The temporary file's descriptor, from a successful Create() until Commit() or Abandon();
  // -1 otherwise.
  int fd() const { return fd_; }

  // Flushes the temporary file to the disk, closes it and renames it over `target`, replacing
  // any file of that name in one step. Both names are taken in the directory that Create()
  // found: moved meanwhile, the file is replaced where the directory went. Returns the system's
  // reason on failure; the temporary file is then removed and `target` is as it was.
  // Precondition: a successful Create().
  std::error_code Commit();

  // Closes and removes the temporary file; `target` stays as it was. Does nothing when there is
  // no temporary file.
  void Abandon();

 private:
  int dir_fd_ = -1;     // the directory of `target`, from Create() on
  std::string target_;  // the names of the file and of the temporary file in that directory
  std::string temp_;
  int fd_ = -1;
};

}  // namespace pointtool
