// A fresh program directory and clicks of Command2 on the in-memory window, for the query's
// test suites.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "nearest/query.h"
#include "support/memory_form.h"
#include "support/temp_dir.h"

namespace pointtool::testing {

inline constexpr std::string_view kText2Before = "返回最近点的名称和坐标";

class QueryNearestTest : public ::testing::Test {
 protected:
  using Kind = MemoryForm::Event::Kind;

  std::string Path() const { return dir_.str() + "/temp.txt"; }

  // Clicks Command2 once with `p` in Text1 and the events of that click alone left in the form.
  void Click(const std::string& p, const ScanOptions& options = {},
             const Progress& progress = NoProgress()) {
    form_.Type(TextBox::Text1, p);
    form_.ClearEvents();
    text2_before_ = form_.Text(TextBox::Text2);
    QueryNearest(form_, options, progress);
  }

  // The button is disabled first and enabled last; in between only Text2 is set, once.
  void ExpectResult(const std::string& text) {
    const auto& events = form_.Events();
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(form_.Messages());
    ExpectButton(events[0], false);
    EXPECT_EQ(events[1].kind, Kind::SetText);
    EXPECT_EQ(events[1].box, TextBox::Text2);
    EXPECT_EQ(events[1].text, text);
    ExpectButton(events[2], true);
  }

  // The button is disabled first and enabled last; in between one warning box shows `message`,
  // in which "{}" stands for the full path of temp.txt. Text2 keeps what it held before.
  void ExpectBox(std::string message) {
    if (const auto at = message.find("{}"); at != std::string::npos) message.replace(at, 2, Path());
    const auto& events = form_.Events();
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(form_.Messages());
    ExpectButton(events[0], false);
    EXPECT_EQ(events[1].kind, Kind::Message);
    EXPECT_EQ(events[1].text, message);
    EXPECT_EQ(events[1].icon, MessageIcon::Warning);
    ExpectButton(events[2], true);
    EXPECT_EQ(form_.Text(TextBox::Text2), text2_before_);
  }

  // The button is disabled and enabled again, and nothing else happens: no text, no box.
  void ExpectNothingShown() {
    const auto& events = form_.Events();
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(form_.Messages());
    ExpectButton(events[0], false);
    ExpectButton(events[1], true);
    EXPECT_EQ(form_.Text(TextBox::Text2), text2_before_);
  }

  TempDir dir_;
  MemoryForm form_{dir_.str()};
  std::string text2_before_{kText2Before};  // Text2 when Command2 was last clicked

 private:
  static void ExpectButton(const MemoryForm::Event& event, bool enabled) {
    EXPECT_EQ(event.kind, Kind::SetEnabled);
    EXPECT_EQ(event.button, Button::Command2);
    EXPECT_EQ(event.enabled, enabled);
  }
};

}  // namespace pointtool::testing
