/*
 * Settles which folder holds the program's data and gets that folder ready for use. The decision
 * is kept apart from its inputs: one step reads the environment, the account and the file system
 * into a plain struct, a second picks a folder from that struct alone, and a third checks the pick
 * or creates and seeds it. A --dir on the command line has to be taken out of argv first, since
 * its value is one of those inputs. Failures travel back as message strings, where an empty string
 * means success.
 */
#include "platform/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "messages/messages.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::generic_category().message(error); }

std::string NotAFolder(const std::string& path) {
  return Fill(Tr("无法使用文件夹“%1”：它不是文件夹。"), {path});
}

// Stops at one character, so the root "/" survives while "/data//" becomes "/data".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A variable that is unset and one set to nothing both come back empty, so callers treat them
// alike.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null `found` when the account has no entry, so both have to be
  // tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  // pw_dir points into `buffer`; the conversion to std::string copies it before the buffer goes
  // away.
  return found->pw_dir;
}

bool IsFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Makes `dir` and its missing parents, each new one 0700 as is usual for a user's data: only
// the user reads the places they keep. Empty on success, else the failure naming the folder.
std::string MakeFolders(const std::string& dir) {
  fs::path partial;
  // The path grows one component at a time: for /home/u/.local it tries /, /home, /home/u and then
  // /home/u/.local.
  for (const fs::path& part : fs::path(dir)) {
    partial /= part;
    struct stat info{};
    if (stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    // EEXIST covers a folder made by another process since the stat above. It also lets a
    // non-folder pass, which the next mkdir or the check after the loop then reports.
    if (mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return Fill(Tr("无法创建文件夹“%1”：%2"), {partial.string(), Reason(errno)});
  }
  struct stat info{};
  if (stat(dir.c_str(), &info) != 0) return Fill(Tr("无法使用文件夹“%1”：%2"), {dir, Reason(errno)});
  if (!S_ISDIR(info.st_mode)) return NotAFolder(dir);
  return {};
}

// Copies `sample` to `dir`/temp.txt unless a temp.txt is there. The copy is made under another
// name and linked into place, so that a program started at the same moment never sees half a
// file and a temp.txt that appears meanwhile is kept.
std::string Seed(const std::string& dir, const std::string& sample) {
  const std::string target = dir + "/temp.txt";
  struct stat info{};
  // lstat does not follow links, so a dangling temp.txt link counts as present and is left alone.
  if (lstat(target.c_str(), &info) == 0) return {};
  if (errno != ENOENT) return Fill(Tr("无法查看文件“%1”：%2"), {target, Reason(errno)});
  if (sample.empty()) return {};  // nothing to seed with; the query says temp.txt is missing

  const int in = open(sample.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fill(Tr("无法读取示例文件“%1”：%2"), {sample, Reason(errno)});
  // The scratch file lies in the same folder because a hard link cannot cross file systems.
  std::string scratch = dir + "/.temp.txt.XXXXXX";
  const int out = mkostemp(scratch.data(), O_CLOEXEC);
  if (out < 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(in);
    return Fill(Tr("无法在文件夹“%1”中创建文件：%2"), {dir, Reason(error)});
  }
  int error = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    // write may accept fewer bytes than asked: if 40000 of 65536 go out, the next round sends the
    // remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) error = errno;
      else done += put;
    }
    if (error != 0) break;
  }
  close(in);
  // mkostemp creates the file as 0600; the mode is widened before the link gives it its final
  // name.
  if (error == 0 && fchmod(out, 0644) != 0) error = errno;
  // close can report a write error that came late, so it runs before the link; an earlier error is
  // kept in preference.
  if (close(out) != 0 && error == 0) error = errno;
  // Unlike rename, link refuses to replace an existing target. EEXIST therefore means another
  // temp.txt got there first, and counts as success.
  if (error == 0 && link(scratch.c_str(), target.c_str()) != 0 && errno != EEXIST) error = errno;
  // Runs on success and failure alike; after a successful link the data stays reachable as
  // temp.txt.
  unlink(scratch.c_str());
  if (error != 0) {
    return Fill(Tr("无法把示例文件“%1”复制为“%2”：%3"), {sample, target, Reason(error)});
  }
  return {};
}

}  // namespace

DataDirChoice ChooseDataDir(const DataDirFacts& facts) {
  if (facts.dir_given) {
    fs::path dir(facts.dir_option);
    if (dir.is_relative()) dir = fs::path(facts.working_dir) / dir;
    // Normalising works on the text alone and resolves no symbolic links: with working folder
    // /home/u, "../data/" becomes /home/data.
    return {DataDirKind::Named, WithoutTrailingSeparators(dir.lexically_normal().string())};
  }
  if (facts.program_dir_writable && !facts.installed && !facts.program_dir.empty()) {
    return {DataDirKind::ProgramDir, WithoutTrailingSeparators(facts.program_dir)};
  }
  // A relative XDG_DATA_HOME is invalid and to be ignored, as the base directory rules say.
  if (!facts.xdg_data_home.empty() && facts.xdg_data_home.front() == '/') {
    return {DataDirKind::UserData,
            WithoutTrailingSeparators(facts.xdg_data_home) + "/pointtool"};
  }
  if (!facts.home.empty()) {
    // A home of "/" is replaced by nothing, giving /.local/share/pointtool rather than a path that
    // starts with two slashes.
    return {DataDirKind::UserData,
            (facts.home == "/" ? std::string() : WithoutTrailingSeparators(facts.home)) +
                "/.local/share/pointtool"};
  }
  return {DataDirKind::UserData, {}};
}

DataDirFacts ProcessDataDirFacts(bool dir_given, std::string_view dir_option,
                                 std::string_view program_dir) {
  DataDirFacts facts;
  facts.dir_given = dir_given;
  facts.dir_option = dir_option;
  std::error_code ignored;
  // On failure the working folder is left empty instead of throwing; it matters only for a
  // relative --dir.
  facts.working_dir = fs::current_path(ignored).string();
  facts.program_dir = WithoutTrailingSeparators(std::string(program_dir));
  if (!facts.program_dir.empty()) {
    facts.program_dir_writable = access(facts.program_dir.c_str(), W_OK | X_OK) == 0;
    const std::string installed_sample = facts.program_dir + "/" POINTTOOL_SAMPLE_FROM_PROGRAM_DIR;
    facts.installed = IsFile(installed_sample);
    if (facts.installed) {
      facts.sample = installed_sample;
    } else if (IsFile(facts.program_dir + "/temp.txt")) {
      facts.sample = facts.program_dir + "/temp.txt";
    }
  }
  facts.xdg_data_home = Env("XDG_DATA_HOME");
  facts.home = Env("HOME");
  if (facts.home.empty()) facts.home = AccountHome();
  return facts;
}

DataDir FindDataDir(const DataDirFacts& facts) {
  // Only the user data folder goes on past the switch; the other two kinds return inside it, and
  // nothing is created for them.
  const DataDirChoice choice = ChooseDataDir(facts);
  switch (choice.kind) {
    case DataDirKind::Named: {
      struct stat info{};
      if (stat(choice.dir.c_str(), &info) != 0) {
        return {{}, Fill(Tr("无法使用文件夹“%1”：%2"), {choice.dir, Reason(errno)})};
      }
      if (!S_ISDIR(info.st_mode)) {
        return {{}, NotAFolder(choice.dir)};
      }
      return {choice.dir, {}};
    }
    case DataDirKind::ProgramDir:
      return {choice.dir, {}};
    case DataDirKind::UserData:
      break;
  }
  if (choice.dir.empty()) {
    return {{}, std::string(Tr("找不到存放数据的文件夹：XDG_DATA_HOME和HOME都没有设置，"
                               "账户也没有主文件夹。请用--dir DIR指定一个文件夹。"))};
  }
  std::string problem = MakeFolders(choice.dir);
  // Seeding needs the folder to exist, so it is skipped when creation failed and the first problem
  // is the one reported.
  if (problem.empty()) problem = Seed(choice.dir, facts.sample);
  return {choice.dir, problem};
}

std::string ExecutableDir() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return WithoutTrailingSeparators(exe.parent_path().string());
}

// Compacts argv in place: `i` reads, `kept` writes and never overtakes it. For "prog --dir /d a",
// `option.dir` becomes /d, "a" moves to slot 1 and argc drops from 4 to 2.
DirOption TakeDirOption(int& argc, char** argv) {
  DirOption option;
  int kept = 1;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--dir") {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        option.error = Tr("--dir needs a folder: --dir DIR");
        // Steps over the empty argument too, so that it is not left behind as an ordinary one.
        ++i;
        continue;
      }
      option.given = true;
      option.dir = argv[++i];
      continue;
    }
    if (arg.substr(0, 6) == "--dir=") {
      if (arg.size() == 6) {
        option.error = Tr("--dir needs a folder: --dir DIR");
        continue;
      }
      option.given = true;
      option.dir = std::string(arg.substr(6));
      continue;
    }
    argv[kept++] = argv[i];
  }
  // Copies the "--" itself and everything after it, unexamined.
  for (; i < argc; ++i) argv[kept++] = argv[i];
  argc = kept;
  // Restores the null pointer that ends argv, now at the lowered count.
  argv[argc] = nullptr;
  return option;
}

}  // namespace pointtool
