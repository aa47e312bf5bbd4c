// The one error type and the cores count that every multi-threaded part uses.
#include "platform/env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <thread>

#include "platform/error.h"
#include "support/fault_env.h"

namespace pointtool {
namespace {

// An Error converts to true when it stands for a failure, so the default one is false. The
// system's code compares equal to a std::errc value, which lets callers test for a cause without
// using errno numbers.
TEST(ErrorTest, FromErrnoGivesTheSystemsTextAndAComparableCode) {
  for (const int number : {ENOENT, ENOSPC, EFBIG, EINTR, EIO}) {
    const Error error = ErrorFromErrno(number);
    EXPECT_TRUE(error);
    EXPECT_EQ(error.reason(), std::strerror(number));
    EXPECT_EQ(error.system().value(), number);
  }
  EXPECT_EQ(ErrorFromErrno(ENOSPC).system(), std::errc::no_space_on_device);
  EXPECT_TRUE(ErrorFromErrno(EIO).Is(ErrorCode::kSystem));
  EXPECT_FALSE(Error{});
  EXPECT_TRUE(Error(ErrorCode::kNoRecord));  // a failure of the program's own, no reason
}

TEST(ErrorTest, KeepsWhatItsMessageNamesAndCanBeRecoded) {
  // As changes the program's own code while the system's cause stays, so a message can tell both
  // what failed and why.
  const Error error = ErrorFromErrno(ENOENT).As(ErrorCode::kCannotOpen).WithPath("a.txt");
  EXPECT_TRUE(error.Is(ErrorCode::kCannotOpen));
  EXPECT_EQ(error.system(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(error.path(), "a.txt");
  const Error far = Error(ErrorCode::kDiskFull).WithAmounts(300, 200).AtLine(7);
  EXPECT_EQ(far.count(), 300u);
  EXPECT_EQ(far.limit(), 200u);
  EXPECT_EQ(far.line(), 7u);
}

// Both a plain value and an Error convert to a Result without being named as one, so a function
// can simply return either.
TEST(ResultTest, HoldsAValueOrTheFailureInItsPlace) {
  const Result<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);
  EXPECT_FALSE(value.error());
  const Result<int> failed = Error(ErrorCode::kTooLarge).WithAmounts(0, 9);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().Is(ErrorCode::kTooLarge));
  EXPECT_EQ(failed.error().limit(), 9u);
}

// An Env whose affinity answer the test chooses.
class AffinityEnv : public testing::FaultEnv {
 public:
  AffinityEnv(int error, unsigned count) : error_(error), count_(count) {}
  Error AffinityCores(unsigned& count) override {
    // On failure `count` is left as the caller had it, so the caller must look at the error first.
    if (error_ != 0) return ErrorFromErrno(error_);
    count = count_;
    return {};
  }

 private:
  int error_;
  unsigned count_;
};

struct CoresCase {
  const char* what;
  int error;         // what sched_getaffinity fails with, or 0
  unsigned count;    // what it says otherwise
  unsigned expected; // 0: what the standard library says, at least 1
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
void PrintTo(const CoresCase& c, std::ostream* out) { *out << c.what; }

class CoresAvailableTest : public ::testing::TestWithParam<CoresCase> {};

TEST_P(CoresAvailableTest, IsTheAffinityCountAndNeverZero) {
  const CoresCase& c = GetParam();
  AffinityEnv env(c.error, c.count);
  // hardware_concurrency may itself answer 0 when it cannot tell, so the fallback is held to at
  // least 1.
  const unsigned expected =
      c.expected != 0 ? c.expected : std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(CoresAvailable(env), expected);
}

// NoneSaid succeeds with 0 and CannotTell fails, and both must fall back; the 5 of CannotTell is
// never handed out, as the error returns first. GoogleTest allows no blanks in these names.
INSTANTIATE_TEST_SUITE_P(Answers, CoresAvailableTest,
                         ::testing::Values(CoresCase{"One", 0, 1, 1}, CoresCase{"Many", 0, 96, 96},
                                           CoresCase{"NoneSaid", 0, 0, 0},
                                           CoresCase{"CannotTell", EINVAL, 5, 0}),
                         [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace pointtool
