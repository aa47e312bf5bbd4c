#include "randpoints/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace pointtool {
namespace {

// Six letters or digits that differ from call to call and process to process. Not the program's
// Rand01 sequence: drawing from it here would change the points written.
std::string RandomSuffix() {
  static std::atomic<std::uint64_t> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t z = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(getpid()) << 20) ^
                    (calls.fetch_add(1) * 0x9E3779B97F4A7C15u);
  // splitmix64's finaliser spreads the bits over the whole word.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = kAlphabet[z % 62];
    z /= 62;
  }
  return suffix;
}

// The directory part and the last name of `path`: "a/b" gives "a" and "b", "b" gives "." and
// "b", "/b" gives "/" and "b", "a/" gives "a" and "".
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The name under which the system lets a file without a name be linked into a directory:
// linkat with AT_SYMLINK_FOLLOW on it needs no privilege (AT_EMPTY_PATH would).
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool Is(const Error& error, std::errc code) { return error.system() == code; }

}  // namespace

Error FileReplacement::OpenDirectory(int at, const std::string& dir, int& fd) {
  Error error = env_.Open(at, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  // A directory that may be written but not listed: enough to name files in, though a rename
  // there then cannot be flushed.
  if (Is(error, std::errc::permission_denied)) {
    return env_.Open(at, dir, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, fd);
  }
  return error;
}

template <typename Make>
Error FileReplacement::TakeFreshName(const std::string& base, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base + "." + RandomSuffix();
    Error error = make(name);
    if (!error) {
      temp_ = std::move(name);
      return {};
    }
    if (!Is(error, std::errc::file_exists)) return error;
  }
  return ErrorFromErrno(EEXIST);
}

FileReplacement::~FileReplacement() {
  Abandon();
  if (dir_fd_ >= 0) (void)env_.Close(dir_fd_);
}

Error FileReplacement::Create(std::string target, const Progress& progress) {
  if (Error error = FindFinalTarget(target, progress)) return error;
  if (kind_ != Kind::File) return {};  // a stream, open already
  // 0666 lets the umask (and a default ACL) decide, as for any file the program creates.
  if (!env_.Open(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666, fd_)) {
    // Without /proc the file could never be given its name.
    if (!env_.Exists(ProcName(fd_))) return {};
    (void)env_.Close(fd_);
  }
  fd_ = -1;
  return CreateNamed();
}

// Every later step names its files relative to the directory found here, so that a directory
// moved or replaced meanwhile cannot leave a temporary file behind in it.
Error FileReplacement::FindFinalTarget(const std::string& target, const Progress& progress) {
  auto [dir, name] = Split(target);
  if (Error error = OpenDirectory(AT_FDCWD, dir, dir_fd_)) {
    dir_fd_ = -1;
    return error;
  }
  target_ = std::move(name);
  for (int links = 0;; ++links) {
    if (target_.empty() || target_ == "." || target_ == "..") {
      return ErrorFromErrno(EISDIR);  // a link that ends in "/", "." or ".."
    }
    struct stat st {};
    const Error error = env_.StatAt(dir_fd_, target_, st);
    const bool missing = Is(error, std::errc::no_such_file_or_directory);
    if (error && !missing) return error;
    // Such an entry is a link whose text ("pipe:[…]", or the path of a file that its descriptor
    // may append to) is no path to follow.
    if ((missing || S_ISLNK(st.st_mode)) && InDescriptorFolder()) return TakeDescriptor(target_);
    if (missing) return {};  // to be created
    if (S_ISREG(st.st_mode)) return CheckWritable();  // to be replaced
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        return OpenStream(S_ISFIFO(st.st_mode), progress);
      }
      return Refuse(st.st_mode & S_IFMT);
    }
    if (links == kMaxLinks) return ErrorFromErrno(ELOOP);
    std::string text;
    if (Error unread = env_.ReadLink(dir_fd_, target_, text)) return unread;
    auto [link_dir, link_name] = Split(text);
    int next = -1;
    // An absolute link directory ignores dir_fd_.
    if (Error unopened = OpenDirectory(dir_fd_, link_dir, next)) return unopened;
    (void)env_.Close(dir_fd_);
    dir_fd_ = next;
    target_ = std::move(link_name);
  }
}

bool FileReplacement::InDescriptorFolder() {
  struct stat dir {}, own {};
  if (env_.Stat(dir_fd_, dir)) return false;
  for (const char* folder : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    if (!env_.StatAt(AT_FDCWD, folder, own) && own.st_dev == dir.st_dev &&
        own.st_ino == dir.st_ino) {
      return true;
    }
  }
  return false;
}

// The folder alone would let a new file take the name of one that the user may not write: such
// a file is refused as cp refuses it, by opening it for writing (as the system decides, root
// may), which changes nothing in it. A FIFO put in its place meanwhile is not waited for.
Error FileReplacement::CheckWritable() {
  int fd = -1;
  if (Error error = env_.Open(dir_fd_, target_,
                              O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0, fd)) {
    return error;
  }
  (void)env_.Close(fd);
  return {};
}

Error FileReplacement::TakeDescriptor(const std::string& name) {
  int number = -1;
  const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (parsed != std::errc() || end != name.data() + name.size() || number < 0) {
    return ErrorFromErrno(ENOENT);  // nothing else lives in the folder
  }
  int copy = -1;
  if (Error error = env_.Duplicate(number, copy)) return error;
  struct stat st {};
  Error error = env_.Stat(copy, st);
  if (!error && (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))) error = Refuse(st.st_mode & S_IFMT);
  if (error) {
    (void)env_.Close(copy);
    return error;
  }
  fd_ = copy;
  kind_ = Kind::Stream;
  regular_ = S_ISREG(st.st_mode);
  return {};
}

// Streams only what cannot be replaced and is made to be written into. No O_TRUNC: it means
// nothing to a device or a pipe, and would empty a regular file that took the name meanwhile.
// A pipe's open would block until a reader comes, where neither Cancel nor a signal that came
// just before it could end it: without waiting (O_NONBLOCK) it fails with ENXIO until then.
// Only a pipe: to a device O_NONBLOCK can mean more (a serial line's open that skips waiting
// for its carrier).
Error FileReplacement::OpenStream(bool pipe, const Progress& progress) {
  const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (pipe ? O_NONBLOCK : 0);
  int fd = -1;
  while (Error error = env_.Open(dir_fd_, target_, flags, 0, fd)) {
    const bool no_reader = pipe && Is(error, std::errc::no_such_device_or_address);
    if (!no_reader && !Is(error, std::errc::interrupted)) return error;
    if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
    if (no_reader) std::this_thread::sleep_for(std::chrono::milliseconds(kReaderRetryMs));
  }
  // What was opened decides: the name may have changed hands since it was looked at.
  struct stat st {};
  Error error = env_.Stat(fd, st);
  if (!error && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    if (S_ISREG(st.st_mode)) {
      (void)env_.Close(fd);
      return {};  // replaced after all
    }
    error = Refuse(st.st_mode & S_IFMT);
  }
  if (error) {
    (void)env_.Close(fd);
    return error;
  }
  fd_ = fd;
  kind_ = Kind::Stream;
  regular_ = false;
  return {};
}

// A directory cannot be written at all. A block device could, but it holds a disk's data or a
// file system, never a text of points: no one means to write them over it. A socket is not
// opened but connected to, which no other writer of files does either.
Error FileReplacement::Refuse(mode_t type) {
  if (type == S_IFDIR) return ErrorFromErrno(EISDIR);
  kind_ = type == S_IFBLK ? Kind::BlockDevice : Kind::Socket;
  return ErrorFromErrno(ENOTSUP);
}

Error FileReplacement::CreateNamed() {
  // O_EXCL makes the name ours alone; unlike mkstemp's 0600, mode 0666 lets the umask decide.
  return TakeFreshName(target_, [&](const std::string& name) {
    Error error = env_.Open(dir_fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666, fd_);
    if (error) fd_ = -1;
    return error;
  });
}

Error FileReplacement::FreeBytes(std::uint64_t& bytes) const {
  if (!regular_) return ErrorFromErrno(ESPIPE);
  struct statvfs fs {};
  if (Error error = env_.FileSystem(fd_, fs)) return error;
  bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return {};
}

// Only the permission bits: set-user-ID and the like make no sense on a text file the program
// made. A link found in the target's place meanwhile is replaced by the rename; its own
// permissions mean nothing.
Error FileReplacement::CopyMode() {
  struct stat st {};
  if (Error error = env_.StatAt(dir_fd_, target_, st)) {
    return Is(error, std::errc::no_such_file_or_directory) ? Error{} : error;
  }
  if (S_ISLNK(st.st_mode)) return {};
  return env_.ChangeMode(fd_, st.st_mode & 0777);
}

// Gives the unnamed file the target's name when there is no such file yet; otherwise a fresh
// temporary name, which the rename then moves over the target.
Error FileReplacement::LinkUnnamed() {
  const std::string proc = ProcName(fd_);
  Error error = env_.Link(AT_FDCWD, proc, dir_fd_, target_, AT_SYMLINK_FOLLOW);
  if (!error) return {};
  if (!Is(error, std::errc::file_exists)) return error;
  return TakeFreshName(target_, [&](const std::string& name) {
    return env_.Link(AT_FDCWD, proc, dir_fd_, name, AT_SYMLINK_FOLLOW);
  });
}

Error FileReplacement::Commit() {
  if (kind_ == Kind::Stream) {
    Error error = regular_ ? env_.Sync(fd_) : Error{};
    Error closed = env_.Close(fd_);
    fd_ = -1;
    return error ? error : closed;
  }
  const bool unnamed = temp_.empty();
  Error error = env_.Sync(fd_);
  if (!error) error = CopyMode();
  if (!error && unnamed) error = LinkUnnamed();
  if (error) {
    Abandon();
    return error;
  }
  const int fd = fd_;
  fd_ = -1;
  if (unnamed && temp_.empty()) {
    // Linked straight to the target: the file is in place and its data on the disk, so what
    // close() might still say changes nothing.
    (void)env_.Close(fd);
  } else {
    error = env_.Close(fd);
    if (!error) error = env_.Rename(dir_fd_, temp_, target_);
    if (error) {
      (void)env_.Unlink(dir_fd_, temp_);
      temp_.clear();
      return error;
    }
    temp_.clear();
  }
  // Makes the new name survive a crash. Nothing is reported: the file is already in place, and
  // telling the user otherwise would be wrong.
  (void)env_.Sync(dir_fd_);
  return {};
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    (void)env_.Close(fd_);  // a file without a name goes with its last descriptor
    fd_ = -1;
  }
  if (!temp_.empty()) {
    (void)env_.Unlink(dir_fd_, temp_);
    temp_.clear();
  }
}

Error CreateFailure(const FileReplacement& file, const Error& error, const Progress& progress) {
  // Ended while it waited, for a pipe's reader, say.
  if (progress.Cancelled()) return Error(ErrorCode::kCancelled);
  switch (file.kind()) {
    case FileReplacement::Kind::BlockDevice:
      return Error(ErrorCode::kNotRegularFile).WithDetail("block device");
    case FileReplacement::Kind::Socket:
      return Error(ErrorCode::kNotRegularFile).WithDetail("socket");
    case FileReplacement::Kind::File:
    case FileReplacement::Kind::Stream:
      break;
  }
  return error.As(ErrorCode::kCannotCreate);
}

}  // namespace pointtool
