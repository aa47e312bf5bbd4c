// Names of a point list file as shown, decoded without a conversion per name where possible.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

// Appends NameForDisplay(bytes) to `out`, or `bytes` unchanged when `utf8_text` (the text is
// UTF-8 already, as a converted UTF-16 file's is). Names that are valid UTF-8 in a UTF-8 code
// page, which NameForDisplay would give back unchanged, are copied without a conversion.
void AppendDisplayName(std::string& out, std::string_view bytes, bool utf8_text);

// Whether `bytes` is valid UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

}  // namespace pointtool
