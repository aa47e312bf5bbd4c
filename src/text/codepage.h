// Conversion between the program's UTF-8 texts and the 8-bit code page of its point list files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pointtool {

// The code page of the point list files: the character set of the user's locale (LC_ALL,
// LC_CTYPE or LANG), read once. A plain ASCII locale ("C", "POSIX") is taken as UTF-8, so that
// names outside ASCII can still be written and read there.
const std::string& FileCodepage();

// Turns a name read from a point list file into UTF-8 for display. Bytes valid in `codepage`
// are converted from it. Otherwise, when they are valid GB18030 (files made on Chinese Windows
// systems are GBK), they are decoded as that; failing both, each byte that cannot be decoded
// becomes U+FFFD. Never fails.
std::string NameForDisplay(std::string_view bytes, const std::string& codepage = FileCodepage());

// A name read from a point list file as it is shown, appended to `out`: `bytes` as they are when
// they are UTF-8 already (`utf8_text`: a UTF-16 file's text, converted as it was read), and also
// when they are valid UTF-8 and `codepage` is UTF-8, where NameForDisplay would give them back
// unchanged; NameForDisplay(bytes, codepage) otherwise. Converts nothing in those two cases.
void AppendShownName(std::string& out, std::string_view bytes, bool utf8_text,
                     const std::string& codepage = FileCodepage());

// AppendShownName as a string of its own.
std::string ShownName(std::string_view bytes, bool utf8_text,
                      const std::string& codepage = FileCodepage());

// A name as shown (UTF-8) within one line of text, appended to `out`: each line break in it, CR
// LF, a lone LF or a lone CR, as "⏎" (U+23CE), so that a result stays on its line. Names from a
// table or GeoJSON may hold them; those of a point list never do, and stay byte for byte.
void AppendOneLineName(std::string& out, std::string_view name);

// Converts UTF-8 text to `codepage` for writing into a file. Returns nothing when the text is not
// valid UTF-8 or holds a character that the code page cannot represent.
std::optional<std::string> ToCodepage(std::string_view utf8,
                                      const std::string& codepage = FileCodepage());

}  // namespace pointtool
