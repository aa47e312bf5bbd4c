/*
 * Decides from three environment variables whether a window could open, and words the message that
 * RunWindow prints before returning 1 when none of them names anything.
 */
#include "app/display_check.h"

#include <cstdlib>
#include <string>

#include "messages/messages.h"

namespace pointtool {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so "DISPLAY=" alone names no display.
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayNamed() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

std::string NoDisplaySentence() {
  return "pointtool: " +
         std::string(Tr("there is no display to open the window on; start it under a virtual "
                        "display with \"xvfb-run -a pointtool\", or give a command "
                        "(\"pointtool --help\" lists them)."));
}

}  // namespace pointtool
