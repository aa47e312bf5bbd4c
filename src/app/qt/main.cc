// Starts the program: one window, Form1; closing it ends the program. SIGTERM, SIGINT and SIGHUP
// end it too, but cleanly: the running action abandons its work, and the program exits with
// 128 + the signal's number.
// `--dir DIR` names the folder of temp.txt and latlon.txt; without it the folder is found as
// platform/data_dir.h says.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/qt/form1.h"
#include "platform/data_dir.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // At a file size limit a write must fail with "File too large", which the random point file
  // reports and cleans up after, instead of the signal killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything else, so that no signal can end the program half-way through a write.
  // Should it fail (no descriptor left for the pipe), the signals end the program as before.
  pointtool::CatchStopSignals();
  // The folder of temp.txt and latlon.txt, before Qt sees the arguments.
  const pointtool::DirOption dir_option = pointtool::TakeDirOption(argc, argv);
  if (!dir_option.error.empty()) {
    std::fprintf(stderr, "pointtool: %s\n", dir_option.error.c_str());
    return 2;
  }
  const pointtool::DataDir data = pointtool::FindDataDir(pointtool::ProcessDataDirFacts(
      dir_option.given, dir_option.dir, pointtool::ExecutableDir()));
  if (data.dir.empty()) {
    std::fprintf(stderr, "pointtool: %s\n", data.problem.c_str());
    return 1;
  }
  QApplication app(argc, argv);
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
  form.SetProgramDir(data.dir);
  form.show();
  // A data folder that could not be made ready: said once, the actions then name what fails.
  if (!data.problem.empty()) {
    QTimer::singleShot(0, &form, [&form, &data] {
      form.ShowMessage(data.problem, pointtool::MessageIcon::Warning);
    });
  }
  const int status = app.exec();
  if (const int signal = pointtool::StopSignal()) return pointtool::ExitStatusForSignal(signal);
  return status;
}
