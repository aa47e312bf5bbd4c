// Times long one-line texts in the real Form1 on the offscreen platform: setting a box's text
// alone and with a repaint of the whole window, reading it back, one key press at its end, and
// pasting the text into the emptied box through the clipboard, each followed by a repaint. The
// text is a run of letters without a single break opportunity, the costly case for wrapping.
// Then, to place the switch between the wrap modes, the same run set into a stock
// QPlainTextEdit that wraps at word boundaries.
//
//   box_text_bench [characters...]   (default 10000 10240 102400 1048576 2097152)
//
// Any message box that the paste brings up is dismissed at once; its time is part of the paste.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/form1.h"
#include "form/controls.h"
#include "platform/env.h"

namespace pointtool {
namespace {

using Clock = std::chrono::steady_clock;

// The median of up to three runs of `run` in seconds; one run when it takes over a second.
double Median(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    prepare();
    QCoreApplication::processEvents();
    const Clock::time_point start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (times.back() > 1.0) break;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

QWidget* Box(Form1& form, TextBox box) {
  return form.findChild<QWidget*>(QString::fromUtf8(NameOf(box).data(), NameOf(box).size()));
}

void Repaint(Form1& form) {
  QCoreApplication::processEvents();
  form.grab();
}

void MoveToEnd(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->end(false);
  } else {
    static_cast<QPlainTextEdit*>(widget)->moveCursor(QTextCursor::End);
  }
}

int Held(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return static_cast<int>(line->text().size());
  return static_cast<int>(static_cast<QPlainTextEdit*>(widget)->toPlainText().size());
}

std::string Run(long chars) {
  std::string text;
  text.reserve(static_cast<std::size_t>(chars));
  for (long i = 0; i < chars; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

void Measure(Form1& form, TextBox box, long chars, int& boxes_seen) {
  const std::string text = Run(chars);
  QWidget* widget = Box(form, box);
  widget->setFocus();

  const double set_alone = Median([&] { form.SetText(box, "x"), Repaint(form); },
                                  [&] { form.SetText(box, text); });
  const double set = Median([&] { form.SetText(box, "x"), Repaint(form); },
                            [&] { form.SetText(box, text), Repaint(form); });
  const int held = Held(widget);
  std::size_t read_bytes = 0;
  const double read = Median([] {}, [&] { read_bytes = form.Text(box).size(); });
  const double key = Median([&] { form.SetText(box, text), Repaint(form), MoveToEnd(widget); },
                            [&] { QTest::keyClick(widget, Qt::Key_A), Repaint(form); });
  const int boxes_before = boxes_seen;
  const QString pasted = QString::fromStdString(text);
  const double paste = Median(
      [&] {
        form.SetText(box, "");
        QGuiApplication::clipboard()->setText(pasted);
      },
      [&] { QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier), Repaint(form); });
  std::printf("%-6s %9ld %9.4f %9.4f %9.4f %9.4f %9.4f %9d %9d %s\n",
              std::string(NameOf(box)).c_str(), chars, set_alone, set, read, key, paste, held,
              Held(widget), boxes_seen > boxes_before ? "refused with a box" : "");
  std::fflush(stdout);
}

// The stock multi-line box, wrapping at word boundaries: set and repaint.
void MeasureStock(long chars) {
  QPlainTextEdit edit;
  edit.setGeometry(0, 0, 481, 33);  // Text2's size
  edit.show();
  const QString text = QString::fromStdString(Run(chars));
  const double set = Median([&] { edit.setPlainText("x"), edit.grab(); },
                            [&] { edit.setPlainText(text), edit.grab(); });
  std::printf("stock  %9ld %9.4f\n", chars, set);
}

}  // namespace
}  // namespace pointtool

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10000, 10240, 102400, 1048576, 2097152};

  std::printf("nproc: %u usable; platform %s; seconds, median of up to 3 runs\n",
              pointtool::CoresAvailable(),
              qPrintable(QGuiApplication::platformName()));

  pointtool::RandState rand;
  pointtool::Form1 form(rand);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  // Dismisses every message box as soon as it is up, counting them.
  int boxes_seen = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&boxes_seen] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes_seen;
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(1);

  std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n", "box", "chars", "set", "set+show",
              "read", "key+show", "paste", "set holds", "pasted");
  for (const pointtool::TextBox box : {pointtool::TextBox::Text1, pointtool::TextBox::Text2}) {
    for (const long chars : sizes) pointtool::Measure(form, box, chars, boxes_seen);
  }
  std::printf("QPlainTextEdit wrapping at word boundaries, set+show:\n");
  for (const long chars : {2500L, 5000L, 10000L, 20000L, 40000L}) pointtool::MeasureStock(chars);
  return 0;
}
