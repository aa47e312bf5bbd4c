// The random point file where "latlon.txt" is more than a plain new file: an old file whose
// permission bits must survive, and symbolic links that must stay links while their final
// target is replaced, in its own directory, whatever the way the temporary file is made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "clicks/gen_random_points.h"
#include "plain_points.h"
#include "support/case_name.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::kOldFile;
using testing::MemoryForm;
using testing::TempDir;

// One entry of a directory tree: its kind, permission bits, and contents or link text.
struct Entry {
  char kind;  // 'f' file, 'l' symbolic link, 'd' directory
  unsigned mode;
  std::string data;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.kind << " " << std::oct << e.mode << std::dec << " " << e.data.substr(0, 40);
}
using Tree = std::map<std::string, Entry>;  // by path below the root

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    Entry e{'f', static_cast<unsigned>(st.st_mode & 07777), {}};
    if (S_ISLNK(st.st_mode)) {
      e = {'l', 0, fs::read_symlink(entry.path()).string()};
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      e.data.assign(std::istreambuf_iterator<char>(in), {});
    }
    tree[entry.path().lexically_relative(root).string()] = e;
  }
  return tree;
}

// Makes the file `name` below `root`, an old point file, with permission bits `mode`.
void MakeFile(const fs::path& root, const std::string& name, mode_t mode) {
  const fs::path path = root / name;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << kOldFile;
  chmod(path.c_str(), mode);
}
// Makes the symbolic link `name` below `root` that reads `text`.
void MakeLink(const fs::path& root, const std::string& name, const std::string& text) {
  fs::create_directories((root / name).parent_path());
  fs::create_symlink(text, root / name);
}

// A chain program/latlon.txt -> l1 -> ... of `links` links in all, ending in data.txt.
void MakeChain(const fs::path& root, int links) {
  for (int i = 0; i < links; ++i) {
    const std::string name = i == 0 ? "program/latlon.txt" : "program/l" + std::to_string(i);
    MakeLink(root, name, i + 1 == links ? "data.txt" : "l" + std::to_string(i + 1));
  }
  MakeFile(root, "program/data.txt", 0640);
}

struct LinkCase {
  const char* what;
  std::function<void(const fs::path& root)> setup;  // the program directory is root/program
  const char* written;  // below the root: the file that gets the points; null for a failure
  unsigned mode;        // its permission bits afterwards
  std::string reason;   // for a failure: part of the warning
};

struct Way {
  const char* what;
  bool named;  // the system refuses O_TMPFILE, so the named temporary file is taken
};

class LinksAndModesTest : public ::testing::TestWithParam<std::tuple<LinkCase, Way>> {
 protected:
  LinksAndModesTest() : old_mask_(umask(022)) {}
  ~LinksAndModesTest() override { umask(old_mask_); }
  const mode_t old_mask_;
};

// On success the tree is as it was but for the file written, which holds the points and the
// permission bits expected; while it is written, only the named way shows one more file, beside
// that file. On failure the tree is as it was and the warning says why.
TEST_P(LinksAndModesTest, ReplacesTheFinalTargetAndKeepsTheRest) {
  const auto& [c, way] = GetParam();
  TempDir root;
  fs::create_directory(root.path() / "program");
  c.setup(root.path());
  const Tree before = Snapshot(root.path());

  MemoryForm form((root.path() / "program").string());
  form.Type(TextBox::Text7, "100");
  // The first read of Text3 comes once the temporary file exists and before any line is written.
  Tree during;
  bool looked = false;
  form.while_reading = [&](TextBox box) {
    if (box != TextBox::Text3 || looked) return;
    looked = true;
    during = Snapshot(root.path());
  };
  RandState rand;
  testing::FaultEnv env;
  if (way.named) env.RefuseUnnamedFiles();
  GenRandomPoints(form, rand, NoProgress(), env);
  const Tree after = Snapshot(root.path());

  if (c.written == nullptr) {
    ASSERT_EQ(form.Messages().size(), 1u);
    EXPECT_NE(form.Messages()[0].find(c.reason), std::string::npos) << form.Messages()[0];
    EXPECT_EQ(after, before);
    return;
  }
  EXPECT_EQ(form.Messages(), std::vector<std::string>{"OK"});
  RandState plain_rand;
  Tree expected = before;
  expected[c.written] = {'f', c.mode,
                         testing::MakePointsPlainly(plain_rand, {100, 130, 20, 50}, 100,
                                                    "自定义名称")
                             .bytes};
  EXPECT_EQ(after, expected);

  ASSERT_TRUE(looked) << "Text3 was never read";
  for (const auto& [name, entry] : before) during.erase(name);
  if (way.named) {
    ASSERT_EQ(during.size(), 1u);
    const std::string temp = during.begin()->first;
    EXPECT_EQ(temp.substr(0, temp.size() - 7), c.written) << temp;
  } else {
    EXPECT_EQ(during.size(), 0u) << during.begin()->first;
  }
}

const std::string kLoop = "符号链接绕成了环";

const LinkCase kCases[] = {
    {"ReadOnlyFileStaysReadOnly",
     [](const fs::path& r) { MakeFile(r, "program/latlon.txt", 0444); }, "program/latlon.txt",
     0444, ""},
    {"PrivateFileStaysPrivate",
     [](const fs::path& r) { MakeFile(r, "program/latlon.txt", 0600); }, "program/latlon.txt",
     0600, ""},
    {"ExecuteBitsAreKept",
     [](const fs::path& r) { MakeFile(r, "program/latlon.txt", 0751); }, "program/latlon.txt",
     0751, ""},
    {"SetUserIdIsNotCarriedOver",
     [](const fs::path& r) { MakeFile(r, "program/latlon.txt", 04755); }, "program/latlon.txt",
     0755, ""},
    {"NewFileTakesTheUmask", [](const fs::path&) {}, "program/latlon.txt", 0644, ""},
    {"LinkToAFileBesideIt",
     [](const fs::path& r) {
       MakeFile(r, "program/data.txt", 0640);
       MakeLink(r, "program/latlon.txt", "data.txt");
     },
     "program/data.txt", 0640, ""},
    {"LinkIntoASubdirectory",
     [](const fs::path& r) {
       MakeFile(r, "program/sub/data.txt", 0600);
       MakeLink(r, "program/latlon.txt", "sub/data.txt");
     },
     "program/sub/data.txt", 0600, ""},
    {"ChainReadFromEachLinksOwnDirectory",
     [](const fs::path& r) {
       MakeLink(r, "program/latlon.txt", "../links/first");
       MakeLink(r, "links/first", "second");  // links/second, not program/second
       MakeLink(r, "links/second", "../data/final.txt");
       MakeFile(r, "data/final.txt", 0604);
     },
     "data/final.txt", 0604, ""},
    {"AbsoluteLink",
     [](const fs::path& r) {
       MakeFile(r, "elsewhere/data.txt", 0640);
       MakeLink(r, "program/latlon.txt", (r / "elsewhere/data.txt").string());
     },
     "elsewhere/data.txt", 0640, ""},
    {"DanglingLinkCreatesItsTarget",
     [](const fs::path& r) {
       fs::create_directory(r / "new");
       MakeLink(r, "program/latlon.txt", "../new/made.txt");
     },
     "new/made.txt", 0644, ""},
    {"FortyLinksAreFollowed", [](const fs::path& r) { MakeChain(r, 40); }, "program/data.txt",
     0640, ""},
    {"FortyOneLinksAreALoop", [](const fs::path& r) { MakeChain(r, 41); }, nullptr, 0, kLoop},
    {"LoopOfTwoLinks",
     [](const fs::path& r) {
       MakeLink(r, "program/latlon.txt", "other");
       MakeLink(r, "program/other", "latlon.txt");
     },
     nullptr, 0, kLoop},
    {"LinkToItself", [](const fs::path& r) { MakeLink(r, "program/latlon.txt", "latlon.txt"); },
     nullptr, 0, kLoop},
    {"DanglingIntoAMissingDirectory",
     [](const fs::path& r) { MakeLink(r, "program/latlon.txt", "nowhere/made.txt"); }, nullptr,
     0, std::strerror(ENOENT)},
    {"LinkToADirectory",
     [](const fs::path& r) {
       fs::create_directory(r / "program/sub");
       MakeLink(r, "program/latlon.txt", "sub/");
     },
     nullptr, 0, std::strerror(EISDIR)},
};

INSTANTIATE_TEST_SUITE_P(
    Files, LinksAndModesTest,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(Way{"Unnamed", false}, Way{"Named", true})),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
