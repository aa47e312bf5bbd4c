/*
 * Turns the outcome of a nearest-point query into display text. On success, both entry points that
 * start from degrees go through one helper that scales to metres, then through the shared line
 * builder, so their lines have the same form; a caller that already has metres enters at the
 * builder. On failure, the error code picks a message template, and path, line or reason are
 * filled in after Tr has been given the bare template. Nothing is kept between calls.
 */
#include "nearest/result_text.h"

#include "geometry/metres_per_degree.h"
#include "messages/messages.h"
#include "text/codepage.h"
#include "text/number_text.h"

namespace pointtool {

std::string_view DirectionWord(Direction direction) {
  switch (direction) {
    case Direction::kEast:
      return "东";
    case Direction::kNorth:
      return "北";
    case Direction::kWest:
      return "西";
    case Direction::kSouth:
      return "南";
    case Direction::kNone:
      break;
  }
  // Reached for kNone; the switch has no default label, so compiler switch warnings can point out
  // a direction added without a word.
  return "";
}

std::string_view DirectionLetter(Direction direction) {
  switch (direction) {
    case Direction::kEast:
      return "E";
    case Direction::kNorth:
      return "N";
    case Direction::kWest:
      return "W";
    case Direction::kSouth:
      return "S";
    case Direction::kNone:
      break;
  }
  return "";
}

namespace {

// Takes `distance` in degrees, whereas AppendResultLine expects metres; passing metres here would
// scale them twice.
void AppendResult(std::string& out, std::string_view shown_name, Point at, double distance,
                  Direction direction) {
  AppendResultLine(out, shown_name, at, distance * MetresPerDegree, direction);
}

}  // namespace

void AppendResultLine(std::string& out, std::string_view shown_name, Point at, double metres,
                      Direction direction) {
  // One buffer serves all three numbers, because each append copies its characters into `out`
  // before the next NumToChars overwrites them.
  char number[kNumTextMax];
  out += shown_name;
  out += ",X=";
  out.append(number, NumToChars(number, at.x));
  out += ",y=";
  out.append(number, NumToChars(number, at.y));
  out += ",Dis=";
  out.append(number, NumToChars(number, metres));
  out += ",";
  // At a distance shown as 0 nothing lies in any direction, however the offsets compare.
  if (metres != 0) out += DirectionWord(direction);
}

std::string NearestResultText(const Nearest& nearest) {
  std::string text;
  AppendResult(text, nearest.from_utf16 ? nearest.name : NameForDisplay(nearest.name),
               nearest.at, nearest.distance, nearest.direction);
  return text;
}

void AppendNearestResult(std::string& out, std::string_view shown_name, double longitude,
                         double latitude, double distance, double px, double py) {
  // Longitude is x and latitude is y. P comes first in DirectionFrom, since the word tells where
  // the record lies as seen from P.
  const Point at{longitude, latitude};
  AppendResult(out, shown_name, at, distance, DirectionFrom({px, py}, at));
}

std::string NearestWarning(const Error& error, const std::string& path) {
  const std::string line = std::to_string(error.line());
  switch (error.code()) {
    case ErrorCode::kNoRecord:
      return Fill(Tr("文件“%1”中没有任何点，无法查询最近点。"), {path});
    case ErrorCode::kNotFinite:
      if (error.line() == 0) {
        return Fill(Tr("已知点P“%1”的坐标超出了数值范围，无法计算距离。"), {error.detail()});
      }
      return Fill(Tr("文件“%1”第%2行的坐标超出了数值范围，无法计算距离。"), {path, line});
    case ErrorCode::kTooFar:
      return Fill(Tr("文件“%1”第%2行的点离已知点P太远，距离超出了数值范围。"), {path, line});
    case ErrorCode::kCannotOpen:
      return Fill(Tr("无法打开文件“%1”：%2"), {path, error.reason()});
    case ErrorCode::kNotRegularFile:
      return Fill(Tr("无法读取文件“%1”：它不是普通文件。"), {path});
    case ErrorCode::kLineTooLong:
      return Fill(Tr("文件“%1”第%2行太长，不是点的记录。"), {path, line});
    case ErrorCode::kOddUtf16Length:
      return Fill(Tr("文件“%1”是UTF-16文本（开头有字节顺序标记），但字节数是奇数，"
                     "最后一个字符不完整，无法读取。"),
                  {path});
    // Codes without wording of their own end in the general read failure below, which carries the
    // error's reason.
    default:
      break;
  }
  return Fill(Tr("无法读取文件“%1”：%2"), {path, error.reason()});
}

std::string NearestWarning(const std::exception& exception) {
  return Fill(Tr("查询最近点失败：%1"), {exception.what()});
}

}  // namespace pointtool
