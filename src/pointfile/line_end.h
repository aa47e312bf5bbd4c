// The bytes that end a point list line: CR LF, a lone LF or a lone CR.
#pragma once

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

}  // namespace pointtool
