// Why a point list file could not be read to its end.
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace pointtool {

struct ReadFailure {
  enum class Kind {
    None,         // read to the end
    CannotOpen,   // the file is missing, unreadable or a directory; `reason` says which
    NotAFile,     // a pipe, socket or device: not a file that can be read from start to end
    CannotRead,   // opened, then a read failed; `reason` says why
    LineTooLong,  // line number `line` holds more than the longest line a reader takes
    OddLength,    // a UTF-16 file (by its byte-order mark) ends in half a code unit
  };
  Kind kind = Kind::None;
  Error reason;  // CannotOpen, CannotRead: the system's reason
  std::uint64_t line = 0;

  explicit operator bool() const { return kind != Kind::None; }
};

}  // namespace pointtool
