// A file that is replaced whole or not at all: the new contents go into a temporary file in the
// file's directory, which takes the file's name only once it is complete and on the disk.
//
// Where the file system allows it the temporary file has no name until then, so that nothing is
// left behind even when the process is killed or the power fails; elsewhere it is named after
// the file with a random suffix, and removed after every failure that the process lives through.
// A file that is a symbolic link is written through: the link stays, its final target is
// replaced in that target's own directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"
#include "platform/error.h"

namespace pointtool {

// The most symbolic links followed from the file to its final target; a longer chain is taken
// for a loop, as the system itself does when it resolves a path.
inline constexpr int kMaxLinks = 40;

class FileReplacement {
 public:
  // Every system call goes through `env`. The temporary file without a name is opened with
  // O_TMPFILE; when that fails, whatever the reason (a file system without O_TMPFILE refuses with
  // EOPNOTSUPP, an old kernel with EISDIR), a named temporary file is made instead.
  explicit FileReplacement(Env& env = DefaultEnv()) : env_(env) {}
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
  Error Create(std::string target);

  // The temporary file's descriptor, from a successful Create() until Commit() or Abandon();
  // -1 otherwise.
  int fd() const { return fd_; }

  // Sets `bytes` to the space that this process may still fill on the file system of the
  // temporary file (statvfs's f_bavail x f_frsize). Returns the system's reason when it cannot be
  // told. Precondition: a successful Create(), no Commit() or Abandon() yet.
  Error FreeBytes(std::uint64_t& bytes) const;

  // Flushes the temporary file to the disk and gives it the permission bits (read, write and
  // execute for owner, group and others) of the file it replaces, when there is one. Then it
  // takes that file's name in one step, replacing the file or creating it, and the directory is
  // flushed too. Every name is taken in the directory that Create() found: moved meanwhile, the
  // file is replaced where the directory went. Returns the system's reason on failure; the
  // temporary file is then gone and the file is as it was. Precondition: a successful Create().
  Error Commit();

  // Closes and removes the temporary file; the file stays as it was. Does nothing when there is
  // no temporary file.
  void Abandon();

 private:
  Error FindFinalTarget(const std::string& target);
  Error CreateNamed();
  Error CopyMode();
  Error LinkUnnamed();
  // Opens the directory `dir`, relative to `at`, to name files in.
  Error OpenDirectory(int at, const std::string& dir, int& fd);
  // Calls `make` with fresh names "`base`.XXXXXX" until one is not taken; sets temp_ to it.
  template <typename Make>
  Error TakeFreshName(const std::string& base, Make make);

  Env& env_;
  int dir_fd_ = -1;     // the final target's directory, from Create() on
  std::string target_;  // the final target's name in that directory
  std::string temp_;    // the temporary file's name there; empty while it has none
  int fd_ = -1;
};

}  // namespace pointtool
