// Stopping the query on request: a Progress that turns cancelled after a number of polls, on
// files that take many reads in many chunks.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>

#include "progress/progress.h"
#include "query_fixture.h"
#include "support/case_name.h"
#include "support/utf16_bytes.h"

namespace pointtool {
namespace {

using testing::FromUtf8;
using testing::QueryNearestTest;
using testing::Utf16File;

// Cancelled from its poll number `polls_allowed` + 1 on; counts every poll, from any thread.
class CancelAfter final : public Progress {
 public:
  explicit CancelAfter(long polls_allowed) : allowed_(polls_allowed) {}
  bool Cancelled() const override { return polls_.fetch_add(1) >= allowed_; }
  long polls() const { return polls_; }

 private:
  const long allowed_;
  mutable std::atomic<long> polls_{0};
};

struct CancelCase {
  const char* what;
  bool utf16;
  ScanOptions options;
};

class QueryCancelTest : public QueryNearestTest, public ::testing::WithParamInterface<CancelCase> {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
      text += std::to_string(i % 97) + ",2.5,点" + std::to_string(i) + "\r\n";
    }
    dir_.Write("temp.txt", GetParam().utf16 ? Utf16File(FromUtf8(text), false) : text);
  }
};

TEST_P(QueryCancelTest, EndsWithoutResultOrBoxWhenCancelledAtAnyPoll) {
  const ScanOptions& options = GetParam().options;
  const std::string expected = "点3,X=3,y=2.5,Dis=0,";
  // Never cancelled: the result, after a poll before each of many reads.
  CancelAfter never(std::numeric_limits<long>::max());
  Click("3,2.5", options, never);
  ExpectResult(expected);
  const long polls = never.polls();
  ASSERT_GT(polls, 20);

  // Cancelled at the first poll, in the middle, or only at the very last: no result, no box,
  // Text2 unchanged and Command2 enabled again.
  for (const long allowed : {0L, 1L, polls / 2, polls - 1}) {
    CancelAfter progress(allowed);
    Click("3,2.5", options, progress);
    ExpectNothingShown();
    EXPECT_GT(progress.polls(), allowed) << "allowed " << allowed;
  }
  // Allowed every poll the scan makes, it is not cancelled.
  CancelAfter enough(polls);
  Click("3,2.5", options, enough);
  ExpectResult(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueryCancelTest,
    ::testing::Values(CancelCase{"chunks on four threads", false, ScanOptions{4, 4096, 512}},
                      CancelCase{"chunks on one thread", false, ScanOptions{1, 4096, 512}},
                      CancelCase{"UTF-16", true, ScanOptions{4, 4096, 512}}),
    testing::NameByWhat());

TEST_F(QueryNearestTest, StopsOnRequestWithTheDefaultDivisionOfWork) {
  dir_.Write("temp.txt", "3,4,A\r\n");
  CancelAfter progress(0);
  form_.Type(TextBox::Text1, "3,4");
  form_.ClearEvents();
  QueryNearest(form_, progress);
  ExpectNothingShown();
  EXPECT_TRUE(form_.IsEnabled(Button::Command2));
  EXPECT_EQ(progress.polls(), 1);
}

}  // namespace
}  // namespace pointtool
