// Starts the program: with no arguments one window, Form1, and closing it ends the program; with
// a command, that command without any window. SIGTERM, SIGINT and SIGHUP end it too, but
// cleanly: the running action abandons its work, and the program exits with 128 + the signal's
// number.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/cli/command_line.h"
#include "app/qt/display_check.h"
#include "app/qt/form1.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // At a file size limit a write must fail with "File too large", which the random point file
  // reports and cleans up after, instead of the signal killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything else, so that no signal can end the program half-way through a write.
  // Should it fail (no descriptor left for the pipe), the signals end the program as before.
  pointtool::CatchStopSignals();
  if (argc > 1) {
    std::ios::sync_with_stdio(false);
    pointtool::CommandLineIo io{std::cin, std::cout, std::cerr, pointtool::ExecutableDir()};
    return pointtool::RunCommandLine(argc, argv, io);
  }
  if (!pointtool::DisplayNamed()) {
    std::fprintf(stderr, "%s\n", pointtool::NoDisplaySentence().c_str());
    return 1;
  }
  pointtool::ExitQuietlyOnStartFailure();
  QApplication app(argc, argv);
  pointtool::EndStartFailureWatch();
  QApplication::setApplicationName(QStringLiteral("计算最近点和线段"));

  // The handler cannot touch Qt; its byte in the pipe brings the signal to the event loop. An
  // action in progress has seen the flag already and returns first; exit() then ends every
  // event loop, a message box's nested one included.
  std::unique_ptr<QSocketNotifier> on_signal;
  if (pointtool::StopSignalFd() >= 0) {
    on_signal = std::make_unique<QSocketNotifier>(pointtool::StopSignalFd(), QSocketNotifier::Read);
    QObject::connect(on_signal.get(), &QSocketNotifier::activated, &app, [&on_signal] {
      on_signal->setEnabled(false);
      QCoreApplication::exit(pointtool::ExitStatusForSignal(pointtool::StopSignal()));
    });
  }

  pointtool::RandState rand;  // the one random sequence of this run, from its fixed start
  pointtool::Form1 form(rand, pointtool::StopSignalProgress());
  form.show();
  const int status = app.exec();
  if (const int signal = pointtool::StopSignal()) return pointtool::ExitStatusForSignal(signal);
  return status;
}
