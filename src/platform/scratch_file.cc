#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace pointtool {
namespace {

constexpr mode_t kOwnerOnly = 0600;

// Six letters or digits, different at every call in the process and likely different from
// another process's: as mkostemp picks them, from the time, the process and a count.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t bits = static_cast<std::uint64_t>(
                           std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<std::uint64_t>(::getpid()) << 40) ^ calls.fetch_add(1);
  // splitmix64's mixing, so that neighbouring seeds give unrelated names.
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= 62) suffix += kLetters[bits % 62];
  return suffix;
}

// A file of a new name in `dir`, unlinked as soon as it is made.
Result<UniqueFd> OpenUnlinkedFile(Env& env, const std::string& dir) {
  constexpr int kTries = 100;  // names taken already, by chance or by another process
  Error error;
  for (int i = 0; i < kTries; ++i) {
    const std::string name = dir + "/pointtool-" + UniqueSuffix();
    int fd = -1;
    error = env.Open(AT_FDCWD, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly, fd);
    if (!error) {
      (void)env.Unlink(AT_FDCWD, name);  // should it fail, a stray empty file is all that is left
      return UniqueFd(env, fd);
    }
    if (error.system() != std::errc::file_exists) break;
  }
  return error.As(ErrorCode::kCannotCreate).WithPath(dir);
}

}  // namespace

std::string ScratchDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir == nullptr || *dir == '\0' ? "/tmp" : dir;
}

Result<UniqueFd> OpenScratchFile(Env& env) {
  const std::string dir = ScratchDir();
  int fd = -1;
  if (!env.Open(AT_FDCWD, dir, O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly, fd)) {
    return UniqueFd(env, fd);
  }
  return OpenUnlinkedFile(env, dir);
}

}  // namespace pointtool
