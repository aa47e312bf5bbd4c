// The bytes that end a point list line: CR LF, a lone LF or a lone CR.
#pragma once

namespace pointtool {

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace pointtool
