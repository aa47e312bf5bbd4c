// The field splitter through which every comma-separated text of the program is read.
#pragma once

#include <string>
#include <string_view>

namespace pointtool {

// Returns field `ii` (1-based) of `S`, whose fields are separated by `SubStr`.
//
// Every field comes back exactly as it stands, blanks included. Empty text comes back when `S`
// holds no separator at all (even for field 1: "12.5" has no field 1), when `ii` < 1, when `S`
// has fewer than `ii` fields, and when `SubStr` is empty. The separator is matched ignoring the
// case of ASCII letters; no other characters count as equal to it. After a hit the next field
// begins one character past the hit's start, which for a one-character separator is just past
// the separator. Positions are not limited to 16 bits: texts of any length split the same way.
std::string GetSubStr(std::string_view S, std::string_view SubStr, int ii);

// As GetSubStr, but returns a view into `S` instead of a copy, for the scanning loops that must
// not allocate per field. The view is valid as long as the characters of `S` are.
std::string_view SubStrView(std::string_view S, std::string_view SubStr, int ii);
// A view into a temporary string would dangle; take GetSubStr for those.
std::string_view SubStrView(std::string&& S, std::string_view SubStr, int ii) = delete;

// Field `ii` of `text`, whose fields are separated by ",", read as a number: TextToNum of
// GetSubStr(text, ",", ii), without the copy. This is how a coordinate is read from a text box
// or from a line of a point list file. A missing field reads as 0 (so does field 1 of a text
// without any ","); a number too large for a double reads as infinity. Cannot fail.
double NumberField(std::string_view text, int ii);

}  // namespace pointtool
