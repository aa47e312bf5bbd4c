// How long a message may be where it is shown: the window's message box and standard error
// show the same text.
#pragma once

namespace pointtool {

// A message box shows at most this many characters, counted as in a text box; a longer message
// (one that quotes a long text from a box) is shown with its middle left out in the same way.
inline constexpr int kMessageMaxChars = 2000;

}  // namespace pointtool
