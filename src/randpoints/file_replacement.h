// A file that is replaced whole or not at all: the new contents go into a temporary file in the
// file's directory, which takes the file's name only once it is complete and on the disk.
//
// Where the file system allows it the temporary file has no name until then, so that nothing is
// left behind even when the process is killed or the power fails; elsewhere it is named after
// the file with a random suffix, and removed after every failure that the process lives through.
// A file that is a symbolic link is written through: the link stays, its final target is
// replaced in that target's own directory.
//
// Only a regular file is ever replaced. Anything else that stands at the end of the links is
// written into as a stream, as `dd` or a shell's redirection would, or refused; never replaced
// (see Create()).
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// The most symbolic links followed from the file to its final target; a longer chain is taken
// for a loop, as the system itself does when it resolves a path.
inline constexpr int kMaxLinks = 40;

class FileReplacement {
 public:
  // Every system call goes through `env`. The temporary file without a name is opened with
  // O_TMPFILE; when that fails, whatever the reason (a file system without O_TMPFILE refuses with
  // EOPNOTSUPP, an old kernel with EISDIR), a named temporary file is made instead.
  explicit FileReplacement(Env& env) : env_(env) {}
  // Abandons the temporary file unless Commit() succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // What stands at the end of the target's links, as Create() found it.
  enum class Kind {
    File,         // a regular file, or nothing yet: replaced through a temporary file
    Stream,       // written into as it is: no temporary file, nothing replaced
    BlockDevice,  // refused
    Socket,       // refused
  };

  // Finds the file to replace: `target` itself or, when `target` is a symbolic link, the end of
  // its chain of links, each relative link read from its own link's directory; that file need
  // not exist yet (a dangling link). Then creates a new, empty temporary file in that file's
  // directory, open for writing, with the permissions of any newly created file (0666 less the
  // umask); a named one is called after that file, "." and six random letters or digits. Nothing
  // that exists is changed. Returns the system's reason on failure, and then nothing is created:
  // ELOOP for a chain of more than kMaxLinks links, EISDIR for a link that ends in a directory
  // or a target that is one, or why a directory on the way cannot be used (missing, not a
  // directory, not writable, ...), or why an existing regular file cannot be opened for writing
  // (EACCES for one that the user may not write, as cp refuses it; root may).
  //
  // A target that exists and is not a regular file is not replaced (kind() says what it is):
  // - a character device or a named pipe is opened for writing as it is (no O_CREAT, no
  //   O_TRUNC), and fd() is that descriptor: Stream. A pipe without a reader is waited for
  //   here until one comes, as a shell's redirection does, but by a try every kReaderRetryMs
  //   with `progress` polled between: once it is cancelled Create() fails with kCancelled. The
  //   pipe is opened with O_NONBLOCK, which it keeps: its writes never wait. A device's open
  //   that a signal interrupts is tried again, or fails with kCancelled once `progress` is.
  // - an entry of this process's own folder of descriptors (/proc/self/fd/N, which /dev/stdout
  //   and /dev/fd/N lead to) names the open descriptor N, not the path its link text shows: fd()
  //   is a copy of N, sharing its position and O_APPEND, so that "-o /dev/stdout >> log" adds to
  //   the log as the shell's own redirection would: Stream, whatever N is open on but a
  //   directory or a block device. A descriptor not open fails with EBADF.
  // - a block device is refused with ENOTSUP, BlockDevice: it holds a file system or a disk's
  //   data, which a text of points would overwrite. A socket is refused likewise, Socket: it is
  //   connected to, never opened (as a descriptor it is a stream like any other).
  // Precondition: Create() has not been called yet.
  Error Create(std::string target, const Progress& progress = NoProgress());

  // How long a wait for a named pipe's reader lasts between two tries.
  static constexpr int kReaderRetryMs = 50;

  // From Create() on: what the target is (see Kind). File before.
  Kind kind() const { return kind_; }

  // The descriptor to write to, from a successful Create() until Commit() or Abandon(): the
  // temporary file's, or the stream's; -1 otherwise.
  int fd() const { return fd_; }

  // Sets `bytes` to the space that this process may still fill on the file system of the
  // file written (statvfs's f_bavail x f_frsize). Returns the system's reason when it cannot be
  // told, ESPIPE for a stream that is not a regular file: a device's or a pipe's room has nothing
  // to do with the file system its name is on. Precondition: a successful Create(), no Commit()
  // or Abandon() yet.
  Error FreeBytes(std::uint64_t& bytes) const;

  // Flushes the temporary file to the disk and gives it the permission bits (read, write and
  // execute for owner, group and others) of the file it replaces, when there is one. Then it
  // takes that file's name in one step, replacing the file or creating it, and the directory is
  // flushed too. Every name is taken in the directory that Create() found: moved meanwhile, the
  // file is replaced where the directory went. Returns the system's reason on failure; the
  // temporary file is then gone and the file is as it was. Precondition: a successful Create().
  //
  // A stream is flushed to the disk when it is a regular file, and closed; the failure of either
  // is returned. What was written stays written, whatever the outcome.
  Error Commit();

  // Closes and removes the temporary file; the file stays as it was. Closes a stream, whose
  // lines written so far stay. Does nothing when there is nothing open.
  void Abandon();

 private:
  Error FindFinalTarget(const std::string& target, const Progress& progress);
  // Whether the regular file target_ may be written by this process.
  Error CheckWritable();
  // Whether dir_fd_ is this process's (or this thread's) own folder of descriptors.
  bool InDescriptorFolder();
  // Takes the open descriptor that the entry `name` of that folder stands for.
  Error TakeDescriptor(const std::string& name);
  // Opens the character device or named pipe target_ (`pipe`: what it was when looked at) as a
  // stream, or finds it is no longer one.
  Error OpenStream(bool pipe, const Progress& progress);
  // The kind and the outcome for a target of type `type` (S_IFMT bits) that is neither
  // written nor replaced: a directory, a block device or a socket.
  Error Refuse(mode_t type);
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
  Kind kind_ = Kind::File;
  bool regular_ = true;  // fd_ is on a regular file
};

// The failure of `file`'s Create() as a writer tells it: kCancelled once `progress` is (ended
// while it waited, for a pipe's reader, say), kNotRegularFile for a block device (detail()
// "block device") or a socket ("socket"), kCannotCreate with the system's reason otherwise.
Error CreateFailure(const FileReplacement& file, const Error& error, const Progress& progress);

}  // namespace pointtool
