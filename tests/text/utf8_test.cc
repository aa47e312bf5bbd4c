#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pointtool {
namespace {

TEST(IsValidUtf8Test, ShortestFormsUpToU10FFFFWithoutSurrogates) {
  struct Case {
    std::string text;
    bool valid;
  };
  for (const Case& c : {
           Case{"", true},
           Case{std::string("a\0b", 3), true},
           Case{"自定义名称1", true},
           Case{"\xC2\x80", true},                     // U+0080, the least of two bytes
           Case{"\xED\x9F\xBF", true},                 // U+D7FF, just below the surrogates
           Case{"\xEF\xBB\xBF" "a", true},             // a byte-order mark inside
           Case{"\xF0\x9F\x98\x80", true},             // U+1F600
           Case{"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
           Case{"\xC9\xCF\xBA\xA3", false},            // 上海 in GBK
           Case{"\xC0\xAF", false},                    // overlong "/"
           Case{"\xE0\x80\xAF", false},                // overlong, three bytes
           Case{"\xF0\x8F\xBF\xBF", false},            // overlong, four bytes
           Case{"\xED\xA0\x80", false},                // a surrogate
           Case{"\xF4\x90\x80\x80", false},            // above U+10FFFF
           Case{"\xF5\x80\x80\x80", false},            // no lead byte at all
           Case{"ab\xE4\xB8", false},                  // cut short at the end
           Case{"\xE4\xB8" "a", false},                // cut short by an ASCII byte
           Case{"a\x80", false},                       // a continuation byte alone
           Case{"\xFF\xFE", false},
       }) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace pointtool
