// Fuzzes the perpendicular foot on arbitrary texts of Text1 and Text8.
//
// Input layout: the text of Text1, "|", the text of Text8, "|", then Text9's text before the
// click (missing parts are empty). "|" reads like any other character that ends a number, so
// splitting on it costs the texts nothing; a line feed, which numbers skip, would.
//
// One click shows at most one message, touches no button and writes only Text9. Either it shows
// a warning as its last step, with Text9 as it was or set once to "垂足：X:fx,Y:fy,不在线段上";
// or it shows nothing and Text9 is a finished text: set once as "垂足：X:fx,Y:fy,在线段上,距离:d",
// or set to that off-segment text and then to it followed by ",最近点：X:exY:ey距离:d", where
// (ex, ey) is one of the segment's ends as read. Every number is in NumToText form and finite,
// and the distance is not negative. Finite ends that coincide always fault before any write. A
// vertical segment (x1 = x2, y1 ≠ y2) has the foot (x1, py) and a horizontal one (y1 = y2,
// x1 ≠ x2) the foot (px, y1), on the segment when P is level with it; only the distance to such
// a foot can fault. A segment whose ends are apart and whose coordinates are all zero or of a
// moderate size never faults. A second click on the same texts does exactly what the first did.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clicks/calc_foot.h"
#include "form/form_ops.h"
#include "fuzz_check.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace {

using pointtool::Button;
using pointtool::MessageIcon;
using pointtool::OptionButton;
using pointtool::TextBox;
using pointtool::fuzz::Require;

// The window in memory, recording what the action does to it.
class RecordingForm : public pointtool::FormOps {
 public:
  struct Event {
    bool message;  // a message box, or else a write of Text9
    std::string text;
    bool operator==(const Event&) const = default;
  };

  std::string Text(TextBox box) const override { return texts_[static_cast<int>(box)]; }
  void SetText(TextBox box, std::string_view text) override {
    Require(box == TextBox::Text9, "wrote a box other than Text9");
    texts_[static_cast<int>(box)] = text;
    events_.push_back({false, std::string(text)});
  }
  bool IsSelected(OptionButton) const override { return false; }
  void SetEnabled(Button, bool) override { Require(false, "touched a button"); }
  void ShowMessage(std::string_view text, MessageIcon icon) override {
    Require(icon == MessageIcon::Warning, "a message without the warning icon");
    Require(!text.empty(), "an empty message");
    events_.push_back({true, std::string(text)});
  }
  std::string ProgramDir() const override { return "/nonexistent"; }

  void Set(TextBox box, std::string_view text) { texts_[static_cast<int>(box)] = text; }
  const std::vector<Event>& Events() const { return events_; }

 private:
  std::string texts_[9];
  std::vector<Event> events_;
};

constexpr std::string_view kFoot = "垂足：X:";
constexpr std::string_view kOffSegment = ",不在线段上";

// Takes `prefix` off the front of `s`; false when `s` does not start with it.
bool Eat(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// Takes a number off the front of `s`: the longest run of characters that NumToText writes,
// which must be a finite number in exactly the form NumToText gives it.
std::optional<double> EatNumber(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.' || s[n] == '-' ||
                          s[n] == '+' || s[n] == 'E')) {
    ++n;
  }
  const std::string_view text = s.substr(0, n);
  s.remove_prefix(n);
  const double value = pointtool::TextToNum(text);
  if (n == 0 || !std::isfinite(value) || pointtool::NumToText(value) != text) return std::nullopt;
  return value;
}

// "垂足：X:fx,Y:fy" with two numbers, taken off the front of `s`.
bool EatFoot(std::string_view& s) {
  return Eat(s, kFoot) && EatNumber(s) && Eat(s, ",Y:") && EatNumber(s);
}

bool IsFirstOffSegmentText(std::string_view s) { return EatFoot(s) && s == kOffSegment; }

bool IsOnSegmentText(std::string_view s) {
  if (!EatFoot(s) || !Eat(s, ",在线段上,距离:")) return false;
  const std::optional<double> distance = EatNumber(s);
  return distance && *distance >= 0 && s.empty();
}

// The off-segment text extended by the nearer end, which must be (x1, y1) or (x2, y2) as read.
bool IsOffSegmentText(std::string_view s, const double (&segment)[4]) {
  if (!EatFoot(s) || !Eat(s, kOffSegment) || !Eat(s, ",最近点：X:")) return false;
  const std::optional<double> ex = EatNumber(s);
  if (!ex || !Eat(s, "Y:")) return false;
  const std::optional<double> ey = EatNumber(s);
  if (!ey || !Eat(s, "距离:")) return false;
  const std::optional<double> distance = EatNumber(s);
  if (!distance || *distance < 0 || !s.empty()) return false;
  auto is_end = [&](double x, double y) {
    return *ex == pointtool::TextToNum(pointtool::NumToText(x)) &&
           *ey == pointtool::TextToNum(pointtool::NumToText(y));
  };
  return is_end(segment[0], segment[1]) || is_end(segment[2], segment[3]);
}

// Zero, or a magnitude far from both ends of the double range: with such coordinates no step
// can overflow or divide by zero, as ends apart in both x and y give a slope between about
// 1E-56 and 1E56, and a vertical or horizontal segment needs no slope.
bool Moderate(double v) { return v == 0 || (std::fabs(v) >= 1E-20 && std::fabs(v) <= 1E20); }

std::vector<RecordingForm::Event> Click(std::string_view text1, std::string_view text8,
                                        std::string_view text9, std::string& text9_after) {
  RecordingForm form;
  form.Set(TextBox::Text1, text1);
  form.Set(TextBox::Text8, text8);
  form.Set(TextBox::Text9, text9);
  pointtool::CalcFoot(form);
  text9_after = form.Text(TextBox::Text9);
  return form.Events();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t bar1 = input.find('|');
  const std::string_view text1 = input.substr(0, bar1);
  std::string_view rest =
      bar1 == std::string_view::npos ? std::string_view() : input.substr(bar1 + 1);
  const std::size_t bar2 = rest.find('|');
  const std::string_view text8 = rest.substr(0, bar2);
  const std::string_view text9 =
      bar2 == std::string_view::npos ? std::string_view() : rest.substr(bar2 + 1);

  double point[2], segment[4];
  for (int i = 0; i < 2; ++i) {
    point[i] = pointtool::TextToNum(pointtool::GetSubStr(text1, ",", i + 1));
  }
  for (int i = 0; i < 4; ++i) {
    segment[i] = pointtool::TextToNum(pointtool::GetSubStr(text8, ",", i + 1));
  }

  std::string after;
  const std::vector<RecordingForm::Event> events = Click(text1, text8, text9, after);

  std::size_t messages = 0;
  for (const RecordingForm::Event& event : events) messages += event.message;
  Require(messages <= 1, "more than one message in one click");
  Require(events.size() <= 2, "more than two steps in one click");

  if (messages == 1) {
    Require(events.back().message, "wrote Text9 after the message");
    if (events.size() == 1) {
      Require(after == text9, "Text9 changed without a write");
    } else {
      Require(IsFirstOffSegmentText(events[0].text),
              "after a fault Text9 holds something other than the off-segment text");
      Require(after == events[0].text, "Text9 is not what was written");
    }
  } else {
    Require(!events.empty(), "neither a message nor a result");
    Require(after == events.back().text, "Text9 is not what was written last");
    if (events.size() == 1) {
      Require(IsOnSegmentText(after), "a single write that is not the on-segment text");
    } else {
      Require(IsFirstOffSegmentText(events[0].text),
              "the first of two writes is not the off-segment text");
      Require(after.starts_with(events[0].text), "the second write does not extend the first");
      Require(IsOffSegmentText(after, segment), "not a finished off-segment text");
    }
  }

  const bool finite = std::isfinite(point[0]) && std::isfinite(point[1]) &&
                      std::isfinite(segment[0]) && std::isfinite(segment[1]) &&
                      std::isfinite(segment[2]) && std::isfinite(segment[3]);
  const bool same_x = segment[0] == segment[2];
  const bool same_y = segment[1] == segment[3];
  if (finite && same_x && same_y) {
    Require(events.size() == 1 && messages == 1, "ends that coincide gave a foot");
  } else if (finite && same_x != same_y) {
    const double fx = same_x ? segment[0] : point[0];
    const double fy = same_x ? point[1] : segment[1];
    const double along = same_x ? point[1] : point[0];
    const double end1 = same_x ? segment[1] : segment[0];
    const double end2 = same_x ? segment[3] : segment[2];
    const bool on = std::fmin(end1, end2) <= along && along <= std::fmax(end1, end2);
    const std::string foot = std::string(kFoot) + pointtool::NumToText(fx) + ",Y:" +
                             pointtool::NumToText(fy) + (on ? ",在线段上" : std::string(kOffSegment));
    if (events[0].message) {
      Require(on && events[0].text.starts_with("无法计算距离"),
              "a vertical or horizontal segment gave no foot");
    } else {
      Require(events[0].text.starts_with(foot), "not the foot of a vertical or horizontal segment");
    }
  }
  if (!(same_x && same_y) && Moderate(point[0]) && Moderate(point[1]) && Moderate(segment[0]) &&
      Moderate(segment[1]) && Moderate(segment[2]) && Moderate(segment[3])) {
    Require(messages == 0, "a fault with coordinates of a moderate size");
  }

  // The same texts again, with the result already in Text9: the same steps and the same text.
  std::string again;
  Require(Click(text1, text8, after, again) == events, "a second click did something else");
  Require(again == after, "a second click left another text");
  return 0;
}
