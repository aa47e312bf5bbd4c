#include "text/codepage.h"

#include <gtest/gtest.h>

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
