// A file that is replaced whole or not at all: the new contents go into a temporary file in the
// file's directory, which takes the file's name only once it is complete and on the disk.
//
// Where the file system allows it the temporary file has no name until then, so that nothing is
// left behind even when the process is killed or the power fails; elsewhere it is named after
// the file with a random suffix, and removed after every failure that the process lives through.
// A file that is a symbolic link is written through: the link stays, its final target is
// replaced in that target's own directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <system_error>

namespace pointtool {

// Opens a new file without a name in the directory `dir_fd`, as openat(dir_fd, ".", O_TMPFILE |
// flags, mode) does. Returns its descriptor, or -1 with errno set.
using OpenUnnamedFile = int (*)(int dir_fd, int flags, mode_t mode);

// The system's own: openat with O_TMPFILE.
int OpenTmpFile(int dir_fd, int flags, mode_t mode);

// The most symbolic links followed from the file to its final target; a longer chain is taken
// for a loop, as the system itself does when it resolves a path.
inline constexpr int kMaxLinks = 40;

class FileReplacement {
 public:
  // `open_unnamed` makes the temporary file without a name; when it fails, whatever the reason
  // (a file system without O_TMPFILE refuses with EOPNOTSUPP, an old kernel with EISDIR), a named
  // temporary file is made instead.
  explicit FileReplacement(OpenUnnamedFile open_unnamed = OpenTmpFile)
      : open_unnamed_(open_unnamed) {}
  // Abandons the temporary file unless Commit() succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Finds the file to replace: `target` itself or, when `target` is a symbolic link, the end of
  // its chain of links, each relative link read from its own link's directory; that file need
  // not exist yet (a dangling link). Then creates a new, empty temporary file in that file's
  // directory, open for writing, with the permissions of any newly created file (0666 less the
  // umask); a named one is called after that file, "." and six random letters or digits. Nothing
  // that exists is changed. Returns the system's reason on failure, and then nothing is created:
  // ELOOP for a chain of more than kMaxLinks links, EISDIR for a link that ends in a directory,
  // or why a directory on the way cannot be used (missing, not a directory, not writable, ...).
  // Precondition: Create() has not been called yet.
  std::error_code Create(std::string target);

  // The temporary file's descriptor, from a successful Create() until Commit() or Abandon();
  // -1 otherwise.
  int fd() const { return fd_; }

  // Sets `bytes` to the space that this process may still fill on the file system of the
  // temporary file (statvfs's f_bavail x f_frsize). Returns the system's reason when it cannot be
  // told. Precondition: a successful Create(), no Commit() or Abandon() yet.
  std::error_code FreeBytes(std::uint64_t& bytes) const;

  // Flushes the temporary file to the disk and gives it the permission bits (read, write and
  // execute for owner, group and others) of the file it replaces, when there is one. Then it
  // takes that file's name in one step, replacing the file or creating it, and the directory is
  // flushed too. Every name is taken in the directory that Create() found: moved meanwhile, the
  // file is replaced where the directory went. Returns the system's reason on failure; the
  // temporary file is then gone and the file is as it was. Precondition: a successful Create().
  std::error_code Commit();

  // Closes and removes the temporary file; the file stays as it was. Does nothing when there is
  // no temporary file.
  void Abandon();

 private:
  std::error_code FindFinalTarget(const std::string& target);
  std::error_code CreateNamed();
  std::error_code CopyMode();
  std::error_code LinkUnnamed();

  OpenUnnamedFile open_unnamed_;
  int dir_fd_ = -1;     // the final target's directory, from Create() on
  std::string target_;  // the final target's name in that directory
  std::string temp_;    // the temporary file's name there; empty while it has none
  int fd_ = -1;
};

}  // namespace pointtool
