// Form1, the program's one window, on Qt Widgets. It shows the controls of the control table,
// implements the window operations on them and starts an action on each button's Click.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <utility>

#include "form/form_ops.h"
#include "progress/progress.h"
#include "random/rand01.h"

class QAbstractButton;
class QRadioButton;

namespace pointtool {

class BusyGate;

class Form1 : public QWidget, public FormOps {
  Q_OBJECT

 public:
  // `rand` is the program's one random sequence; `progress` tells the actions on files when to
  // abandon their work. Both must outlive the window.
  explicit Form1(RandState& rand, const Progress& progress = NoProgress(),
                 QWidget* parent = nullptr);

  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override;
  void SetEnabled(Button button, bool enabled) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override;
  // Makes `dir` the folder that ProgramDir() answers; until then it is the executable's folder.
  void SetProgramDir(std::string dir) { program_dir_ = std::move(dir); }

 private:
  void createControls();
  void createTabOrder();
  void createConnections();
  // Runs one action to its end with a busy cursor, the window taking no input meanwhile. Should
  // it throw, the user is told, and the buttons that the file actions disable are enabled again.
  template <typename Action>
  void run(Action action);
  // Tells the user why a paste or drop into a box was refused.
  void refusePaste();

  RandState& rand_;
  const Progress& progress_;
  BusyGate* busy_;  // a child of the window
  std::array<QWidget*, 9> texts_{};  // LineBox or MultiLineBox, by TextBox
  std::array<QAbstractButton*, 6> buttons_{};
  std::array<QRadioButton*, 2> options_{};
  std::string program_dir_;  // empty: the executable's folder
};

}  // namespace pointtool
