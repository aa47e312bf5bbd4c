#include "platform/error.h"

#include <cerrno>

namespace pointtool {

Error ErrorFromErrno(int number) {
  const std::error_code code(number, std::generic_category());
  return {code.message(), code};
}

Error LastError() { return ErrorFromErrno(errno); }

}  // namespace pointtool
