// Lines of a point list as they meet a reader, for the tests of every reader that counts those
// whose field 1 or 2 holds no number.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pointtool::testing {

struct NumberlessCase {
  std::string line;  // without its line end
  bool holds;        // field 1 and field 2 both hold a number
};

inline const std::vector<NumberlessCase>& NumberlessCases() {
  static const std::vector<NumberlessCase> cases = {
      {"", false},
      {"lon,lat,name", false},
      {"# x", false},
      {",5,a", false},  // field 1 empty
      {"5,,a", false},
      {"abc,1,x", false},
      {"+.,1,x", false},
      {"12.5", false},  // no "," at all: no field 1 either
      {".5,1,x", true},
      {"  7,8,x", true},
      {"-.5,+1,x", true},
      // Field 1 as the query's vector loop passes it over unread, then field 2.
      {"100.0000,,far", false},
      {"100.0000,x,far", false},
      {"100.0000,-,far", false},
      {"100.0000,.,far", false},
      {"100.0000,", false},
      {"100.0000,-5,far", true},
      {"100.0000,.5,far", true},
      {"100.0000, 5,far", true},
      // Passed over by the query after a look at the leading digits.
      {"5,-,far", false},
      {"-5.,.,far", false},
      {"-5,-5,far", true},
      {"5,e5,far", false},
  };
  return cases;
}

// What a reader counted: how many lines held no number, and the first of them.
struct Counted {
  std::uint64_t count, first_line;
  bool operator==(const Counted&) const = default;
};

inline void PrintTo(const Counted& c, std::ostream* out) {
  *out << c.count << " from line " << c.first_line;
}

// 60 lines ending in CR LF: `line` as line `at`, the record "121.5000,31.2000,P" first (or
// second, when `line` is first), and records far from it everywhere else.
inline std::string AmongFarRecords(const std::string& line, int at) {
  std::string contents;
  for (int k = 1; k <= 60; ++k) {
    contents += k == at                          ? line
                : k == 1 || (at == 1 && k == 2) ? "121.5000,31.2000,P"
                                                 : "100.0000,20.0000,far";
    contents += "\r\n";
  }
  return contents;
}

}  // namespace pointtool::testing
