// The warnings that say why the random point file was not written.
#pragma once

#include <array>
#include <string>

#include "platform/error.h"

namespace pointtool {

// The texts the box was read from, as the user gave them: the minimum and maximum longitude,
// then the minimum and maximum latitude.
using BoundTexts = std::array<std::string, 4>;

// The warning, in Chinese, for a failure of WriteRandomPoints on the file shown as `path`: it
// names the file and the reason, the system's or its own (the free space against the least size
// of the lines, N too large, the code page, the record whose coordinate overflows with the
// bounds of that coordinate as `bounds` gives them, what a refused target is). Empty for
// kCancelled, which has nothing to tell.
std::string PointsWarning(const Error& error, const std::string& path, const BoundTexts& bounds);

}  // namespace pointtool
