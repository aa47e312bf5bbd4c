#include "segment/foot.h"

#include <string>
#include <string_view>

#include "geometry/metres_per_degree.h"
#include "segment/checked_math.h"
#include "segment/min_max.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

namespace {

constexpr std::string_view kFoot = "垂足：X:";
constexpr std::string_view kFootY = ",Y:";
constexpr std::string_view kOnSegment = ",在线段上";
constexpr std::string_view kFootDistance = ",距离:";
constexpr std::string_view kOffSegment = ",不在线段上";
constexpr std::string_view kNearest = ",最近点：X:";
constexpr std::string_view kNearestY = "Y:";
constexpr std::string_view kNearestDistance = "距离:";

constexpr std::string_view kFootOutOfRange =
    "无法计算垂足：坐标数值太大或太小，超出了可以计算的范围。";
constexpr std::string_view kDistanceOutOfRange =
    "无法计算距离：坐标数值太大，超出了可以计算的范围。";

// Says why the slope formula gave no foot for the line through (x1, y1) and (x2, y2): ends that
// coincide give 0 / 0, and any other fault is a step out of the range of a double.
void ReportNoFoot(FormOps& form, double x1, double y1, double x2, double y2) {
  if (x1 == x2 && y1 == y2) {
    return form.ShowMessage("无法计算垂足：线段的两个端点重合（都是X:" + NumToText(x1) +
                                ",Y:" + NumToText(y1) + "），不能确定一条直线。",
                            MessageIcon::Warning);
  }
  form.ShowMessage(kFootOutOfRange, MessageIcon::Warning);
}

// (ax - bx)² + (ay - by)², each difference and the sum rounded to a double; faults are noted in
// `math`.
double SquaredDistance(CheckedMath& math, double ax, double ay, double bx, double by) {
  const double dx = math.Sub(ax, bx);
  const double dy = math.Sub(ay, by);
  return math.Add(math.Mul(dx, dx), math.Mul(dy, dy));
}

// √squared × MetresPerDegree; faults are noted in `math`.
double Metres(CheckedMath& math, double squared) {
  return math.Mul(math.Sqrt(squared), MetresPerDegree);
}

}  // namespace

// A fault stays noted in `math`, so one check before each text shown stops the action with
// nothing written after the fault; what was computed since the last check names the reason.
void CalcFoot(FormOps& form) {
  const std::string point = form.Text(TextBox::Text1);
  const double px = NumberField(point, 1);
  const double py = NumberField(point, 2);
  const std::string segment = form.Text(TextBox::Text8);
  const double x1 = NumberField(segment, 1);
  const double y1 = NumberField(segment, 2);
  const double x2 = NumberField(segment, 3);
  const double y2 = NumberField(segment, 4);

  CheckedMath math;
  // A number too large for a double reads as infinity. That is the reason to give, whatever
  // the shape of the segment would say (both ends at an infinite x are not a vertical segment).
  for (double value : {px, py, x1, y1, x2, y2}) math.Take(value);
  if (math.Faulted()) return form.ShowMessage(kFootOutOfRange, MessageIcon::Warning);

  const bool vertical = x1 == x2;
  const bool horizontal = y1 == y2;
  double fx;
  double fy;
  if (vertical != horizontal) {
    // Ends apart on a meridian or a parallel: the perpendicular runs along the other axis, so
    // the foot takes one coordinate from the segment and the other from P, exactly. The slope
    // formula would divide by x2 - x1 or by the slope, both 0 here.
    fx = vertical ? x1 : px;
    fy = vertical ? py : y1;
  } else {
    // Every other segment, however close to an axis, keeps the slope formula and its digits.
    const double k = math.Div(math.Sub(y2, y1), math.Sub(x2, x1));
    // fx = (k·x1 + (py − y1) + px/k) / (k + 1/k), in exactly this order: px/k as the
    // reciprocal of k times px, and the reciprocal formed again for the denominator.
    const double k_x1 = math.Mul(x1, k);
    const double rise = math.Sub(py, y1);
    const double head = math.Add(k_x1, rise);
    const double px_over_k = math.Mul(math.Div(1, k), px);
    const double numerator = math.Add(head, px_over_k);
    const double denominator = math.Add(math.Div(1, k), k);
    fx = math.Div(numerator, denominator);
    fy = math.Add(math.Sub(math.Mul(fx, k), math.Mul(x1, k)), y1);
    if (math.Faulted()) return ReportNoFoot(form, x1, y1, x2, y2);
  }

  const double xmax = maxdb(x1, x2);
  const double ymax = maxdb(y1, y2);
  const double xmin = mindb(x1, x2);
  const double ymin = mindb(y1, y2);
  // All four comparisons, inclusive; no short cut.
  const bool on_segment = (xmin <= fx) & (fx <= xmax) & (ymin <= fy) & (fy <= ymax);

  const std::string foot =
      std::string(kFoot) + NumToText(fx) + std::string(kFootY) + NumToText(fy);

  if (on_segment) {
    const double distance = Metres(math, SquaredDistance(math, fx, fy, px, py));
    if (math.Faulted()) return form.ShowMessage(kDistanceOutOfRange, MessageIcon::Warning);
    form.SetText(TextBox::Text9, foot + std::string(kOnSegment) + std::string(kFootDistance) +
                                     NumToText(distance));
    return;
  }

  form.SetText(TextBox::Text9, foot + std::string(kOffSegment));

  // Squared distances from the foot, not from P, pick the nearer end. Should one overflow, the
  // choice made with it is thrown away by the check below.
  const double d1 = SquaredDistance(math, fx, fy, x1, y1);
  const double d2 = SquaredDistance(math, fx, fy, x2, y2);
  const bool first_end = d2 > d1;  // a tie takes the second end
  const double ex = first_end ? x1 : x2;
  const double ey = first_end ? y1 : y2;
  const double distance = Metres(math, SquaredDistance(math, px, py, ex, ey));
  if (math.Faulted()) return form.ShowMessage(kDistanceOutOfRange, MessageIcon::Warning);

  form.SetText(TextBox::Text9, form.Text(TextBox::Text9) + std::string(kNearest) +
                                   NumToText(ex) + std::string(kNearestY) + NumToText(ey) +
                                   std::string(kNearestDistance) + NumToText(distance));
}

}  // namespace pointtool
