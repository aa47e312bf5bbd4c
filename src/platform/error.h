// What the program says when something fails: a message for the window and, when the failure is
// the system's, its error code. Every layer that reports a failure across a file returns this.
#pragma once

#include <string>
#include <system_error>

namespace pointtool {

struct Error {
  std::string message;   // plain text for the window; the system's own text for its errors
  std::error_code code;  // the system's reason, or none for a failure of the program's own

  // Whether this is a failure at all: a default Error means success.
  explicit operator bool() const { return code || !message.empty(); }
};

// The failure that the errno value `number` stands for: its code (generic category, so that it
// compares equal to std::errc) and the system's text for it, as strerror gives it.
// Precondition: number > 0.
Error ErrorFromErrno(int number);

// The same for the current value of errno, read at once.
Error LastError();

}  // namespace pointtool
