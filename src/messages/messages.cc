#include "messages/messages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

// Made at build time from po/*.po by scripts/po_table.py: kChinese, the Chinese of the English
// texts (po/zh_CN.po), and kEnglish, the English of the Chinese ones (po/en.po), each an array
// of {msgid, msgstr} sorted by msgid byte by byte.
#include "messages/catalogue_table.h"

namespace pointtool {
namespace {

// -1 until a front end chooses: each text as written.
std::atomic<int> chosen{-1};

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// Whether a locale name is the C or POSIX locale ("C", "C.UTF-8", "POSIX").
bool IsCLocale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

void SetLanguage(Language language) {
  chosen.store(static_cast<int>(language), std::memory_order_relaxed);
}

Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages,
                    const char* lang) {
  const char* locale = Set(lc_all) ? lc_all : Set(lc_messages) ? lc_messages : lang;
  if (!Set(locale) || IsCLocale(locale)) return Language::kChinese;
  std::string_view name = locale;
  if (Set(language)) {
    const std::string_view list = language;
    name = list.substr(0, list.find(':'));
  }
  if (name.empty() || IsCLocale(name) || name == "zh" || name.starts_with("zh_") ||
      name.starts_with("zh-") || name.starts_with("zh.") || name.starts_with("zh@")) {
    return Language::kChinese;
  }
  return Language::kEnglish;
}

Language LanguageFromEnvironment() {
  return LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                    std::getenv("LANG"));
}

std::string_view Tr(std::string_view msgid) {
  const int language = chosen.load(std::memory_order_relaxed);
  if (language < 0) return msgid;
  const auto find = [msgid](const auto& table) {
    const auto found =
        std::lower_bound(std::begin(table), std::end(table), msgid,
                         [](const CatalogueEntry& e, std::string_view id) { return e.msgid < id; });
    return found != std::end(table) && found->msgid == msgid ? found->msgstr : msgid;
  };
  return language == static_cast<int>(Language::kChinese) ? find(kChinese) : find(kEnglish);
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '9') {
      const auto index = static_cast<std::size_t>(pattern[at + 1] - '1');
      if (index < args.size()) out += *(args.begin() + index);
      ++at;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pointtool
