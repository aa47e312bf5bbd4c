// Starts the program: one window, Form1; closing it ends the program.
#include <QApplication>

#include <csignal>

#include "app/qt/form1.h"

int main(int argc, char** argv) {
  // At a file size limit a write must fail with "File too large", which the random point file
  // reports and cleans up after, instead of the signal killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("计算最近点和线段"));

  pointtool::RandState rand;  // the one random sequence of this run, from its fixed start
  pointtool::Form1 form(rand);
  form.show();
  return app.exec();
}
