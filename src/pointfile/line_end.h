// The bytes that end a point list line: CR LF, a lone LF or a lone CR.
#pragma once

#include <cstddef>
#include <cstring>

namespace pointtool {

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first CR or LF in [p, last), or `last` when there is none. The library's memchr, for the
// LF and then for a CR before it, is as fast as a hand-written search (bench/pointfile).
inline const char* FindLineEnd(const char* p, const char* last) {
  const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
  const char* end = lf != nullptr ? lf : last;
  const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
  return cr != nullptr ? cr : end;
}

// Where the complete lines among the `have` bytes of `buffer` end. At the end of the text
// (`at_end`) every line is complete: a last line without a line end gets an LF, for which the
// buffer needs one byte of room, and `have` grows by it. Before the end, a CR as the last byte
// may still get its LF from the next read, so its line waits for that read. 0 when no line is
// complete yet. Precondition: have > 0.
inline std::size_t CompleteLinesEnd(char* buffer, std::size_t& have, bool at_end) {
  if (at_end) {
    if (!IsLineEnd(buffer[have - 1])) buffer[have++] = '\n';
    return have;
  }
  std::size_t i = have;
  if (buffer[i - 1] == '\r') --i;
  while (i > 0 && !IsLineEnd(buffer[i - 1])) --i;
  return i;
}

}  // namespace pointtool
