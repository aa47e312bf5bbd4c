// Whether the window can be shown at all, checked before the toolkit is even loaded: without a
// display the toolkit would end the program with an abort and a core dump.
#pragma once

#include <string>

namespace pointtool {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY) or chooses a platform
// of its own (QT_QPA_PLATFORM, such as "offscreen").
bool DisplayNamed();

// The one sentence that says there is no display and how to start the program anyway.
std::string NoDisplaySentence();

}  // namespace pointtool
