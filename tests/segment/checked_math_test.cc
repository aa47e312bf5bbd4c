/*
 * Checks which floating-point operations CheckedMath notes as faults. Each row runs a short
 * calculation on a fresh object, and the test then compares Faulted() with the row's expectation.
 * The numeric result is dropped, so a fault counts even where the value looks ordinary.
 */
#include "segment/checked_math.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace pointtool {
namespace {

struct Case {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  std::function<double(CheckedMath&)> run;
  bool faulted;
};

class CheckedMathTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckedMathTest, NotesExactlyInvalidDivisionByZeroAndOverflow) {
  CheckedMath math;
  GetParam().run(math);
  EXPECT_EQ(math.Faulted(), GetParam().faulted);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The last rows set the limits: 1E-600 underflows to 0, 1/3 is rounded, and the largest double
// minus 1 rounds back to itself, all without a fault.
INSTANTIATE_TEST_SUITE_P(
    Operations, CheckedMathTest,
    ::testing::Values(
        Case{"Overflow", [](CheckedMath& m) { return m.Mul(1E308, 10); }, true},
        Case{"SumOverflows", [](CheckedMath& m) { return m.Add(1.7E308, 1.7E308); }, true},
        Case{"DivisionByZero", [](CheckedMath& m) { return m.Div(1, 0.0); }, true},
        Case{"ZeroByZero", [](CheckedMath& m) { return m.Div(0.0, 0.0); }, true},
        Case{"SquareRootOfNegative", [](CheckedMath& m) { return m.Sqrt(-1); }, true},
        Case{"InfiniteOperand", [](CheckedMath& m) { return m.Take(-kInf); }, true},
        // The overflow stays noted although the final result is a finite 0.
        Case{"OverflowHiddenByLaterDivision",
             [](CheckedMath& m) { return m.Div(1, m.Mul(1E200, 1E200)); }, true},
        Case{"FaultStaysNoted",
             [](CheckedMath& m) {
               m.Div(1, 0.0);
               return m.Add(1, 2);
             },
             true},
        Case{"UnderflowIsNoFault", [](CheckedMath& m) { return m.Mul(1E-300, 1E-300); }, false},
        Case{"InexactIsNoFault", [](CheckedMath& m) { return m.Div(1, 3); }, false},
        Case{"LargestFinite", [](CheckedMath& m) { return m.Sub(1.7976931348623157E308, 1); },
             false}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace pointtool
