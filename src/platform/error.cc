/*
 * Wraps errno values in the generic category, so callers can compare reasons with std::errc.
 */
#include "platform/error.h"

#include <cerrno>

namespace pointtool {

Error ErrorFromErrno(int number) {
  return Error(ErrorCode::kSystem, std::error_code(number, std::generic_category()));
}

Error LastError() { return ErrorFromErrno(errno); }

}  // namespace pointtool
