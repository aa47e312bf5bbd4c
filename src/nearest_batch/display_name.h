// Names of a point list file as shown: the one rule in the text folder, under the name the batch
// uses for it.
#pragma once

#include <string>
#include <string_view>

#include "text/codepage.h"

namespace pointtool {

inline void AppendDisplayName(std::string& out, std::string_view bytes, bool utf8_text) {
  AppendShownName(out, bytes, utf8_text);
}

}  // namespace pointtool
