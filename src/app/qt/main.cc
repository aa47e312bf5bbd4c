// Starts the program: one window, Form1; closing it ends the program.
#include <QApplication>

#include "app/qt/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("计算最近点和线段"));

  pointtool::RandState rand;  // the one random sequence of this run, from its fixed start
  pointtool::Form1 form(rand);
  form.show();
  return app.exec();
}
