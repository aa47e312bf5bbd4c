// The one way a fuzz target reports a broken property: a message on stderr, then abort(), which
// libFuzzer turns into a crash with the input saved as an artifact.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace pointtool::fuzz {

// Does nothing when `ok`; otherwise prints `what` and aborts.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace pointtool::fuzz
