/*
 * Decodes UTF-8 by hand into UTF-16 units and lays units out as bytes in either order. Input is
 * not validated, so a sequence cut short would read past the end.
 */
#include "support/utf16_bytes.h"

namespace pointtool::testing {

std::u16string FromUtf8(std::string_view utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    const unsigned lead = byte(0);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: 0xE4 has length 3, the mask is 0x0F, and 4 remains.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (c >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      c -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (c >> 10));
      units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::string Utf16File(std::u16string_view units, bool big_endian) {
  std::string bytes;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  };
  put(0xFEFF);
  for (const char16_t unit : units) put(unit);
  return bytes;
}

}  // namespace pointtool::testing
