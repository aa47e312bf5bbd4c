// The shortcut for names that need no conversion gives what the conversion gives.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "nearest_batch/display_name.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

TEST(DisplayNameTest, GivesWhatNameForDisplayGives) {
  std::vector<std::string> names = {"",
                                    "plain",
                                    "自定义名称1",
                                    "\xC9\xCF\xBA\xA3",          // GBK
                                    "\xC0\xAF",                  // overlong "/"
                                    "\xE0\x80\xAF",              // overlong
                                    "\xED\xA0\x80",              // a surrogate
                                    "\xF4\x90\x80\x80",          // above U+10FFFF
                                    "\xF0\x9F\x98\x80",          // U+1F600
                                    "\xEF\xBB\xBF" "a",          // a byte-order mark inside
                                    std::string("a\0b", 3),
                                    "\xE4\xB8",                  // cut short
                                    "\xFF\xFE"};
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(rng() % 6, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x100);
    names.push_back(bytes);
  }
  for (const std::string& name : names) {
    std::string shown = "x";
    AppendDisplayName(shown, name, false);
    EXPECT_EQ(shown, "x" + NameForDisplay(name)) << ::testing::PrintToString(name);
  }
  std::string kept;
  AppendDisplayName(kept, "\xFF", true);
  EXPECT_EQ(kept, "\xFF");  // text that is UTF-8 already is taken as it stands
}

}  // namespace
}  // namespace pointtool
