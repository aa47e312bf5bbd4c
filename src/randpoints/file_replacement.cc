#include "randpoints/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace pointtool {
namespace {

std::error_code LastError() { return {errno, std::system_category()}; }
std::error_code Error(std::errc error) { return std::make_error_code(error); }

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

// Opens the directory `dir`, relative to `at`, to name files in. Returns -1 with errno set.
int OpenDirectory(int at, const std::string& dir) {
  const int fd = openat(at, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written but not listed: enough to name files in, though a rename
  // there then cannot be flushed.
  if (fd < 0 && errno == EACCES) return openat(at, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// The text of the symbolic link `name` in `dir_fd`.
std::error_code ReadLink(int dir_fd, const std::string& name, std::string& text) {
  for (std::size_t size = 256;; size *= 2) {
    text.resize(size);
    const ssize_t n = readlinkat(dir_fd, name.c_str(), text.data(), size);
    if (n < 0) return LastError();
    if (static_cast<std::size_t>(n) < size) {
      text.resize(static_cast<std::size_t>(n));
      return {};
    }
  }
}

// The name under which the system lets a file without a name be linked into a directory:
// linkat with AT_SYMLINK_FOLLOW on it needs no privilege (AT_EMPTY_PATH would).
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Calls `make` with fresh names "`base`.XXXXXX" until one is not taken; returns the name made,
// or empty text with errno set.
template <typename Make>
std::string WithFreshName(const std::string& base, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base + "." + RandomSuffix();
    if (make(name.c_str())) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace

int OpenTmpFile(int dir_fd, int flags, mode_t mode) {
  return openat(dir_fd, ".", O_TMPFILE | flags, mode);
}

FileReplacement::~FileReplacement() {
  Abandon();
  if (dir_fd_ >= 0) close(dir_fd_);
}

std::error_code FileReplacement::Create(std::string target) {
  if (std::error_code error = FindFinalTarget(target)) return error;
  // 0666 lets the umask (and a default ACL) decide, as for any file the program creates.
  fd_ = open_unnamed_(dir_fd_, O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0 && access(ProcName(fd_).c_str(), F_OK) != 0) {
    // Without /proc the file could never be given its name.
    close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) return {};
  return CreateNamed();
}

// Every later step names its files relative to the directory found here, so that a directory
// moved or replaced meanwhile cannot leave a temporary file behind in it.
std::error_code FileReplacement::FindFinalTarget(const std::string& target) {
  auto [dir, name] = Split(target);
  dir_fd_ = OpenDirectory(AT_FDCWD, dir);
  if (dir_fd_ < 0) return LastError();
  target_ = std::move(name);
  for (int links = 0;; ++links) {
    if (target_.empty() || target_ == "." || target_ == "..") {
      return Error(std::errc::is_a_directory);  // a link that ends in "/", "." or ".."
    }
    struct stat st {};
    if (fstatat(dir_fd_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? std::error_code() : LastError();  // missing: to be created
    }
    if (!S_ISLNK(st.st_mode)) return {};
    if (links == kMaxLinks) return Error(std::errc::too_many_symbolic_link_levels);
    std::string text;
    if (std::error_code error = ReadLink(dir_fd_, target_, text)) return error;
    auto [link_dir, link_name] = Split(text);
    const int next = OpenDirectory(dir_fd_, link_dir);  // an absolute one ignores dir_fd_
    if (next < 0) return LastError();
    close(dir_fd_);
    dir_fd_ = next;
    target_ = std::move(link_name);
  }
}

std::error_code FileReplacement::CreateNamed() {
  // O_EXCL makes the name ours alone; unlike mkstemp's 0600, mode 0666 lets the umask decide.
  temp_ = WithFreshName(target_, [&](const char* name) {
    fd_ = openat(dir_fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ >= 0;
  });
  if (temp_.empty()) return LastError();
  return {};
}

std::error_code FileReplacement::FreeBytes(std::uint64_t& bytes) const {
  struct statvfs fs {};
  if (fstatvfs(fd_, &fs) != 0) return LastError();
  bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return {};
}

// Only the permission bits: set-user-ID and the like make no sense on a text file the program
// made. A link found in the target's place meanwhile is replaced by the rename; its own
// permissions mean nothing.
std::error_code FileReplacement::CopyMode() {
  struct stat st {};
  if (fstatat(dir_fd_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? std::error_code() : LastError();
  }
  if (S_ISLNK(st.st_mode)) return {};
  if (fchmod(fd_, st.st_mode & 0777) != 0) return LastError();
  return {};
}

// Gives the unnamed file the target's name when there is no such file yet; otherwise a fresh
// temporary name, which the rename then moves over the target.
std::error_code FileReplacement::LinkUnnamed() {
  const std::string proc = ProcName(fd_);
  if (linkat(AT_FDCWD, proc.c_str(), dir_fd_, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return {};
  }
  if (errno != EEXIST) return LastError();
  temp_ = WithFreshName(target_, [&](const char* name) {
    return linkat(AT_FDCWD, proc.c_str(), dir_fd_, name, AT_SYMLINK_FOLLOW) == 0;
  });
  if (temp_.empty()) return LastError();
  return {};
}

std::error_code FileReplacement::Commit() {
  const bool unnamed = temp_.empty();
  std::error_code error;
  if (fsync(fd_) != 0) error = LastError();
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
    close(fd);
  } else {
    if (close(fd) != 0) error = LastError();
    if (!error && renameat(dir_fd_, temp_.c_str(), dir_fd_, target_.c_str()) != 0) {
      error = LastError();
    }
    if (error) {
      unlinkat(dir_fd_, temp_.c_str(), 0);
      temp_.clear();
      return error;
    }
    temp_.clear();
  }
  // Makes the new name survive a crash. Nothing is reported: the file is already in place, and
  // telling the user otherwise would be wrong.
  fsync(dir_fd_);
  return {};
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    close(fd_);  // a file without a name goes with its last descriptor
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlinkat(dir_fd_, temp_.c_str(), 0);
    temp_.clear();
  }
}

}  // namespace pointtool
