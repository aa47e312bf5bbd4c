#include "app/cli/shown_text.h"

#include "messages/message_length.h"
#include "messages/messages.h"
#include "text/utf8.h"

namespace pointtool {
namespace {

// A character's length in UTF-16 code units, as the window counts it; a byte that starts no
// character counts one, as the U+FFFD it is shown as.
std::size_t Units(const Utf8Char& c) { return c.code > 0xFFFF ? 2 : 1; }

// Counts with thousands separators, as "934,464".
std::string Count(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string OmissionNote(std::size_t left_out) {
  return Fill(Tr("…［此处省略了%1个字符］…"), {Count(left_out)});
}

// A text's length in UTF-16 code units.
std::size_t Chars(std::string_view text) {
  std::size_t total = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    total += Units(c);
    at += c.bytes;
  }
  return total;
}

// The note's own length in UTF-16 code units.
std::size_t NoteChars(std::size_t left_out) { return Chars(OmissionNote(left_out)); }

}  // namespace

std::string ShortenMiddle(std::string_view text, std::size_t max_chars) {
  const std::size_t total = Chars(text);
  if (total <= max_chars) return std::string(text);
  // The note for the whole length is at least as long as the note for what is left out.
  const std::size_t keep = max_chars - NoteChars(total);
  const std::size_t head = keep / 2, tail = keep - head;
  std::size_t head_end = 0, tail_start = text.size();
  std::size_t head_chars = 0, tail_chars = 0;
  for (std::size_t at = 0, seen = 0; at < text.size();) {
    const Utf8Char c = FirstUtf8Char(text.substr(at));
    const std::size_t bytes = c.bytes, chars = Units(c);
    if (seen + chars <= head) {
      head_end = at + bytes;
      head_chars = seen + chars;
    }
    if (total - seen <= tail && tail_start == text.size()) {
      tail_start = at;
      tail_chars = total - seen;
    }
    seen += chars;
    at += bytes;
  }
  return std::string(text.substr(0, head_end)) + OmissionNote(total - head_chars - tail_chars) +
         std::string(text.substr(tail_start));
}

std::string ShownMessage(std::string_view text) {
  return ShortenMiddle(text, static_cast<std::size_t>(kMessageMaxChars));
}

}  // namespace pointtool
