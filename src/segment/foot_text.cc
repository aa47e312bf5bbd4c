/*
 * Words the outcome of the foot calculation for the user, either as a result text or as a warning.
 * The result is put together from fixed pieces, and the off-segment text comes in two halves so
 * that the first can be shown before the distance exists. Warnings are chosen by error code alone;
 * the segment only supplies coordinates to quote.
 */
#include "segment/foot_text.h"

#include <string_view>

#include "messages/messages.h"
#include "text/number_text.h"

namespace pointtool {

namespace {

constexpr std::string_view kFoot = "垂足：X:";
constexpr std::string_view kFootY = ",Y:";
constexpr std::string_view kOnSegment = ",在线段上";
constexpr std::string_view kFootDistance = ",距离:";
constexpr std::string_view kOffSegment = ",不在线段上";
constexpr std::string_view kNearest = ",最近点：X:";
// No comma leads this piece or the next: an end at (1, 2) that is 3 away reads ",最近点：X:1Y:2距离:3".
constexpr std::string_view kNearestY = "Y:";
constexpr std::string_view kNearestDistance = "距离:";

constexpr std::string_view kFootOutOfRange =
    N_("无法计算垂足：坐标数值太大或太小，超出了可以计算的范围。");
constexpr std::string_view kDistanceOutOfRange =
    N_("无法计算距离：坐标数值太大，超出了可以计算的范围。");

// "垂足：X:fx,Y:fy"
std::string FootAt(Point at) {
  return std::string(kFoot) + NumToText(at.x) + std::string(kFootY) + NumToText(at.y);
}

}  // namespace

std::string OffSegmentText(const FootPoint& foot) {
  return FootAt(foot.at) + std::string(kOffSegment);
}

std::string NearerEndText(const Foot& foot) {
  return std::string(kNearest) + NumToText(foot.nearest.x) + std::string(kNearestY) +
         NumToText(foot.nearest.y) + std::string(kNearestDistance) + NumToText(foot.metres);
}

std::string FootText(const Foot& foot) {
  // Joining the same two halves keeps this equal to the text shown in two steps.
  if (!foot.foot.on_segment) return OffSegmentText(foot.foot) + NearerEndText(foot);
  return FootAt(foot.foot.at) + std::string(kOnSegment) + std::string(kFootDistance) +
         NumToText(foot.metres);
}

std::string FootWarning(const Error& error, const Segment& segment) {
  switch (error.code()) {
    case ErrorCode::kNoLine:
      // Either end could be quoted, since FindFoot gives kNoLine only when both are equal.
      return Fill(Tr("无法计算垂足：线段的两个端点重合（都是X:%1,Y:%2），不能确定一条直线。"),
                  {NumToText(segment.first.x), NumToText(segment.first.y)});
    case ErrorCode::kOverflow:
      return std::string(Tr(kDistanceOutOfRange));
    // Takes kNotFinite and whatever other code arrives, so a warning always comes back.
    default:
      return std::string(Tr(kFootOutOfRange));
  }
}

}  // namespace pointtool
