// Finding the ends of point list lines in a buffer: CR LF, a lone LF or a lone CR.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pointtool {

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first CR or LF at or after p, which must come before `last`.
[[gnu::always_inline]] inline const char* FindLineEnd(const char* p, const char* last) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    // Eight bytes at a time, looking for a byte below 0x0E: the lowest one flagged is the first
    // such byte (flags above it may be false). Mostly it is the CR or LF; a tab or another
    // control character in a name only restarts the search after it.
    while (last - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t low = (word - 0x0E * kOnes) & ~word & (0x80 * kOnes);
      if (low == 0) {
        p += 8;
        continue;
      }
      const char* const q = p + std::countr_zero(low) / 8;
      if (IsLineEnd(*q)) return q;
      p = q + 1;
    }
  }
  while (!IsLineEnd(*p)) ++p;
  return p;
}

}  // namespace pointtool
