// Whether the window can be shown at all, checked before the toolkit starts: without a display
// the toolkit would end the program with an abort and a core dump.
#pragma once

#include <string>

namespace pointtool {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY) or chooses a platform
// of its own (QT_QPA_PLATFORM, such as "offscreen").
bool DisplayNamed();

// The one sentence that says there is no display and how to start the program anyway.
std::string NoDisplaySentence();

// Makes a fatal failure of the toolkit while it starts (a display named but not reachable, no
// platform plugin that loads) print NoDisplaySentence() with the toolkit's reason and end the
// program with status 1, instead of an abort. Call before the application object is made.
void ExitQuietlyOnStartFailure();

// Ends that: later fatal failures take the toolkit's usual way.
void EndStartFailureWatch();

}  // namespace pointtool
