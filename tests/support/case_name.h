// Names parameterised test cases after their `what` text.
#pragma once

#include <string>

namespace pointtool::testing {

// A GoogleTest name made of the case's `what` text: every byte that is not an ASCII letter or
// digit becomes "_". Pass it as the name generator of INSTANTIATE_TEST_SUITE_P.
struct NameByWhat {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
      const char c = *p;
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      name += alnum ? c : '_';
    }
    return name;
  }
};

}  // namespace pointtool::testing
