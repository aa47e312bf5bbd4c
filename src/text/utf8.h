// Stepping through UTF-8 text one character at a time, where text may hold bytes that are no
// part of valid UTF-8 (an argument, a path), and the one test of whether it holds any.
#pragma once

#include <cstddef>
#include <string_view>

namespace pointtool {

struct Utf8Char {
  char32_t code;      // the character; U+FFFD for a byte that starts none
  std::size_t bytes;  // how many bytes it takes: 1 to 4, and 1 for such a byte
};

// The character at the start of `text`, which is not empty. Valid UTF-8 is the shortest form
// only, without surrogates and nothing above U+10FFFF; any other byte stands alone.
inline Utf8Char FirstUtf8Char(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  constexpr Utf8Char kInvalid{U'\uFFFD', 1};
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kInvalid;
  }
  if (text.size() < size || byte(1) < low || byte(1) > high) return kInvalid;
  for (std::size_t i = 1; i < size; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return kInvalid;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, size};
}

// Whether all of `text` is valid UTF-8 as FirstUtf8Char reads it: shortest forms only, no
// surrogates, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t bytes = FirstUtf8Char(text.substr(at)).bytes;
    if (bytes == 1) return false;  // a byte at or above 0x80 that starts no character
    at += bytes;
  }
  return true;
}

}  // namespace pointtool
