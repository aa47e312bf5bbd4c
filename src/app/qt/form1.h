// Form1, the program's one window, on Qt Widgets. It shows the controls of the control table,
// implements the window operations on them and starts an action on each button's Click.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <utility>

#include "app/qt/long_work.h"
#include "app/qt/progress_dialog.h"
#include "form/form_ops.h"
#include "progress/progress.h"
#include "random/rand01.h"

class QAbstractButton;
class QButtonGroup;
class QRadioButton;

namespace pointtool {

class BusyGate;
class MapWindow;
struct Control;

class Form1 : public QWidget, public FormOps {
  Q_OBJECT

 public:
  // `rand` is the program's one random sequence; `progress` tells the actions on files when to
  // abandon their work (a stop signal) and hears how far they have got. Both must outlive the
  // window.
  explicit Form1(RandState& rand, const Progress& progress = NoProgress(),
                 QWidget* parent = nullptr);

  // How long an action on a file runs before its progress dialog shows.
  static constexpr int kProgressDelayMs = LongWork::kProgressDelayMs;

  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override;
  void SetEnabled(Button button, bool enabled) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override;
  // Makes `dir` the folder that ProgramDir() answers; until then it is the executable's folder.
  void SetProgramDir(std::string dir) { program_dir_ = std::move(dir); }

  // The map window that Command7 opens, beside Form1 and not modal, or nullptr before the first
  // click. It shows the state of the boxes and files after each action.
  MapWindow* mapWindow() const { return map_; }

 protected:
  // While an action on a file runs, closing the window cancels it; the window closes once the
  // action has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  // The widget of `control`, with what its kind needs; an option button joins `options`.
  QWidget* createControl(const Control& control, QButtonGroup* options);
  void createTabOrder();
  void createConnections();
  // Runs one action to its end with a busy cursor, the window taking no input meanwhile. Should
  // it throw, the user is told; the file actions have enabled their buttons again by then.
  template <typename Action>
  void run(Action action);
  // Runs `work` as run() does, but as long work: on a thread of its own while the window
  // repaints and the busy gate drops the input, with the progress dialog headed `what` once it
  // has run a while. Its Cancel, or closing the window, cancels the work; the window closes
  // once the work has ended.
  void runLong(const QString& what, ProgressDialog::Units units, const LongWork::Work& work);
  // Tells the user why a paste or drop into a box was refused.
  void refusePaste();
  // Command7: opens the map window, or raises it.
  void openMap();
  // Hands the boxes' state to the map window, when it is open.
  void followMap();

  RandState& rand_;
  BusyGate* busy_;  // a child of the window
  LongWork long_work_;
  std::array<QWidget*, 9> texts_{};  // LineBox or MultiLineBox, by TextBox
  std::array<QAbstractButton*, 6> buttons_{};
  std::array<QRadioButton*, 2> options_{};
  std::string program_dir_;  // empty: the executable's folder
  MapWindow* map_ = nullptr;  // a child window of Form1
  // What the actions so far put on the map: the nearest record, the foot, the random points.
  bool map_nearest_ = false, map_foot_ = false, map_random_ = false;
};

}  // namespace pointtool
