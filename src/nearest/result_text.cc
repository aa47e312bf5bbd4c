/*
 * Builds the Chinese texts shown for a nearest-point query: a result line or a warning. Both forms
 * that start from degrees go through AppendResult, which converts to metres and hands over to
 * AppendResultLine, where the line's layout is set once. The warnings are chosen by error code,
 * and the functions keep no state between calls.
 */
#include "nearest/result_text.h"

#include "geometry/metres_per_degree.h"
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
    // Falls through to the empty word, so the result line then ends with its last comma.
    case Direction::kNone:
      break;
  }
  return "";
}

namespace {

// Takes `distance` in degrees; a distance already in metres must go to AppendResultLine directly,
// or it would be scaled twice.
void AppendResult(std::string& out, std::string_view shown_name, Point at, double distance,
                  Direction direction) {
  AppendResultLine(out, shown_name, at, distance * MetresPerDegree, direction);
}

}  // namespace

void AppendResultLine(std::string& out, std::string_view shown_name, Point at, double metres,
                      Direction direction) {
  char number[kNumTextMax];
  out += shown_name;
  out += ",X=";
  // NumToChars fills `number` and returns the end of the text, so no terminator is needed and the
  // buffer can be reused for each number.
  out.append(number, NumToChars(number, at.x));
  out += ",y=";
  out.append(number, NumToChars(number, at.y));
  out += ",Dis=";
  out.append(number, NumToChars(number, metres));
  out += ",";
  out += DirectionWord(direction);
}

std::string NearestResultText(const Nearest& nearest) {
  std::string text;
  AppendResult(text, nearest.from_utf16 ? nearest.name : NameForDisplay(nearest.name),
               nearest.at, nearest.distance, nearest.direction);
  return text;
}

void AppendNearestResult(std::string& out, std::string_view shown_name, double longitude,
                         double latitude, double distance, double px, double py) {
  const Point at{longitude, latitude};
  // P goes first, because the word tells where the record lies as seen from P.
  AppendResult(out, shown_name, at, distance, DirectionFrom({px, py}, at));
}

std::string NearestWarning(const Error& error, const std::string& path) {
  const std::string file = "文件“" + path + "”";
  const std::string line = file + "第" + std::to_string(error.line()) + "行";
  switch (error.code()) {
    case ErrorCode::kNoRecord:
      return file + "中没有任何点，无法查询最近点。";
    case ErrorCode::kNotFinite:
      // Tested before `line` is used, which would read "第0行" here.
      if (error.line() == 0) {
        return "已知点P“" + error.detail() + "”的坐标超出了数值范围，无法计算距离。";
      }
      return line + "的坐标超出了数值范围，无法计算距离。";
    case ErrorCode::kTooFar:
      return line + "的点离已知点P太远，距离超出了数值范围。";
    case ErrorCode::kCannotOpen:
      return "无法打开文件“" + path + "”：" + error.reason();
    case ErrorCode::kNotRegularFile:
      return "无法读取文件“" + path + "”：它不是普通文件。";
    case ErrorCode::kLineTooLong:
      return line + "太长，不是点的记录。";
    case ErrorCode::kOddUtf16Length:
      return file +
             "是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，无法读取。";
    default:
      break;
  }
  return "无法读取文件“" + path + "”：" + error.reason();
}

std::string NearestWarning(const std::exception& exception) {
  return std::string("查询最近点失败：") + exception.what();
}

}  // namespace pointtool
