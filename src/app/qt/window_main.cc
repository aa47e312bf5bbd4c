#include "app/window_main.h"

#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/qt/form1.h"
#include "app/qt/translation.h"
#include "platform/stop_signals.h"
#include "random/rand01.h"

namespace {

QtMessageHandler previous_handler = nullptr;
// What the toolkit said while it started, held back until it has started.
struct StartMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::vector<StartMessage> start_messages;

// While the toolkit starts, a fatal failure (a display named but not reachable, no platform
// plugin that loads) ends the program with the one sentence and status 1 instead of an abort,
// without the toolkit's own account of it before and after; once it has started, what it said
// meanwhile is passed on.
void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    start_messages.push_back({type, QByteArray(context.category), message});
    return;
  }
  std::fprintf(stderr, "%s\n", pointtool::NoDisplaySentence().c_str());
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

extern "C" int pointtool_run_window(int argc, char** argv, const pointtool::WindowStart* start) {
  previous_handler = qInstallMessageHandler(OnStartMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous_handler);
  for (const StartMessage& message : start_messages) {
    const QMessageLogContext context(
        nullptr, 0, nullptr, message.category.isNull() ? nullptr : message.category.constData());
    qt_message_output(message.type, context, message.text);
  }
  start_messages.clear();
  // Before any window text is made; a translation that cannot be loaded leaves the Chinese.
  pointtool::InstallTranslation(app, QLocale::system().uiLanguages());
  // The title of the message boxes.
  QApplication::setApplicationName(
      QCoreApplication::translate("pointtool::Form1", "计算最近点和线段"));

  // The handler cannot touch Qt; its byte in the pipe brings the signal to the event loop.
  // exit() then ends every event loop, a message box's nested one included; an action on a file
  // in progress sees the flag through its Progress, and the window waits for its worker to stop
  // before app.exec() returns.
  std::unique_ptr<QSocketNotifier> on_signal;
  if (start->stop_fd >= 0) {
    on_signal = std::make_unique<QSocketNotifier>(start->stop_fd, QSocketNotifier::Read);
    QObject::connect(on_signal.get(), &QSocketNotifier::activated, &app, [&on_signal, start] {
      on_signal->setEnabled(false);
      QCoreApplication::exit(pointtool::ExitStatusForSignal(start->stop_signal()));
    });
  }

  pointtool::RandState rand;  // the one random sequence of this run, from its fixed start
  pointtool::Form1 form(rand, *start->stop);
  form.SetProgramDir(start->program_dir);
  if (*start->point_list != '\0') form.SetPointList(start->point_list);
  form.show();
  // A data folder that could not be made ready: said once, the actions then name what fails.
  if (*start->dir_problem != '\0') {
    const std::string problem = start->dir_problem;
    QTimer::singleShot(0, &form, [&form, problem] {
      form.ShowMessage(problem, pointtool::MessageIcon::Warning);
    });
  }
  const int status = app.exec();
  if (const int signal = start->stop_signal()) return pointtool::ExitStatusForSignal(signal);
  return status;
}
