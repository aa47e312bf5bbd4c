#include "clicks/calc_foot.h"

#include "geometry/point.h"
#include "known_point/point_text.h"
#include "segment/foot.h"
#include "segment/foot_text.h"
#include "segment/segment_text.h"

namespace pointtool {

void CalcFoot(FormOps& form) {
  const Point p = PointFromText(form.Text(TextBox::Text1));
  const Segment segment = SegmentFromText(form.Text(TextBox::Text8));
  const Result<FootPoint> foot = FindFoot(p, segment);
  if (!foot.ok()) {
    return form.ShowMessage(FootWarning(foot.error(), segment), MessageIcon::Warning);
  }
  // Off the segment the foot is shown before the distances are measured, and stays shown
  // should they fail.
  if (!foot->on_segment) form.SetText(TextBox::Text9, OffSegmentText(*foot));
  const Result<Foot> measured = MeasureFoot(p, segment, *foot);
  if (!measured.ok()) {
    return form.ShowMessage(FootWarning(measured.error(), segment), MessageIcon::Warning);
  }
  if (foot->on_segment) {
    form.SetText(TextBox::Text9, FootText(*measured));
  } else {
    form.SetText(TextBox::Text9, form.Text(TextBox::Text9) + NearerEndText(*measured));
  }
}

}  // namespace pointtool
