// The words for a layer that could not be read.
#pragma once

#include <string>

#include "platform/error.h"

namespace pointtool {

// The warning, in Chinese, for a failure of ReadLayer: names the file (error.path()), the line
// or feature and the column where the failure has one, and why. Empty for kCancelled, which has
// nothing to tell.
std::string LayerWarning(const Error& error);

}  // namespace pointtool
