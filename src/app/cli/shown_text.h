// Texts as the command line shows them: a message no longer than the window's message box
// would show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pointtool {

// The window's rule for a text too long to show (ShortenMiddle of the window's box_text.h) for
// UTF-8 text: `text` unchanged when it has at most `max_chars` characters counted as UTF-16
// code units (a character beyond the Basic Multilingual Plane counts two; a byte that is no
// part of valid UTF-8 counts one), otherwise its first and last parts joined by the note
// "…［此处省略了N个字符］…" of how many were left out, `max_chars` at most in all. A character
// is never split. Precondition: `max_chars` is at least 100.
std::string ShortenMiddle(std::string_view text, std::size_t max_chars);

// A message for standard error, as long as a message box shows at most (kMessageMaxChars).
std::string ShownMessage(std::string_view text);

}  // namespace pointtool
