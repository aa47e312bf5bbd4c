// The program's one uniform random sequence.
#pragma once

#include "random/mt19937.h"

namespace pointtool {

// The state of the sequence. One is made at program start and handed to every action that
// draws, so that the actions continue one sequence; a fresh one starts it over.
//
// MT19937 with std::mt19937's default seed: its output is fixed by the C++ standard, so the
// sequence is the same with every compiler and library, and its period (2^19937 - 1) is far
// beyond any number of draws a run can make. std::uniform_real_distribution is not used because
// its algorithm differs between libraries.
struct RandState {
  Mt19937 engine;
};

// Next value of the sequence: the top 24 bits of the engine's output times 2^-24, which is an
// exact single-precision value, uniform over [0, 1). Never returns 1.
inline float Rand01(RandState& state) {
  return static_cast<float>(state.engine() >> 8) * 0x1p-24f;
}

}  // namespace pointtool
