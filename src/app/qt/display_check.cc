/*
 * Checks the environment for a display and, while Qt starts, swaps in a message handler that exits
 * on fatal messages and forwards the rest.
 */
#include "app/qt/display_check.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pointtool {
namespace {

// A variable set to an empty string counts as unset.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

QtMessageHandler previous_handler = nullptr;

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (previous_handler != nullptr) previous_handler(type, context, message);
    return;
  }
  const std::string sentence = NoDisplaySentence();
  std::fprintf(stderr, "%s\n(%s)\n", sentence.c_str(), message.toLocal8Bit().constData());
  // Qt aborts once the handler of a fatal message returns, so the process ends here; _exit flushes
  // no stdio buffers itself.
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

bool DisplayNamed() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

std::string NoDisplaySentence() {
  return "pointtool: there is no display to open the window on; start it under a virtual "
         "display with \"xvfb-run -a pointtool\", or give a command (\"pointtool --help\" lists "
         "them).";
}

// Call once per watch: a second call would save OnStartMessage as its own predecessor, and
// forwarding would recurse.
void ExitQuietlyOnStartFailure() { previous_handler = qInstallMessageHandler(OnStartMessage); }

void EndStartFailureWatch() { qInstallMessageHandler(previous_handler); }

}  // namespace pointtool
