#include "messages/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace pointtool {
namespace {

// The environment's variables as gettext reads them: the locale from LC_ALL, else LC_MESSAGES,
// else LANG; LANGUAGE's first entry unless the locale is C.
TEST(LanguageOfTest, FollowsGettextsOrderAndTheTwoLanguagesRule) {
  constexpr Language zh = Language::kChinese, en = Language::kEnglish;
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, zh},            // nothing set: the C locale
      {nullptr, nullptr, nullptr, "C", zh},
      {nullptr, nullptr, nullptr, "POSIX", zh},
      {nullptr, nullptr, nullptr, "C.UTF-8", zh},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", zh},
      {nullptr, nullptr, nullptr, "zh_TW", zh},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", en},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", en},      // any other language: English
      {nullptr, nullptr, nullptr, "zu_ZA.UTF-8", en},      // not "zh" though it starts with z
      {"", "", "", "en_GB.UTF-8", en},                      // empty is unset
      {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", zh},  // LC_ALL first
      {nullptr, "en_US.UTF-8", nullptr, "zh_CN.UTF-8", en},
      {nullptr, nullptr, "en_US.UTF-8", "zh_CN.UTF-8", en},        // then LC_MESSAGES
      {nullptr, "C", nullptr, "en_US.UTF-8", zh},
      {"en_US:zh_CN", nullptr, nullptr, "zh_CN.UTF-8", en},  // LANGUAGE's first entry
      {"zh_CN:en", nullptr, nullptr, "de_DE.UTF-8", zh},
      {"en", nullptr, nullptr, "C.UTF-8", zh},          // but not in the C locale
      {"en", "C", nullptr, "de_DE.UTF-8", zh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageOf(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// Both directions: the English texts get their Chinese, the Chinese ones their English, and a
// text in the chosen language (or unknown to the catalogue) stays as it is.
TEST(TrTest, TranslatesEachWayAndLeavesTheRest) {
  SetLanguage(Language::kEnglish);
  EXPECT_EQ(Tr("无法打开文件“%1”：%2"), "Cannot open the file “%1”: %2");
  EXPECT_EQ(Tr("too many arguments"), "too many arguments");
  EXPECT_EQ(Tr("not in the catalogue"), "not in the catalogue");
  SetLanguage(Language::kChinese);
  EXPECT_EQ(Tr("too many arguments"), "参数太多");
  EXPECT_EQ(Tr("无法打开文件“%1”：%2"), "无法打开文件“%1”：%2");
  EXPECT_EQ(std::string(Tr("")), "");
}

TEST(FillTest, PutsEachArgumentInItsPlace) {
  EXPECT_EQ(Fill("%2 before %1", {"one", "two"}), "two before one");
  EXPECT_EQ(Fill("文件“%1”第%2行", {"a.txt", "3"}), "文件“a.txt”第3行");
  // An argument's own "%1" is not filled again; a "%" before anything else, and a place
  // without its argument, give what they are and nothing.
  EXPECT_EQ(Fill("%1:%2", {"%2", "x"}), "%2:x");
  EXPECT_EQ(Fill("100% of %1%", {"it"}), "100% of it%");
  EXPECT_EQ(Fill("[%3]", {"a"}), "[]");
}

}  // namespace
}  // namespace pointtool
