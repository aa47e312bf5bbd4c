// The control table of Form1: every control's kind, caption or initial text, tooltip, place and
// place in the tab order. The Qt window is built from it and the in-memory window starts from it.
#pragma once

#include <array>
#include <string_view>

#include "form/form_ops.h"
#include "known_point/known_point.h"
#include "messages/message_length.h"
#include "randpoints/point_defaults.h"

namespace pointtool {

inline constexpr std::string_view kFormCaption = "计算最近点和线段－ByWendrel";
inline constexpr int kClientWidthTwips = 8685;
inline constexpr int kClientHeightTwips = 5565;
inline constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch

enum class ControlKind { CommandButton, TextBox, MultiLineTextBox, OptionButton, Label };

// What a text box holds: at most kBoxMaxChars characters, counted as UTF-16 code units (a line
// end counts one, a character beyond the Basic Multilingual Plane two), so that setting,
// showing and editing it never stalls the window. A longer text that an action sets is shown
// with its middle left out: its first and last parts, with a note between them that says how
// many characters were left out, at most kBoxMaxChars characters in all; the box then holds,
// and gives back, that shortened text. A paste or drop that would make the text longer is
// refused whole with a warning that says so, and the box keeps its text; a typed character
// that does not fit is refused with a beep.
inline constexpr int kBoxMaxChars = 32768;

// Multi-line boxes wrap their lines at word boundaries while they hold at most this many
// characters, and anywhere beyond: on a long run without a break opportunity, wrapping at word
// boundaries costs time that grows with the square of its length.
inline constexpr int kWordWrapMaxChars = 10000;

struct Control {
  std::string_view name;
  ControlKind kind;
  std::string_view text;     // caption or initial text; Label2's ends with the contact address
  std::string_view tooltip;  // empty for none
  int left, top, width, height;  // twips, relative to the client area
  int tab_index;
};

// Label2's usage note, without the contact address that follows it.
inline constexpr std::string_view kUsageNote =
    "上中下，合计三个部分。第一部分，生成点后查询最近点(需要注意根目录下有Temp.txt)。"
    "第二部分，生成N个固定范围的随机点(在根目录下生成latlon.txt)。"
    "第三部分，原来生成的一个点和生成的一个线段进行判断垂足。      "
    "代码有点乱，没有经过任何整理，也不想整理了，所以就这样了。如果喜欢，欢迎到这里交流：";

// The controls in on-screen order. Label2's text here is the usage note alone; the window
// appends the contact address. Command7 opens the map window.
inline constexpr std::array<Control, 20> kControls{{
    {"Command3", ControlKind::CommandButton, "1生成已知点P", "", 120, 120, 1575, 495, 4},
    {"Text1", ControlKind::TextBox, "生成已知点P", "", 1800, 120, 3855, 495, 1},
    {"Option1", ControlKind::OptionButton, SpreadName(Spread::kTenth), "", 5760, 120, 615, 495, 5},
    {"Option2", ControlKind::OptionButton, SpreadName(Spread::kWhole), "", 6480, 120, 495, 495, 6},
    {"Label1", ControlKind::Label, "参数，以0.1度间隔还是1度间隔", "", 7080, 240, 1455, 375, 7},
    {"Command2", ControlKind::CommandButton, "2查询最近点", "", 120, 720, 1215, 495, 3},
    {"Text2", ControlKind::MultiLineTextBox, "返回最近点的名称和坐标", "", 1680, 720, 6495, 495, 2},
    {"Command1", ControlKind::CommandButton, "Command1", "", 6960, 1320, 1215, 495, 0},
    {"Text3", ControlKind::TextBox, DefaultPointBound(0), "精度最小值", 480, 1560, 1215, 495, 8},
    {"Text4", ControlKind::TextBox, DefaultPointBound(1), "精度最大值", 1800, 1560, 1215, 495, 9},
    {"Command4", ControlKind::CommandButton, "生成点", "", 3120, 1920, 1215, 495, 12},
    {"Text7", ControlKind::TextBox, kDefaultPointCount, "生成随机点的数量", 4440, 1920, 1215, 495, 13},
    {"Text5", ControlKind::TextBox, DefaultPointBound(2), "纬度最小值", 480, 2160, 1215, 495, 10},
    {"Text6", ControlKind::TextBox, DefaultPointBound(3), "纬度最大值", 1800, 2160, 1215, 495, 11},
    {"Command5", ControlKind::CommandButton, "生成一个线段", "", 0, 3000, 1335, 495, 14},
    {"Text8", ControlKind::MultiLineTextBox, "生成两个坐标组成一个线段\r\n", "", 1440, 3000, 7215, 495, 15},
    {"Command6", ControlKind::CommandButton, "计算垂足", "", 120, 3600, 1215, 495, 16},
    {"Text9", ControlKind::MultiLineTextBox,
     "返回垂足坐标，判断是否落在线段上，返回离线段的最近距离。\r\n", "", 1440, 3600, 7215, 495, 17},
    {"Label2", ControlKind::Label, kUsageNote, "", 120, 4320, 4935, 1095, 18},
    {"Command7", ControlKind::CommandButton, "地图", "", 5160, 4320, 1215, 495, 19},
}};

// The table row of the control called `name`, or nullptr when there is none.
constexpr const Control* FindControl(std::string_view name) {
  for (const Control& control : kControls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

// The name of a text box or button, as it stands in the table.
constexpr std::string_view NameOf(TextBox box) {
  constexpr std::string_view names[] = {"Text1", "Text2", "Text3", "Text4", "Text5",
                                        "Text6", "Text7", "Text8", "Text9"};
  return names[static_cast<int>(box)];
}
constexpr std::string_view NameOf(Button button) {
  constexpr std::string_view names[] = {"Command1", "Command2", "Command3",
                                        "Command4", "Command5", "Command6"};
  return names[static_cast<int>(button)];
}

}  // namespace pointtool
