/*
 * Appends a name to a string for display, keeping bytes taken as UTF-8 and passing others through
 * NameForDisplay.
 */
#include "nearest_batch/display_name.h"

#include "text/codepage.h"

namespace pointtool {

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
    // C0 and C1 could only begin overlong forms, so they end in the rejection below, as does a
    // stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // A lead E4 needs two more bytes; with one left, 2 <= 2 rejects it before p[2] is read past
    // the end.
    if (end - p <= more) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += more + 1;
  }
  return true;
}

void AppendDisplayName(std::string& out, std::string_view bytes, bool utf8_text) {
  // Asked once, on the first call, and kept from then on.
  static const bool utf8_codepage = FileCodepage() == "UTF-8";
  if (utf8_text || (utf8_codepage && IsValidUtf8(bytes))) {
    out += bytes;
  } else {
    out += NameForDisplay(bytes);
  }
}

}  // namespace pointtool
