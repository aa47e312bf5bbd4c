// Double arithmetic that notes every invalid operation, division by zero and overflow.
#pragma once

#include <cmath>

namespace pointtool {

// In round-to-nearest those three faults, and nothing else, turn finite operands into a result
// that is not finite (NaN or an infinity); underflow and inexact results stay finite. So each
// operation here looks at its own result, and a fault is noted the moment it happens: no later
// operation can hide it, as 1 / (1E200 * 1E200) is a finite 0 although the product overflowed.
// The floating-point exception flags would tell the same, but the compiler may move arithmetic
// across the calls that read them, and they stay silent for operands that are infinite already.
//
// Every result is a double, rounded as each operation is made. A fault, once noted, stays noted.
class CheckedMath {
 public:
  // Takes `value` as an operand from outside; one that is not finite counts as a fault. Returns
  // `value`.
  double Take(double value) {
    faulted_ = faulted_ || !std::isfinite(value);
    return value;
  }

  double Add(double a, double b) { return Take(a + b); }
  double Sub(double a, double b) { return Take(a - b); }
  double Mul(double a, double b) { return Take(a * b); }
  double Div(double a, double b) { return Take(a / b); }
  double Sqrt(double a) { return Take(std::sqrt(a)); }

  // Whether any operation or operand so far has faulted.
  bool Faulted() const { return faulted_; }

 private:
  bool faulted_ = false;
};

}  // namespace pointtool
