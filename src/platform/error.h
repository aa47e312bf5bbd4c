// The one way the program says that something failed: a code from one list, the system's reason
// when the system gave one, and what a message needs to name (the file as shown, a line, a
// count). Every failure that crosses a file boundary is an Error; each front end words it.
// A default Error means success, so a function that can only fail returns one, and a function
// with a value returns a Result of it.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace pointtool {

enum class ErrorCode : std::uint8_t {
  kNone,            // not a failure
  kCancelled,       // stopped because asked to (Cancel, a stop signal): nothing to tell
  kSystem,          // the system refused; system() says why
  kCannotOpen,      // a file could not be opened; system() says why
  kCannotRead,      // reading a file failed; system() says why
  kCannotCreate,    // a new file could not be made; system() says why
  kCannotWrite,     // writing a file failed; system() says why
  kCannotReplace,   // a finished file could not take its name; system() says why
  kNotRegularFile,  // a pipe, a socket, a device or a folder where a file was wanted; detail()
                    // names what it is when that matters
  kLineTooLong,     // line() is longer than any record's line may be
  kOddUtf16Length,  // a UTF-16 text that ends in half a code unit
  kNoRecord,        // a point list without a line
  kNotFinite,       // a coordinate is not a finite number: at line(), or 0 for a point given
  kTooFar,          // no record lies at a finite distance; line() is the first record's
  kTooLarge,        // a count beyond what can be done; limit() is the most
  kDiskFull,        // the file needs count() bytes and its disk has limit() left
  kFileChanged,     // a file changed while it was being read
  kUnencodable,     // the file's code page cannot hold a text; detail() is that text
  kOverflow,        // a computed coordinate overflows: record count(), detail() which one
  kNoLine,          // two points that coincide make no line
  kBadField,        // a field that must be a number holds none: at line(), detail() its column
  kNoColumn,        // a table lacks a column it needs: detail() the one asked for by name, or,
                    // when none was, count() says which was sought (1 longitude, 2 latitude)
  kTooManyFields,   // a row at line() has count() fields, more than the limit() of its header
  kBadQuote,        // a quoted field that starts at line() has no closing quote
  kBadJson,         // the text is not JSON; detail() is the parser's reason
  kNotGeoJson,      // JSON, but no collection of features: detail() names the member at fault
  kNotPointFeature, // feature number count() (from 0) is no point; detail() its geometry type
  kOutOfRange,      // a latitude outside [-90, 90] where the ellipsoid is measured: at line()
  kTooDeep,         // JSON whose arrays and objects nest deeper than limit()
  kTooManyColumns,  // a table or collection of count() columns, more than limit()
  kBadArgument,     // a command's argument that is not what it must be: detail() is the line
                    // that names it and says what it must be
  kBinaryFile,      // a file with a NUL byte in its first block: no text of points
};

// Dropping one unread is a compile warning: a failure nobody looks at is a failure lost.
class [[nodiscard]] Error {
 public:
  Error() = default;  // success
  explicit Error(ErrorCode code) : code_(code) {}
  Error(ErrorCode code, std::error_code system) : code_(code), system_(system) {}

  ErrorCode code() const { return code_; }
  bool Is(ErrorCode code) const { return code_ == code; }
  // Whether this is a failure at all.
  explicit operator bool() const { return code_ != ErrorCode::kNone; }

  // The system's reason, in the generic category (so that it compares with std::errc), and its
  // text as strerror gives it.
  const std::error_code& system() const { return system_; }
  std::string reason() const { return system_.message(); }

  // What a message names: the file as shown to the user, a line (from 1), amounts, a text.
  const std::string& path() const { return path_; }
  std::uint64_t line() const { return line_; }
  std::uint64_t count() const { return count_; }
  std::uint64_t limit() const { return limit_; }
  const std::string& detail() const { return detail_; }

  Error& WithPath(std::string path) & { path_ = std::move(path); return *this; }
  Error&& WithPath(std::string path) && { return std::move(WithPath(std::move(path))); }
  Error& AtLine(std::uint64_t line) & { line_ = line; return *this; }
  Error&& AtLine(std::uint64_t line) && { return std::move(AtLine(line)); }
  Error& WithAmounts(std::uint64_t count, std::uint64_t limit) & {
    count_ = count;
    limit_ = limit;
    return *this;
  }
  Error&& WithAmounts(std::uint64_t count, std::uint64_t limit) && {
    return std::move(WithAmounts(count, limit));
  }
  Error& WithDetail(std::string detail) & { detail_ = std::move(detail); return *this; }
  Error&& WithDetail(std::string detail) && { return std::move(WithDetail(std::move(detail))); }

  // The same failure under another code: a system call's refusal as the step that failed.
  Error As(ErrorCode code) const {
    Error error = *this;
    error.code_ = code;
    return error;
  }

 private:
  ErrorCode code_ = ErrorCode::kNone;
  std::error_code system_;
  std::string path_;
  std::uint64_t line_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t limit_ = 0;
  std::string detail_;
};

// A system call's failure: kSystem with the errno value `number` (> 0) as its reason.
Error ErrorFromErrno(int number);

// The same for the current value of errno, read at once.
Error LastError();

// A value, or the failure that stands in its place.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: a value converts, as it would return
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: precondition: error is a failure

  bool ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  // The failure; a default Error (success) when there is a value.
  Error error() const { return ok() ? Error() : std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace pointtool
