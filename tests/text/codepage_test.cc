#include "text/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pointtool {
namespace {

const std::string kUtf8 = "UTF-8";

TEST(CodepageTest, NameForDisplayDecodesTheCodepageThenGb18030ThenReplaces) {
  // 上海 in UTF-8 and in GBK
  EXPECT_EQ(NameForDisplay("\xE4\xB8\x8A\xE6\xB5\xB7", kUtf8), "上海");
  EXPECT_EQ(NameForDisplay("\xC9\xCF\xBA\xA3", kUtf8), "上海");
  // Neither valid UTF-8 nor valid GB18030 (0xFF is a lead byte in neither)
  EXPECT_EQ(NameForDisplay("a\xFF" "b", kUtf8), "a\xEF\xBF\xBD" "b");
  // A truncated UTF-8 sequence at the end
  EXPECT_EQ(NameForDisplay("ab\xE4\xB8", kUtf8).substr(0, 2), "ab");
  EXPECT_EQ(NameForDisplay("", kUtf8), "");
  // A GB18030 system: its names are its own bytes
  EXPECT_EQ(NameForDisplay("\xC9\xCF\xBA\xA3", "GB18030"), "上海");
}

// The shortcut for names that need no conversion gives what the conversion gives.
TEST(CodepageTest, ShownNameIsWhatNameForDisplayGives) {
  std::vector<std::string> names = {"",
                                    "plain",
                                    "自定义名称1",
                                    "\xC9\xCF\xBA\xA3",  // GBK
                                    "\xC0\xAF",          // overlong "/"
                                    "\xE0\x80\xAF",      // overlong
                                    "\xED\xA0\x80",      // a surrogate
                                    "\xF4\x90\x80\x80",  // above U+10FFFF
                                    "\xF0\x9F\x98\x80",  // U+1F600
                                    "\xEF\xBB\xBF" "a",  // a byte-order mark inside
                                    std::string("a\0b", 3),
                                    "\xE4\xB8",  // cut short
                                    "\xFF\xFE"};
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(rng() % 6, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x100);
    names.push_back(bytes);
  }
  for (const std::string& codepage : {kUtf8, std::string("GB18030")}) {
    for (const std::string& name : names) {
      std::string shown = "x";
      AppendShownName(shown, name, false, codepage);
      EXPECT_EQ(shown, "x" + NameForDisplay(name, codepage))
          << codepage << " " << ::testing::PrintToString(name);
    }
  }
  // Text that is UTF-8 already is taken as it stands, whatever it holds.
  EXPECT_EQ(ShownName("\xFF", true, "GB18030"), "\xFF");
  EXPECT_EQ(ShownName("\xC9\xCF\xBA\xA3", false, kUtf8), "上海");
}

TEST(CodepageTest, ToCodepageConvertsOrRefuses) {
  EXPECT_EQ(ToCodepage("自定义名称", kUtf8), "自定义名称");
  EXPECT_EQ(ToCodepage("上海", "GB18030"), "\xC9\xCF\xBA\xA3");
  EXPECT_EQ(ToCodepage("上海", "ISO-8859-1"), std::nullopt);
  EXPECT_EQ(ToCodepage("\xFF", kUtf8), std::nullopt);
}

TEST(CodepageTest, AsciiLocaleCountsAsUtf8) {
  // A C or POSIX locale must not make names outside ASCII unwritable.
  EXPECT_NE(FileCodepage(), "ANSI_X3.4-1968");
  EXPECT_NE(FileCodepage(), "");
}

}  // namespace
}  // namespace pointtool
