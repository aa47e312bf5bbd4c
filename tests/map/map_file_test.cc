#include "map/map_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::FaultEnv;
using testing::TempDir;

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A signal or a short write changes nothing; a failing write or flush leaves the old picture
// whole, no other file, and the system's reason; each with a temporary file with and without
// a name.
TEST(MapFileTest, APictureIsWrittenWholeOrNotAtAll) {
  const std::string picture(200000, 'p');
  struct Case {
    const char* what;
    FaultEnv::Rule rule;
    ErrorCode code;  // kNone: written
    int error;
  };
  using Call = FaultEnv::Call;
  using Fault = FaultEnv::Fault;
  const Case cases[] = {
      {"signal", {Call::Write, Fault::Interrupt, 70000, 0}, ErrorCode::kNone, 0},
      {"short write", {Call::Write, Fault::Short, 70000, 0}, ErrorCode::kNone, 0},
      {"full disk", {Call::Write, Fault::Fail, 70000, ENOSPC}, ErrorCode::kCannotWrite, ENOSPC},
      {"size limit", {Call::Write, Fault::Fail, 0, EFBIG}, ErrorCode::kCannotWrite, EFBIG},
      {"failing flush", {Call::Sync, Fault::Fail, 0, EIO}, ErrorCode::kCannotReplace, EIO},
  };
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", named temporary file"));
      TempDir dir;
      dir.Write("map.png", "the old picture");
      FaultEnv env;
      if (!unnamed) env.RefuseUnnamedFiles();
      env.Add(c.rule);
      const Error error =
          WriteMapBytes((dir.path() / "map.png").string(), picture, NoProgress(), env);
      EXPECT_GT(env.hits(), 0);
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.system().value(), c.error);
      EXPECT_EQ(dir.Read("map.png"), c.code == ErrorCode::kNone ? picture : "the old picture");
      EXPECT_EQ(Names(dir), std::vector<std::string>{"map.png"});
    }
  }
}

}  // namespace
}  // namespace pointtool
