// The quickest test of the line loop: whether the first eight bytes of a number field, compared
// as text, already put the number outside the range of values that can still win.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "text/plain_number.h"
#include "text/pow10.h"

namespace pointtool {

// The eight bytes of `word` in the other order: the byte at the lowest address highest.
inline std::uint64_t HighFirst(std::uint64_t word) {
  word = ((word & 0x00FF00FF00FF00FF) << 8) | ((word >> 8) & 0x00FF00FF00FF00FF);
  word = ((word & 0x0000FFFF0000FFFF) << 16) | ((word >> 16) & 0x0000FFFF0000FFFF);
  return (word << 32) | (word >> 32);
}

class DigitWindow {
 public:
  // A window that holds every value.
  DigitWindow() { Open(); }

  // Sets the window for the coordinate p of the point and the squared distance `sq`: a value v
  // judged outside it lies so far from p that (p - v)^2, rounded, exceeds sq, and so does any
  // squared distance with that term, rounded as NearestPick::Take rounds it.
  void Set(double p, double sq) {
    if (!(sq <= std::numeric_limits<double>::max())) {
      Open();
      return;
    }
    // The widening covers the rounding of every step here and in Take many times over.
    const double r = std::sqrt(sq) * (1 + 0x1p-40);
    const double margin = std::fabs(p) * 0x1p-45;
    const double a = p - r - margin;
    const double b = p + r + margin;
    for (int negative = 0; negative < 2; ++negative) {
      // The window of the magnitudes written after the sign.
      const double lo = negative ? -b : a;
      const double hi = negative ? -a : b;
      for (int k = 1; k < 8; ++k) {
        const double limit = kPow10Doubles[k];
        const double scale = kPow10Doubles[7 - k];
        if (lo <= 0) {
          low_[negative][k] = 0;
        } else if (lo >= limit) {
          low_[negative][k] = ~std::uint64_t{0};
        } else {
          const double units = std::floor(lo * scale) - 1;
          low_[negative][k] = units < 0 ? 0 : Key(static_cast<std::uint64_t>(units), k);
        }
        if (hi < 0) {
          high_[negative][k] = 0;
        } else if (hi >= limit) {
          high_[negative][k] = ~std::uint64_t{0};
        } else {
          const double units = std::ceil(hi * scale) + 1;
          high_[negative][k] =
              units >= 1e7 ? ~std::uint64_t{0} : Key(static_cast<std::uint64_t>(units), k);
        }
      }
    }
  }

  // Whether the number field at `field` surely lies outside the window. The field must be a
  // plain number that ends at a ",": "-", ".", "/" and digits only. Judges only a field whose
  // first eight bytes after the sign are digits with one "." after the first 1 to 7 of them;
  // their value, as text, is below the low key or above the high key. Reads nine bytes.
  bool Outside(const char* field) const {
    // Word-sized: a byte-sized flag that the compiler keeps on the stack is read back as a word,
    // a load the processor cannot serve from the byte's store, at a cost of many cycles a line.
    const std::size_t negative = *field == '-' ? 1 : 0;
    const std::uint64_t* const low = low_[negative];
    const std::uint64_t* const high = high_[negative];
    const char* const p = field + negative;
    const std::uint64_t word = plain_number_detail::Load(p);
    const std::uint64_t non_digits = plain_number_detail::NonDigits(word);
    if (non_digits == 0 || (non_digits & (non_digits - 1)) != 0) return false;
    const int k = std::countr_zero(non_digits) / 8;
    if (k == 0 || p[k] != '.') return false;
    // The first byte highest: integers in the order of the texts, and of the values.
    const std::uint64_t key = HighFirst(word);
    // Not ||: which side of the window a far value lies on is a coin toss, too costly a branch.
    return (key < low[k]) | (key > high[k]);
  }

 private:
  void Open() {
    for (int negative = 0; negative < 2; ++negative) {
      for (int k = 0; k < 8; ++k) {
        low_[negative][k] = 0;
        high_[negative][k] = ~std::uint64_t{0};
      }
    }
  }

  // The key of the text of `units` (below 10^7) in steps of 10^(k-7): k digits, ".", 7 - k.
  static std::uint64_t Key(std::uint64_t units, int k) {
    char digits[7];
    for (int i = 6; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + units % 10);
      units /= 10;
    }
    char text[8];
    for (int i = 0, j = 0; i < 8; ++i) text[i] = i == k ? '.' : digits[j++];
    return HighFirst(plain_number_detail::Load(text));
  }

  // By sign of the field and count of integer digits (1 to 7).
  std::uint64_t low_[2][8];
  std::uint64_t high_[2][8];
};

}  // namespace pointtool
