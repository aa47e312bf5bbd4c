// Reading a point list file line by line: the plain, sequential reader.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"

namespace pointtool {

// The longest line that a reader of a point list file takes, its line end not counted. Real
// lines hold tens of bytes; a longer one belongs to a file of some other kind, and refusing it
// keeps a reader's memory bounded whatever the file holds.
inline constexpr std::size_t kMaxPointLineBytes = std::size_t{1} << 20;

// Reads the file at `path` once, from its first line to its last, and calls `on_line` with each
// line, its line end removed, in file order; `on_line` returns false to stop the reading there.
//
// A line ends at CR LF (as the writer writes it), at a lone LF or at a lone CR; the last line
// needs no line end, and a file that ends with a line end has no empty line after it, so an
// empty file has no line at all. A UTF-8 byte-order mark (EF BB BF) at the very start of the
// file is skipped; anywhere else those bytes are text. A file that starts with a UTF-16
// byte-order mark (FF FE or FE FF) is UTF-16 text: it is converted to UTF-8 as it is read, with
// U+FFFD for a surrogate without its partner, and its lines are those of that UTF-8 text, in
// UTF-8. Holds only the current line. Reads the file up to its size when opened, or to the end
// of its reads when its size says 0 (as the files of /proc do).
//
// Returns success when the file was read to its end or `on_line` stopped it. Otherwise every
// line before the failing point has been passed to `on_line`, and the error says why:
// kCannotOpen (missing, unreadable, a directory) or kCannotRead, with the system's reason;
// kNotRegularFile for a pipe, a socket or a device; kLineTooLong with the line() of the first
// line longer than `max_line_bytes`, which is not passed on; kOddUtf16Length for a UTF-16 file
// that ends in an odd byte, after its last complete line (a last line without a line end is not
// passed on then). The file is closed on return. Every system call goes through `env`.
Error ReadPointList(const std::string& path,
                    const std::function<bool(std::string_view line)>& on_line, Env& env,
                    std::size_t max_line_bytes = kMaxPointLineBytes);

}  // namespace pointtool
