// The language of the program's own messages: the command line's usage, help and messages, and
// the warnings of the actions that the command line and the window's message boxes both show.
// Each text is marked in the source in the language it was written in (Tr() where it is looked
// up, N_() where it is only marked), and po/zh_CN.po and po/en.po translate it into the other;
// the build turns them into a table compiled into the program, so no file is looked for at run
// time and no installed locale is needed.
//
// Not translated: what the actions write into the boxes and files (result lines, latlon.txt,
// the direction words), which is data that scripts read, and the system's own reason
// (strerror).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pointtool {

enum class Language { kChinese, kEnglish };

// The language of every later Tr(). A front end chooses it once, at its start: the command line
// from the environment, the window from its own choice. Until one does, each text is shown as
// it is written.
void SetLanguage(Language language);

// The language for these values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG (null or empty for
// unset), read in gettext's order: the first set of LC_ALL, LC_MESSAGES and LANG is the locale;
// unless that is C or POSIX, the first entry of a set LANGUAGE names the language, else the
// locale does. Chinese for any "zh" language and for the C or POSIX locale, Chinese being the
// program's own language, and for no locale at all; English for any other.
Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages,
                    const char* lang);

// LanguageOf() the process's environment.
Language LanguageFromEnvironment();

// `msgid` in the chosen language: its translation when the catalogue has one, else `msgid`
// itself (a text already in that language). Lives as long as `msgid` does.
std::string_view Tr(std::string_view msgid);

// `pattern` with %1 … %9 replaced by the arguments, first to ninth; a "%" before anything else
// stays as it is. Translations reorder the places as their language wants.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace pointtool

// Marks a literal for the catalogue without looking it up: where the text is kept, to be put
// through Tr() where it is shown.
#define N_(text) text
