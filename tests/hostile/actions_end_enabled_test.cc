// Command2 and Command4 are usable again however their click ends: also when memory runs out
// inside the system calls, and when the window's own operations throw, which then pass the
// exception on. The window relies on this and enables neither button itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "clicks/gen_random_points.h"
#include "clicks/query_nearest.h"
#include "random/rand01.h"
#include "support/query_outcome.h"
#include "support/fault_env.h"
#include "support/memory_form.h"
#include "support/program_files.h"
#include "support/temp_dir.h"

namespace pointtool {
namespace {

using testing::FilesIn;
using testing::MemoryForm;
using testing::TempDir;

// What the window throws; no action knows it, so none can take it for a failure of its own.
struct WindowFault {};

// A window whose operations fail: reading a box or showing a message throws.
class ThrowingForm : public MemoryForm {
 public:
  using MemoryForm::MemoryForm;
  std::string Text(TextBox box) const override {
    if (throw_on_read == box) throw WindowFault();
    return MemoryForm::Text(box);
  }
  void ShowMessage(std::string_view text, MessageIcon icon) override {
    if (throw_on_message) throw WindowFault();
    MemoryForm::ShowMessage(text, icon);
  }
  std::optional<TextBox> throw_on_read;
  bool throw_on_message = false;
};

// The system as a process out of memory sees it: reads and writes throw.
class NoMemoryEnv : public testing::FaultEnv {
 public:
  Error Read(int, char*, std::size_t, std::uint64_t, std::size_t&) override {
    throw std::bad_alloc();
  }
  Error Write(int, const iovec*, int, std::size_t&) override { throw std::bad_alloc(); }
};

enum class Action { Query, Write };

struct EndCase {
  const char* what;
  Action action;
  std::optional<TextBox> throw_on_read;
  bool throw_on_message;
  bool no_memory;
  bool passes_exception;  // the window's exception comes out of the action
  std::string box;        // the one box shown, "{}" for the file's path; empty for none
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class ActionEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ActionEndTest, LeavesItsButtonEnabled) {
  const EndCase& c = GetParam();
  TempDir dir;
  dir.Write("temp.txt", "122,31,near\r\n");
  dir.Write("latlon.txt", "1,2,the old file\r\n");
  ThrowingForm form(dir.str());
  form.throw_on_read = c.throw_on_read;
  form.throw_on_message = c.throw_on_message;
  NoMemoryEnv no_memory;
  testing::FaultEnv plain;
  Env& env = c.no_memory ? static_cast<Env&>(no_memory) : plain;
  RandState rand;
  const Button button = c.action == Action::Query ? Button::Command2 : Button::Command4;
  const std::string file = dir.str() + (c.action == Action::Query ? "/temp.txt" : "/latlon.txt");

  bool thrown = false;
  try {
    if (c.action == Action::Query) {
      QueryNearest(form, ScanOptions{}, NoProgress(), env);
    } else {
      GenRandomPoints(form, rand, NoProgress(), env);
    }
  } catch (const WindowFault&) {
    thrown = true;
  }

  EXPECT_EQ(thrown, c.passes_exception);
  EXPECT_TRUE(form.IsEnabled(button));
  // The button is enabled last, but for the box of Command4, which follows it.
  const auto& events = form.Events();
  const std::size_t after = c.action == Action::Write && !form.Messages().empty() ? 2 : 1;
  ASSERT_GE(events.size(), after + 1);
  const MemoryForm::Event& enabled = events[events.size() - after];
  EXPECT_EQ(enabled.kind, MemoryForm::Event::Kind::SetEnabled);
  EXPECT_EQ(enabled.button, button);
  EXPECT_TRUE(enabled.enabled);
  std::vector<std::string> expected_boxes;
  if (!c.box.empty()) expected_boxes.push_back(testing::WithPath(c.box, file));
  EXPECT_EQ(form.Messages(), expected_boxes);
  if (c.action == Action::Write) {
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"latlon.txt", "temp.txt"}));
    if (c.throw_on_message) return;  // the file was written before the box
    EXPECT_EQ(dir.Read("latlon.txt"), "1,2,the old file\r\n");
    RandState fresh;
    EXPECT_EQ(Rand01(rand), Rand01(fresh)) << "the sequence moved";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ActionEndTest,
    ::testing::Values(
        EndCase{"QueryWhenPCannotBeRead", Action::Query, TextBox::Text1, false, false, true, ""},
        EndCase{"QueryWhenItsBoxCannotBeShown", Action::Query, std::nullopt, true, true, true,
                ""},
        EndCase{"QueryWhenItsResultCannotBeShown", Action::Query, std::nullopt, true, false,
                false, ""},
        EndCase{"QueryOutOfMemory", Action::Query, std::nullopt, false, true, false,
                "查询最近点失败：std::bad_alloc"},
        EndCase{"WriteWhenNCannotBeRead", Action::Write, TextBox::Text7, false, false, true, ""},
        EndCase{"WriteWhenABoundCannotBeRead", Action::Write, TextBox::Text3, false, false, true,
                ""},
        EndCase{"WriteWhenOkCannotBeShown", Action::Write, std::nullopt, true, false, true, ""},
        EndCase{"WriteOutOfMemory", Action::Write, std::nullopt, false, true, false,
                "无法生成文件“{}”：std::bad_alloc"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace pointtool
