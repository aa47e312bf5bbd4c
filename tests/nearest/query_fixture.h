// A fresh program directory and clicks of Command2 on the in-memory window, for the query's
// test suites.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "clicks/query_nearest.h"
#include "support/memory_form.h"
#include "support/query_outcome.h"
#include "support/temp_dir.h"

namespace pointtool::testing {

inline constexpr std::string_view kText2Before = "返回最近点的名称和坐标";

class QueryNearestTest : public ::testing::Test {
 protected:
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
  void ExpectResult(const std::string& text) { ExpectQueryResult(form_.Events(), text); }

  // The button is disabled first and enabled last; in between one warning box shows `message`,
  // in which "{}" stands for the full path of temp.txt. Text2 keeps what it held before.
  void ExpectBox(const std::string& message) {
    ExpectQueryMessage(form_.Events(), WithPath(message, Path()));
    EXPECT_EQ(form_.Text(TextBox::Text2), text2_before_);
  }

  // A result or a box, as `expected` says.
  void Expect(const QueryExpected& expected) {
    if (expected.box) {
      ExpectBox(expected.text);
    } else {
      ExpectResult(expected.text);
    }
  }

  // The button is disabled and enabled again, and nothing else happens: no text, no box.
  void ExpectNothingShown() {
    ExpectQueryNothingShown(form_.Events());
    EXPECT_EQ(form_.Text(TextBox::Text2), text2_before_);
  }

  TempDir dir_;
  MemoryForm form_{dir_.str()};
  std::string text2_before_{kText2Before};  // Text2 when Command2 was last clicked
};

}  // namespace pointtool::testing
