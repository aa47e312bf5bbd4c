// temp.txt that is not a plain file: a symbolic link to nothing or to a device, a named pipe
// that a writer holds open, a socket. Each click runs in a child process with a deadline, so
// that one that blocks fails here instead of hanging the suite.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "clicks/query_nearest.h"
#include "support/case_name.h"
#include "support/child_click.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

namespace fs = std::filesystem;
using testing::ExpectQueryMessage;
using testing::TempDir;

// Something that must stay open while the click runs: a pipe's writer, a listening socket.
struct Held {
  int fd = -1;
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

struct SpecialCase {
  const char* what;
  // Makes `temp` (the full path of temp.txt) what the case needs, in the directory `dir`.
  std::function<void(const fs::path& dir, const fs::path& temp, Held& held)> make;
  std::string message;  // "{}" for the path of temp.txt
};

class QuerySpecialFileTest : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(QuerySpecialFileTest, ShowsOneBoxWithoutBlocking) {
  const SpecialCase& c = GetParam();
  TempDir dir;
  const fs::path temp = dir.path() / "temp.txt";
  Held held;
  c.make(dir.path(), temp, held);

  const testing::ChildOutcome outcome = testing::RunInChild(
      dir.str(),
      [](testing::MemoryForm& form) {
        form.Type(TextBox::Text1, "0,0");
        QueryNearest(form);
        return std::string();
      },
      std::chrono::seconds(30));
  ASSERT_EQ(outcome.trouble, "");
  ExpectQueryMessage(outcome.events, testing::WithPath(c.message, temp.string()));
  EXPECT_TRUE(outcome.IsEnabled(Button::Command2));
  EXPECT_EQ(outcome.Text(TextBox::Text2), "返回最近点的名称和坐标");
}

const char* const kNotAFile = "无法读取文件“{}”：它不是普通文件。";

INSTANTIATE_TEST_SUITE_P(
    Kinds, QuerySpecialFileTest,
    ::testing::Values(
        SpecialCase{"link to a missing file",
                    [](const fs::path& dir, const fs::path& temp, Held&) {
                      fs::create_symlink(dir / "gone.txt", temp);
                    },
                    std::string("无法打开文件“{}”：") + std::strerror(ENOENT)},
        SpecialCase{"link to a directory",
                    [](const fs::path& dir, const fs::path& temp, Held&) {
                      fs::create_directory(dir / "sub");
                      fs::create_symlink(dir / "sub", temp);
                    },
                    std::string("无法打开文件“{}”：") + std::strerror(EISDIR)},
        // A named pipe whose writer has written a record and keeps it open: a reader would
        // get that line, then wait for more for ever.
        SpecialCase{"pipe held open by a writer",
                    [](const fs::path&, const fs::path& temp, Held& held) {
                      ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
                      held.fd = open(temp.c_str(), O_RDWR | O_NONBLOCK);  // never blocks
                      ASSERT_GE(held.fd, 0);
                      ASSERT_EQ(write(held.fd, "1,1,a\r\n", 7), 7);
                    },
                    kNotAFile},
        SpecialCase{"link to a pipe",
                    [](const fs::path& dir, const fs::path& temp, Held&) {
                      ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
                      fs::create_symlink(dir / "pipe", temp);
                    },
                    kNotAFile},
        // Endless: a reader that took it for a file would never reach its end.
        SpecialCase{"link to /dev/zero",
                    [](const fs::path&, const fs::path& temp, Held&) {
                      fs::create_symlink("/dev/zero", temp);
                    },
                    kNotAFile},
        SpecialCase{"link to /dev/null",
                    [](const fs::path&, const fs::path& temp, Held&) {
                      fs::create_symlink("/dev/null", temp);
                    },
                    kNotAFile},
        SpecialCase{"listening socket",
                    [](const fs::path&, const fs::path& temp, Held& held) {
                      held.fd = socket(AF_UNIX, SOCK_STREAM, 0);
                      ASSERT_GE(held.fd, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      ASSERT_LT(temp.string().size(), sizeof address.sun_path);
                      std::strcpy(address.sun_path, temp.c_str());
                      ASSERT_EQ(bind(held.fd, reinterpret_cast<sockaddr*>(&address),
                                     sizeof address), 0);
                      ASSERT_EQ(listen(held.fd, 1), 0);
                    },
                    std::string("无法打开文件“{}”：") + std::strerror(ENXIO)}),
    testing::NameByWhat());

}  // namespace
}  // namespace pointtool
