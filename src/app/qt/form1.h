// Form1, the program's one window, on Qt Widgets. It shows the controls of the control table,
// implements the window operations on them and starts an action on each button's Click.
#pragma once

#include <QWidget>

#include <QString>

#include <array>
#include <functional>
#include <string>
#include <optional>
#include <utility>

#include "app/qt/long_work.h"
#include "app/qt/progress_dialog.h"
#include "form/form_ops.h"
#include "geometry/point.h"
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

  // The factor by which the places and sizes of the control table, in twips, are turned into
  // pixels (twip_layout.h): the font's, raised as far as it takes for every caption, text and
  // note to show whole in its control. Set anew whenever the window's font changes.
  double layoutFactor() const { return factor_; }

  // A caption, initial text or tooltip of the control table in the language of the window.
  static QString TableText(std::string_view text);

  // How long an action on a file runs before its progress dialog shows.
  static constexpr int kProgressDelayMs = LongWork::kProgressDelayMs;

  std::string Text(TextBox box) const override;
  void SetText(TextBox box, std::string_view text) override;
  bool IsSelected(OptionButton option) const override;
  void SetEnabled(Button button, bool enabled) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  std::string ProgramDir() const override;
  // Makes `dir` the folder that ProgramDir() answers; until then it is the executable's folder.
  void SetProgramDir(std::string dir);

  // The point list file that Command2 reads: the one made so by SetPointList(), a drop or the
  // file dialog (Ctrl+O), else temp.txt of ProgramDir(). Its full path is Text2's tooltip and
  // heads the query's progress dialog.
  std::string PointList() const;
  void SetPointList(std::string path);

  // Asks the user for a point list file, starting from `current`; an empty answer keeps the one
  // in use. The file dialog of the toolkit unless replaced (by tests).
  using FileChooser = std::function<QString(QWidget* parent, const QString& current)>;
  void SetFileChooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

  // The map window that Command7 opens, beside Form1 and not modal, or nullptr before the first
  // click. It shows the state of the boxes and files after each action.
  MapWindow* mapWindow() const { return map_; }

 protected:
  // While an action on a file runs, closing the window cancels it; the window closes once the
  // action has ended.
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // A local file dropped anywhere on the window, a text box included, becomes the point list.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  // The widget of `control`, with what its kind needs; an option button joins `options`.
  QWidget* createControl(const Control& control, QButtonGroup* options);
  // Places every control of the table and sizes the window for the font in use.
  void layoutControls();
  // Whether every control, placed at `factor`, shows its caption or text whole.
  bool showsEverythingAt(double factor);
  void createTabOrder();
  void createConnections();
  // The window's keys: Ctrl+O chooses the point list, Ctrl+Q and Ctrl+W close the window.
  void createShortcuts();
  void choosePointList();
  void showPointList();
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
  double factor_ = 1;
  std::string program_dir_;  // empty: the executable's folder
  std::string point_list_;   // empty: temp.txt of ProgramDir()
  FileChooser choose_file_;
  MapWindow* map_ = nullptr;  // a child window of Form1
  // What the actions so far put on the map: the nearest record, the foot, the random points.
  bool map_nearest_ = false, map_foot_ = false, map_random_ = false;
  // The P and segment of the last 计算垂足, whose foot the Foot box shows.
  std::optional<Point> map_foot_p_;
  std::optional<Segment> map_foot_segment_;
  std::optional<Point> BoxP() const;
  std::optional<Segment> BoxSegment() const;
};

}  // namespace pointtool
