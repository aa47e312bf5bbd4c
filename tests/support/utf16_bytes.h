// UTF-16 file contents for tests, made by hand so that the readers' conversion (iconv) is
// checked against something other than itself.
#pragma once

#include <string>
#include <string_view>

namespace pointtool::testing {

// The code units of `utf8`, which must be valid UTF-8.
std::u16string FromUtf8(std::string_view utf8);

// The bytes of a UTF-16 file holding `units`: the byte-order mark (FF FE little-endian, FE FF
// big-endian), then each code unit in that order. Units need not form valid UTF-16.
std::string Utf16File(std::u16string_view units, bool big_endian);

}  // namespace pointtool::testing
